#pragma once
// The commands the desktop can give the running program from outside its windows: the command
// line (through the single-instance socket) and the desktop's global-shortcut service. Each
// one is carried out as the matching AppCommand, exactly like the matching hotkey or button.
#include <QString>
#include <optional>

class AppShell;
class CSingleInstance;

enum class DesktopCommand {
    StartStop,   // the start/stop hotkey: stops a running recording, starts one otherwise
    Start,       // starts a recording; nothing while one runs
    PauseResume, // the pause/resume hotkey: pauses or resumes; nothing while idle
    Stop,        // stops the recording; nothing while idle
    Mark,        // the mark hotkey: marks the recorded time; nothing while idle
    ToggleFlow,  // the floating-window hotkey: shows or hides the floating window
    Show,        // shows the main window normally and in front
    Status,      // asks for the state; changes nothing
};

namespace DesktopCommands {

// The name of a command on the socket and, with "--" before it, on the command line.
QString Name(DesktopCommand command);
std::optional<DesktopCommand> FromName(const QString& name);

// Carries out `command` in the program. Status does nothing here (see StatusText).
void Run(AppShell& shell, DesktopCommand command);

// "recording 00:01:05", "paused 00:01:05" or "idle".
QString StatusText(const AppShell& shell);

// Serves the commands of later starts on `instance`'s socket: the state is answered at once,
// every other command is answered "ok" and carried out right after the answer left (it may
// open a prompt, which must not hold up the caller).
void Serve(CSingleInstance& instance, AppShell& shell);

} // namespace DesktopCommands

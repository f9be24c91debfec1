#pragma once
// Every command the user can give the running program, whatever it came from: the main window's
// buttons and menu, the tray menu, the floating window, the global hotkeys (X11 grabs or the
// desktop portal) and the command line of a later start. Each source maps its own codes here;
// AppShell::Execute carries every command out in one place.
#include <optional>

enum class DesktopCommand;

enum class AppCommand {
    StartStop,        // start/stop hotkey, "--start-stop": stops a recording, starts one otherwise
    Start,            // "--start": starts a recording; nothing while one runs
    StartButton,      // "btn_start": refused while a list entry plays; pauses or resumes too
    FlowStartOrPause, // the floating window's start button: the start button's command
    PauseResume,      // pause/resume hotkey, "--pause": pauses or resumes; nothing while idle
    Stop,             // "btn_stop", the floating window's stop, "--stop"
    Mark,             // mark hotkey, "btn_mark", floating window, tray menu, "--mark"
    ToggleFlow,       // floating-window hotkey, "--toggle-flow": shows or hides it
    HideFlow,         // "隐藏悬浮球" (tray menu, floating window)
    ShowMain,         // "打开主界面" (tray menu, floating window), "--show", a second start
    ToggleMain,       // floating window double click: shows the main window or puts it away
    TrayClick,        // tray icon left click: shows the main window or hides it behind the icon
    Exit,             // "退出主程序" (tray menu, floating window)
    Tutorial,         // main menu "软件教程"
    CheckUpdate,      // main menu "检查更新"
    Feedback,         // main menu "问题反馈"
    About,            // main menu "关于我们"
    TaskList,         // main menu "任务列表"
    TaskDialog,       // "btn_renwu"
    MoreSettings,     // "btn_set"
    Close,            // the caption's close button: the close prompt decides
};

namespace AppCommands {

// The command of a global hotkey id (0 start/stop, 1 pause/resume, 2 floating window, 3 mark).
std::optional<AppCommand> ForHotkey(int hotkeyId);
// The command of a menu id: 1 to 4 and 8 from the main menu, 5 to 7 and 9 from the tray menu.
std::optional<AppCommand> ForMenu(int menuId);
// The command of a floating window code (SDlgFlow::kStop, kStartOrPause, kExit, kHide).
std::optional<AppCommand> ForFlow(int flowCode);
// The command of the command line or the socket of a later start; nothing for Status.
std::optional<AppCommand> ForDesktop(DesktopCommand command);

} // namespace AppCommands

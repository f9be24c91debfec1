/*
 * Translates between commands, their names on the socket and the program's own actions. Serve
 * installs a handler that turns a request into a command with FromName. Status is answered from
 * the controller's state; the others are queued for Run, which passes them to the shell.
 */
#include "app/DesktopCommand.h"

#include "app/AppCommand.h"
#include "app/AppShell.h"
#include "app/CSingleInstance.h"
#include "app/RecordingController.h"
#include "library/RecordingTexts.h"

#include <QPointer>
#include <QTimer>

namespace {

struct NamedCommand {
    DesktopCommand command;
    const char* name;
};

// Name and FromName both search this table from the top, so a command or a name entered twice
// would resolve to its first row.
constexpr NamedCommand kNames[] = {
    {DesktopCommand::StartStop, "start-stop"},   {DesktopCommand::Start, "start"},
    {DesktopCommand::PauseResume, "pause"},      {DesktopCommand::Stop, "stop"},
    {DesktopCommand::ToggleFlow, "toggle-flow"}, {DesktopCommand::Show, "show"},
    {DesktopCommand::Status, "status"},          {DesktopCommand::Mark, "mark"},
};

} // namespace

namespace DesktopCommands {

QString Name(DesktopCommand command) {
    for (const NamedCommand& named : kNames) {
        if (named.command == command) {
            return QString::fromLatin1(named.name);
        }
    }
    return {};
}

std::optional<DesktopCommand> FromName(const QString& name) {
    for (const NamedCommand& named : kNames) {
        if (name == QLatin1String(named.name)) {
            return named.command;
        }
    }
    return std::nullopt;
}

// Commands from outside act as the hotkeys do, without the hotkeys' repeat filter: two
// commands a moment apart are two requests.
void Run(AppShell& shell, DesktopCommand command) {
    if (const auto appCommand = AppCommands::ForDesktop(command)) {
        shell.Execute(*appCommand);
    }
}

QString StatusText(const AppShell& shell) {
    const RecordingController& controller = shell.Controller();
    if (controller.State() == RecordingState::Idle) {
        return QStringLiteral("idle");
    }
    const QString elapsed = RecordingTexts::DurationText(controller.ElapsedSeconds());
    return (controller.IsPaused() ? QStringLiteral("paused ") : QStringLiteral("recording ")) +
           elapsed;
}

void Serve(CSingleInstance& instance, AppShell& shell) {
    // The handler is handed to the instance and may be called after the shell is gone; a QPointer
    // then reads null where a reference would dangle.
    QPointer<AppShell> target(&shell);
    instance.SetRequestHandler([target](const QString& request) -> std::optional<QString> {
        const std::optional<DesktopCommand> command = FromName(request);
        if (!command || target == nullptr) {
            return std::nullopt;
        }
        if (*command == DesktopCommand::Status) {
            return StatusText(*target);
        }
        // A zero timer fires from the event loop, after this handler has returned its answer. With
        // the shell as its context it is cancelled if the shell is destroyed first.
        QTimer::singleShot(0, target, [target, command] {
            if (target != nullptr) {
                Run(*target, *command);
            }
        });
        return QString();
    });
}

} // namespace DesktopCommands

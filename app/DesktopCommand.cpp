#include "app/DesktopCommand.h"

#include "app/CMainDlg.h"
#include "app/CSingleInstance.h"
#include "app/HotKeyStore.h"
#include "engine/Record.h"
#include "library/RecordingTexts.h"

#include <QPointer>
#include <QTimer>

namespace {

struct NamedCommand {
    DesktopCommand command;
    const char* name;
};

constexpr NamedCommand kNames[] = {
    {DesktopCommand::StartStop, "start-stop"},   {DesktopCommand::Start, "start"},
    {DesktopCommand::PauseResume, "pause"},      {DesktopCommand::Stop, "stop"},
    {DesktopCommand::ToggleFlow, "toggle-flow"}, {DesktopCommand::Show, "show"},
    {DesktopCommand::Status, "status"},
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

std::optional<DesktopCommand> ForHotkey(int hotkeyId) {
    switch (hotkeyId) {
    case HotKeyStore::kStartStopId:
        return DesktopCommand::StartStop;
    case HotKeyStore::kPauseResumeId:
        return DesktopCommand::PauseResume;
    case HotKeyStore::kShowFlowId:
        return DesktopCommand::ToggleFlow;
    default:
        return std::nullopt;
    }
}

// The recording flow is driven through the main window's hotkey handling, so every outside
// trigger behaves as the matching hotkey does.
void Run(CMainDlg& mainDlg, DesktopCommand command) {
    switch (command) {
    case DesktopCommand::StartStop:
        mainDlg.OnHotKey(HotKeyStore::kStartStopId);
        break;
    case DesktopCommand::Start:
        if (!mainDlg.IsRecording()) {
            mainDlg.OnHotKey(HotKeyStore::kStartStopId);
        }
        break;
    case DesktopCommand::PauseResume:
        mainDlg.OnHotKey(HotKeyStore::kPauseResumeId);
        break;
    case DesktopCommand::Stop:
        if (mainDlg.IsRecording()) {
            mainDlg.OnHotKey(HotKeyStore::kStartStopId);
        }
        break;
    case DesktopCommand::ToggleFlow:
        mainDlg.OnHotKey(HotKeyStore::kShowFlowId);
        break;
    case DesktopCommand::Show:
        mainDlg.BringToFront();
        break;
    case DesktopCommand::Status:
        break;
    }
}

QString StatusText(const CMainDlg& mainDlg) {
    if (!mainDlg.IsRecording()) {
        return QStringLiteral("idle");
    }
    const QString elapsed = RecordingTexts::DurationText(Record::Instance().TotalSeconds());
    return (mainDlg.IsPaused() ? QStringLiteral("paused ") : QStringLiteral("recording ")) +
           elapsed;
}

void Serve(CSingleInstance& instance, CMainDlg& mainDlg) {
    QPointer<CMainDlg> target(&mainDlg);
    instance.SetRequestHandler([target](const QString& request) -> std::optional<QString> {
        const std::optional<DesktopCommand> command = FromName(request);
        if (!command || target == nullptr) {
            return std::nullopt;
        }
        if (*command == DesktopCommand::Status) {
            return StatusText(*target);
        }
        QTimer::singleShot(0, target, [target, command] {
            if (target != nullptr) {
                Run(*target, *command);
            }
        });
        return QString();
    });
}

} // namespace DesktopCommands

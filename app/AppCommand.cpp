/*
 * Turns the codes of four input sources (hotkey ids, menu ids, floating window codes and
 * DesktopCommand values) into the one AppCommand set that AppShell::Execute carries out. The
 * functions keep no state and do nothing themselves. A code without an entry yields nullopt, which
 * the caller has to test before executing, as the tray icon's handler does with ForMenu. Sources
 * may share a command: Mark can be reached from all four.
 */
#include "app/AppCommand.h"

#include "app/DesktopCommand.h"
#include "app/HotKeyStore.h"
#include "app/MainMenu.h"
#include "windows/SDlgFlow.h"
#include "windows/TrayIconMenu.h"

namespace AppCommands {

std::optional<AppCommand> ForHotkey(int hotkeyId) {
    switch (hotkeyId) {
    case HotKeyStore::kStartStopId:
        return AppCommand::StartStop;
    case HotKeyStore::kPauseResumeId:
        return AppCommand::PauseResume;
    case HotKeyStore::kShowFlowId:
        return AppCommand::ToggleFlow;
    case HotKeyStore::kMarkId:
        return AppCommand::Mark;
    default:
        return std::nullopt;
    }
}

// Main menu and tray menu ids go through one switch, so the two sets must stay distinct; an id
// used in both would be a duplicate case label and not compile.
std::optional<AppCommand> ForMenu(int menuId) {
    switch (menuId) {
    case MainMenu::kTutorial:
        return AppCommand::Tutorial;
    case MainMenu::kUpdate:
        return AppCommand::CheckUpdate;
    case MainMenu::kFeedback:
        return AppCommand::Feedback;
    case MainMenu::kAbout:
        return AppCommand::About;
    case TrayIconMenu::kHideFlow:
        return AppCommand::HideFlow;
    case TrayIconMenu::kOpenMain:
        return AppCommand::ShowMain;
    case TrayIconMenu::kExit:
        return AppCommand::Exit;
    case TrayIconMenu::kMark:
        return AppCommand::Mark;
    case MainMenu::kTaskList:
        return AppCommand::TaskList;
    default:
        return std::nullopt;
    }
}

std::optional<AppCommand> ForFlow(int flowCode) {
    switch (flowCode) {
    case SDlgFlow::kStop:
        return AppCommand::Stop;
    case SDlgFlow::kStartOrPause:
        return AppCommand::FlowStartOrPause;
    case SDlgFlow::kExit:
        return AppCommand::Exit;
    case SDlgFlow::kHide:
        return AppCommand::HideFlow;
    case SDlgFlow::kShowMain:
        return AppCommand::ShowMain;
    case SDlgFlow::kToggleMain:
        return AppCommand::ToggleMain;
    case SDlgFlow::kMark:
        return AppCommand::Mark;
    default:
        return std::nullopt;
    }
}

std::optional<AppCommand> ForDesktop(DesktopCommand command) {
    switch (command) {
    case DesktopCommand::StartStop:
        return AppCommand::StartStop;
    case DesktopCommand::Start:
        return AppCommand::Start;
    case DesktopCommand::PauseResume:
        return AppCommand::PauseResume;
    case DesktopCommand::Stop:
        return AppCommand::Stop;
    case DesktopCommand::Mark:
        return AppCommand::Mark;
    case DesktopCommand::ToggleFlow:
        return AppCommand::ToggleFlow;
    case DesktopCommand::Show:
        return AppCommand::ShowMain;
    case DesktopCommand::Status:
        return std::nullopt;
    }
    // The switch has no default, which lets compilers warn when a new DesktopCommand is not
    // handled. This return covers a value cast from a number that matches no enumerator.
    return std::nullopt;
}

} // namespace AppCommands

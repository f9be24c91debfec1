// Desktop integration of the main window: hotkeys, main menu, floating window, tray icon and
// the settings dialog.
#include "app/CMainDlg.h"

#include "app/DesktopCommand.h"
#include "app/DesktopNotices.h"
#include "app/DesktopSession.h"
#include "app/HotKeyRegistrar.h"
#include "app/HotKeyStore.h"
#include "app/MainMenu.h"
#include "app/PortalShortcuts.h"
#include "app/RecordingController.h"
#include "common/CWinStartRun.h"
#include "common/PathHelpers.h"
#include "windows/AppVersion.h"
#include "windows/SDlgAbout.h"
#include "windows/SDlgFlow.h"
#include "windows/SDlgOther.h"
#include "windows/SDlgTip.h"
#include "windows/SShellNotifyIcon.h"
#include "windows/TrayIconMenu.h"

namespace {

// The name of the autostart entry.
const std::wstring kAutoRunName = L"Sonaverk.App";

} // namespace

void CMainDlg::FlowDeleter::operator()(SDlgFlow* flowWindow) const {
    std::default_delete<SDlgFlow>()(flowWindow);
}

// ---- Hotkeys ----------------------------------------------------------------------------------

void CMainDlg::LoadHotkeys() {
    // In a Wayland session X11 grabs see only keys pressed in our own windows: the desktop
    // portal binds the hotkeys there when it offers global shortcuts.
    if (portalShortcuts == nullptr && DesktopSession::IsWayland() && PortalShortcuts::Available()) {
        hotkeys = HotKeyStore::Load(settingsIni);
        portalShortcuts = new PortalShortcuts(this);
        connect(portalShortcuts, &PortalShortcuts::activated, this, [this](int id) {
            if (const auto command = DesktopCommands::ForHotkey(id)) {
                DesktopCommands::Run(*this, *command);
            }
        });
        portalShortcuts->Bind(hotkeys);
        return;
    }
    if (hotkeyRegistrar == nullptr) {
        hotkeyRegistrar = new HotKeyRegistrar(this);
        connect(hotkeyRegistrar, &HotKeyRegistrar::hotKeyPressed, this, &CMainDlg::OnHotKey);
    }
    hotkeys = HotKeyStore::Load(settingsIni);
    // A combination another program holds is told once, in a desktop notification; the
    // settings dialog marks it.
    const std::vector<int32_t> taken = HotKeyStore::RegisterAll(hotkeys, *hotkeyRegistrar);
    if (hotkeyRegistrar->HasDisplay()) {
        Notices().HotkeysTaken(hotkeys, taken);
    }
}

DesktopNotices& CMainDlg::Notices() {
    if (notices == nullptr) {
        notices = new DesktopNotices(this);
        connect(notices, &DesktopNotices::showMainWindowRequested, this, &CMainDlg::BringToFront);
    }
    return *notices;
}

QString CMainDlg::StoreHotkeys() {
    if (hotkeyRegistrar == nullptr) { // none, or the desktop assigns the keys
        return {};
    }
    return HotKeyStore::StoreAndRegister(hotkeys, *hotkeyRegistrar, settingsIni);
}

void CMainDlg::OnHotKey(int id) {
    switch (id) {
    case HotKeyStore::kStartStopId:
    case HotKeyStore::kPauseResumeId: {
        // A held or double-pressed combination counts once: a press of the same recording
        // hotkey within kHotkeyRepeatMs of the one before is ignored.
        const bool repeat = id == lastHotkeyId && lastHotkeyClock.isValid() &&
                            lastHotkeyClock.elapsed() < kHotkeyRepeatMs;
        lastHotkeyId = id;
        lastHotkeyClock.start();
        if (repeat || !controller) {
            return;
        }
        // Unlike the start button, the hotkey starts a recording while a list entry plays.
        // While a prompt is open the controller refuses it.
        if (id == HotKeyStore::kStartStopId) {
            controller->ToggleStartStop();
        } else {
            controller->TogglePause();
        }
        break;
    }
    case HotKeyStore::kShowFlowId:
        // "flow" changes in memory only; the settings dialog is what stores it.
        if (IsFlowWindowVisible()) {
            ShowFlowWindow(false);
            settings.flow = false;
        } else {
            ShowFlowWindow(true);
            settings.flow = true;
        }
        break;
    default:
        break;
    }
}

// ---- Main menu and the tray's commands --------------------------------------------------------

void CMainDlg::ShowMainMenu() {
    const int id = MainMenu::Choose(this);
    if (id != 0) {
        OnMenuCommand(id);
    }
}

void CMainDlg::OnMenuCommand(int id) {
    switch (id) {
    case MainMenu::kTutorial:
        OpenAddress(settings.tutorialUrl);
        break;
    case MainMenu::kUpdate:
        // The update service is the maker's and is not built: this version is the one installed.
        SDlgTip(this, tr("检查更新"), tr("当前已是最新版本"),
                tr("当前版本：v%1").arg(AppVersion::Text()), {}, tr("确定"))
            .Run();
        break;
    case MainMenu::kFeedback:
        OpenAddress(settings.feedbackUrl);
        break;
    case MainMenu::kAbout:
        SDlgAbout(this, settings.webUrl, settings.serviceUrl).Run();
        break;
    case TrayIconMenu::kHideFlow: // "隐藏悬浮球"
        ShowFlowWindow(false);
        settings.flow = false;
        settings.flowing = false;
        break;
    case TrayIconMenu::kOpenMain: // "打开主界面"
        BringToFront();
        break;
    case TrayIconMenu::kExit: // "退出主程序"
        ExitProgram();
        break;
    case MainMenu::kTaskList:
        OpenTaskList();
        break;
    default:
        break;
    }
}

// ---- Floating window --------------------------------------------------------------------------

void CMainDlg::CreateFlowWindow() {
    if (flowDlg) {
        return;
    }
    flowDlg.reset(new SDlgFlow());
    flowDlg->Initialize();
    flowDlg->SetMainDlg(this);
    connect(flowDlg.get(), &SDlgFlow::flowCommand, this, &CMainDlg::OnFlowCommand);
    flowDlg->show();
}

void CMainDlg::SetStartButtonState(bool paused) {
    if (flowDlg) {
        flowDlg->SetStartButtonState(paused);
    }
}

void CMainDlg::EnableStopButton(bool enabled) {
    if (flowDlg) {
        flowDlg->EnableStopButton(enabled);
    }
}

void CMainDlg::SetFlowTime(const QString& text) {
    if (flowDlg) {
        flowDlg->SetFlowTime(text);
    }
}

void CMainDlg::ShowFlowWindow(bool visible) {
    if (flowDlg) {
        flowDlg->setVisible(visible);
    }
}

bool CMainDlg::IsFlowWindowVisible() const {
    return flowDlg && flowDlg->isVisible();
}

// ---- Tray icon --------------------------------------------------------------------------------

void CMainDlg::CreateTrayIcon() {
    if (trayIcon != nullptr) {
        return;
    }
    trayIcon = new SShellNotifyIcon(this);
    connect(trayIcon, &SShellNotifyIcon::commandChosen, this, &CMainDlg::OnMenuCommand);
    trayIcon->Show();
}

// ---- Settings dialog and start with login -----------------------------------------------------

bool CMainDlg::RunSettingsDialog() {
    std::wstring programPath;
    settings.autoRun =
        GetModulePath(programPath) && CWinStartRun().IsAutoRun(kAutoRunName, programPath);

    SDlgOther dialog(this, hotkeys);
    dialog.flow = settings.flow;
    dialog.flowing = settings.flowing;
    dialog.autoRun = settings.autoRun;
    dialog.split = settings.split;
    dialog.splitMinutes = settings.splitMinutes;
    dialog.micDevice = micDevice;
    dialog.micSource = settings.micSource;
    dialog.hotkeysByDesktop = UsesPortalShortcuts();
    if (hotkeyRegistrar != nullptr && hotkeyRegistrar->HasDisplay()) {
        for (const HotkeyEntry& entry : hotkeys) {
            if (!hotkeyRegistrar->IsRegistered(entry.id)) {
                dialog.takenHotkeys.push_back(entry.id);
            }
        }
    }
    // A close without confirmation puts the hotkey table back as it was (the dialog does).
    if (dialog.Run() != SDlgOther::IdOk) {
        return false;
    }
    settings.flow = dialog.flow;
    settings.flowing = dialog.flowing;
    settings.autoRun = dialog.autoRun;
    micDevice = dialog.micDevice;
    settings.micSource = dialog.micSource;
    settings.splitMinutes = dialog.splitMinutes;
    settings.split = dialog.split;
    return true;
}

void CMainDlg::ApplyAutoRun() {
    CWinStartRun startRun;
    if (settings.autoRun) {
        std::wstring programPath;
        if (GetModulePath(programPath)) {
            startRun.SetAutoRun(kAutoRunName, programPath);
        }
    } else {
        startRun.RemoveAutoRun(kAutoRunName);
    }
}

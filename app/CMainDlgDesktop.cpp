// Desktop integration of the main window: hotkeys, main menu, floating window, tray icon and
// the settings dialog.
#include "app/CMainDlg.h"

void CMainDlg::OnHotKey(int id) {
    (void)id;
}

void CMainDlg::OnMenuCommand(int id) {
    (void)id;
}

void CMainDlg::ShowMainMenu() {}

void CMainDlg::LoadHotkeys() {
    if (hotkeys.empty())
        hotkeys = {{0, 0x70, 2}, {1, 0x71, 2}, {2, 0x72, 2}};
}

QString CMainDlg::StoreHotkeys() {
    return {};
}

void CMainDlg::UnregisterHotkeys() {}

void CMainDlg::CreateFlowWindow() {}

void CMainDlg::CreateTrayIcon() {}

bool CMainDlg::RunSettingsDialog() {
    return false;
}

void CMainDlg::SetStartButtonState(bool paused) {
    (void)paused;
}

void CMainDlg::EnableStopButton(bool enabled) {
    (void)enabled;
}

void CMainDlg::SetFlowTime(const QString& text) {
    (void)text;
}

void CMainDlg::ShowFlowWindow(bool visible) {
    (void)visible;
}

bool CMainDlg::IsFlowWindowVisible() const {
    return false;
}

void CMainDlg::ApplyAutoRun() {}

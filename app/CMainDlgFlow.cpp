// The recording flow and the main window's messages, closing and list callbacks.
#include "app/CMainDlg.h"

#include <QApplication>

bool CMainDlg::StartRecording() {
    return false;
}

void CMainDlg::OnStartButton() {}

void CMainDlg::TogglePause() {}

void CMainDlg::StopRecording() {}

void CMainDlg::OnRecordDone(int wParam, int lParam, const QString& path, double fileSeconds) {
    (void)wParam;
    (void)lParam;
    (void)path;
    (void)fileSeconds;
}

void CMainDlg::OnDiskFull() {}

void CMainDlg::RevealFile(const QString& path) {
    (void)path;
}

void CMainDlg::OnElapsedTimer() {}

void CMainDlg::OnCloseRequest() {
    ExitProgram();
}

void CMainDlg::ExitProgram() {
    WriteExitSettings();
    exiting = true;
    hide();
    QApplication::quit();
}

void CMainDlg::OnWindowStateChanged() {}

void CMainDlg::OnPlaybackDone() {}

void CMainDlg::OnFlowCommand(int code) {
    (void)code;
}

bool CMainDlg::OnItemPlay(int index) {
    (void)index;
    return false;
}

bool CMainDlg::OnItemRemove(int index) {
    (void)index;
    return false;
}

bool CMainDlg::OnItemRename(int index, const QString& newName) {
    (void)index;
    (void)newName;
    return false;
}

void CMainDlg::AttachEngine() {}

void CMainDlg::AttachRecordingsList() {}

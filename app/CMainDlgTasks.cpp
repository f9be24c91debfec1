// Scheduled tasks as seen from the main window.
#include "app/CMainDlg.h"

void CMainDlg::LoadTaskStore() {}

void CMainDlg::OnTaskStart() {}

void CMainDlg::OpenTaskDialog() {}

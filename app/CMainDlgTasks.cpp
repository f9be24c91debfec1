// Scheduled tasks as seen from the main window.
#include "app/CMainDlg.h"

void CMainDlg::OnTaskStart() {}

void CMainDlg::OpenTaskDialog() {}

#include "app/CMainDlg.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    CMainDlg mainDlg;
    mainDlg.OnInitDialog();
    mainDlg.show();
    return app.exec();
}

// The program's entry: one instance per user, the data folder, the main window, the event
// loop; the main window's end (ExitProgram) ends the loop.
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/CSingleInstance.h"
#include "app/TerminationSignals.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QSessionManager>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sonaverk"));
    // No application display name: on X11 Qt appends it to every window title, which would
    // turn the dialog titles ("提示", "设置", ...) into "提示 — 岚音语音聊天录音软件".
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/logo.svg")));
    // The program goes on in the tray and the floating window while its main window is hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    // A second start brings back the running instance's main window and ends here.
    CSingleInstance instance;
    if (!instance.TryBecomePrimary()) {
        instance.SignalPrimary();
        return 0;
    }

    CSettingsStore::EnsureDataFolder();
    CMainDlg mainDlg;
    QObject::connect(&instance, &CSingleInstance::ShowRequested, &mainDlg, &CMainDlg::BringToFront);
    mainDlg.OnInitDialog();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = mainDlg.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        mainDlg.move(frame.topLeft());
    }
    mainDlg.show();

    // Logout, shutdown and the termination signals end the program as its own exit does: the
    // running recording finished and listed, a running task's state final.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::Received, &mainDlg, &CMainDlg::ExitProgram);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainDlg,
                     [&mainDlg](QSessionManager&) { mainDlg.FinishSession(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &mainDlg, [&mainDlg] {
        if (!mainDlg.IsExiting()) {
            mainDlg.FinishSession(); // the loop ended some other way than ExitProgram
        }
    });
    return QApplication::exec();
}

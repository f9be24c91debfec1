// The program's entry: one instance per user, the data folder, the main window, the event
// loop; the main window's end (ExitProgram) ends the loop.
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/CSingleInstance.h"
#include "windows/UiLanguage.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sonaverk"));
    // English for every locale that is not Chinese; before any window is built.
    UiLanguage::Install(app);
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
    return QApplication::exec();
}

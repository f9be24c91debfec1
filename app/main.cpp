// The program's entry: the command line, one instance per user, the data folder, the program
// assembled (AppShell), the event loop; the program's end (ExitProgram) ends the loop.
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/CSingleInstance.h"
#include "app/CommandLine.h"
#include "app/DesktopCommand.h"
#include "app/DesktopSession.h"
#include "app/TerminationSignals.h"
#include "windows/UiLanguage.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

void Print(FILE* stream, const QString& text) {
    fputs(text.toLocal8Bit().constData(), stream);
    fflush(stream);
}

} // namespace
#include <QSessionManager>

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const CommandLine commandLine = CommandLine::Parse(arguments);
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        Print(stdout, CommandLine::HelpText());
        return 0;
    case CommandLine::Action::Version:
        Print(stdout, CommandLine::VersionText());
        return 0;
    case CommandLine::Action::Invalid:
        Print(stderr, commandLine.error + QStringLiteral("\nTry 'sonaverk --help'.\n"));
        return 2;
    case CommandLine::Action::Run:
        break;
    }

    // The floating window's placement, edge hiding and staying on top need X11: in a Wayland
    // session the program runs on XWayland unless QT_QPA_PLATFORM says otherwise.
    DesktopSession::PreferXWayland();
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

    // A second start gives its command to the running instance (or brings back its main
    // window) and ends here.
    CSingleInstance instance;
    // The state is only asked for: no program is started, and no lock taken even briefly.
    if (commandLine.command == DesktopCommand::Status) {
        const std::optional<QString> answer =
            instance.PrimaryRunning()
                ? instance.SendRequest(DesktopCommands::Name(*commandLine.command))
                : std::nullopt;
        Print(stdout, (answer ? *answer : QStringLiteral("not running")) + QLatin1Char('\n'));
        return 0;
    }
    if (!instance.TryBecomePrimary()) {
        if (!commandLine.command) {
            instance.SignalPrimary();
            return 0;
        }
        const std::optional<QString> answer =
            instance.SendRequest(DesktopCommands::Name(*commandLine.command));
        if (!answer) {
            Print(stderr, QStringLiteral("sonaverk: the running program did not answer\n"));
            return 1;
        }
        return 0;
    }

    CSettingsStore::EnsureDataFolder();
    AppShell shell;
    CMainDlg& mainDlg = shell.Window();
    QObject::connect(&instance, &CSingleInstance::ShowRequested, &shell,
                     [&shell] { shell.Execute(AppCommand::ShowMain); });
    DesktopCommands::Serve(instance, shell);
    shell.Start();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = mainDlg.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        mainDlg.move(frame.topLeft());
    }
    mainDlg.show();
    // A command given to a first start is carried out once the window runs.
    if (commandLine.command) {
        QTimer::singleShot(0, &shell, [&shell, command = *commandLine.command] {
            DesktopCommands::Run(shell, command);
        });
    }

    // Logout, shutdown and the termination signals end the program as its own exit does: the
    // running recording finished and listed, a running task's state final.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::Received, &shell, &AppShell::ExitProgram);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &shell,
                     [&shell](QSessionManager&) { shell.FinishSession(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &shell, [&shell] {
        if (!shell.IsExiting()) {
            shell.FinishSession(); // the loop ended some other way than ExitProgram
        }
    });
    return QApplication::exec();
}

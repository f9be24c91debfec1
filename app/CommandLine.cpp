/*
 * Turns the argument list into one value that tells the caller what to do, and supplies the texts
 * it may print. Parse reads from left to right and returns at the first help, version or error, so
 * whatever follows that argument is not looked at. Nothing is printed or run here. The caller must
 * look at action first, since command can already be filled when action is Help, Version or
 * Invalid.
 */
#include "app/CommandLine.h"

namespace {

struct CommandOption {
    const char* option;
    DesktopCommand command;
};

// Spellings are compared whole, so --star or --start=1 matches no row and is refused. A new row
// also needs its line in HelpText, which is written by hand.
constexpr CommandOption kCommandOptions[] = {
    {"--start", DesktopCommand::Start}, {"--pause", DesktopCommand::PauseResume},
    {"--stop", DesktopCommand::Stop},   {"--toggle-flow", DesktopCommand::ToggleFlow},
    {"--show", DesktopCommand::Show},   {"--status", DesktopCommand::Status},
    {"--mark", DesktopCommand::Mark},
};

} // namespace

CommandLine CommandLine::Parse(const QStringList& arguments) {
    CommandLine line;
    // Index 0 is the program's path. A list with nothing after it leaves the defaults: Run without
    // a command.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.action = Action::Help;
            return line;
        }
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            line.action = Action::Version;
            return line;
        }
        // The short forms -h and -v must be tested before this line, which would skip them. In
        // "-platform xcb" both words are skipped here, the value because it has no dashes at all.
        if (!argument.startsWith(QLatin1String("--"))) {
            continue; // Qt's own options and their values
        }
        std::optional<DesktopCommand> command;
        for (const CommandOption& option : kCommandOptions) {
            if (argument == QLatin1String(option.option)) {
                command = option.command;
            }
        }
        if (!command) {
            line.action = Action::Invalid;
            line.error = QStringLiteral("sonaverk: unknown option %1").arg(argument);
            return line;
        }
        // Repeating a command is accepted, so --stop --stop means Stop. --start --stop is an
        // error, and command then still holds Start.
        if (line.command && *line.command != *command) {
            line.action = Action::Invalid;
            line.error = QStringLiteral("sonaverk: give one command at a time");
            return line;
        }
        line.command = command;
    }
    return line;
}

// The usage line must stay first and end at the first line break, because it is printed alone
// after a wrong option.
QString CommandLine::HelpText() {
    return QStringLiteral(
        "Usage: sonaverk [OPTION]\n"
        "Records voice calls: the microphone, the sound the computer plays, or both.\n"
        "\n"
        "Without an option, starts the program, or brings the main window of the running\n"
        "program to the front. With one of the commands below, gives the command to the running\n"
        "program; when none runs, starts the program first. Each command acts like the matching\n"
        "hotkey or button.\n"
        "\n"
        "Commands:\n"
        "  --start         start recording (nothing while a recording runs)\n"
        "  --pause         pause the recording, or resume it when paused\n"
        "                  (nothing while no recording runs)\n"
        "  --stop          stop the recording and keep its file (nothing while idle)\n"
        "  --mark          mark the moment reached in the recording (paused time not counted;\n"
        "                  nothing while idle); the file gets it as a chapter\n"
        "  --toggle-flow   show or hide the floating window\n"
        "  --show          show the main window in front\n"
        "  --status        print the state of the running program and end: \"recording\n"
        "                  HH:MM:SS\", \"paused HH:MM:SS\" (the recorded time), \"idle\", or\n"
        "                  \"not running\" (no program is started for this command)\n"
        "\n"
        "Other options:\n"
        "  -h, --help      print this help and end\n"
        "  -v, --version   print the version and end\n"
        "\n"
        "Exit status: 0 when the command was carried out (or the program ran and ended),\n"
        "1 when the running program did not answer, 2 for a wrong option.\n"
        "\n"
        "Under Wayland the program runs through XWayland unless QT_QPA_PLATFORM is set.\n");
}

QString CommandLine::VersionText() {
    return QStringLiteral("sonaverk 4.3.3\n");
}

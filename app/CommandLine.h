#pragma once
// The program's command line: at most one command for the running instance, or --help /
// --version. Arguments with a single dash ("-display :1", "-platform xcb") are Qt's and are
// left to it.
#include "app/DesktopCommand.h"

#include <QString>
#include <QStringList>
#include <optional>

struct CommandLine {
    enum class Action {
        Run,     // start the program (or reach the running one) and give it `command`, if any
        Help,    // print HelpText() and end with 0
        Version, // print VersionText() and end with 0
        Invalid, // print `error` and HelpText's first line, end with 2
    };

    Action action = Action::Run;
    std::optional<DesktopCommand> command;
    QString error;

    // `arguments` as main receives them, the program's path first.
    static CommandLine Parse(const QStringList& arguments);
    static QString HelpText();
    static QString VersionText();
};

// Command-line control of the real program on the test's own X server: the commands given to a
// running instance through its socket start, pause, resume and stop a real recording whose file
// decodes back; a command given with no instance running starts the program and then acts;
// --status without an instance starts nothing; --help, --version and wrong options.
#include "app/CommandLine.h"
#include "app/CSingleInstance.h"
#include "library/RecordingMarks.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/ChapterProbe.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program with `arguments` until it ends, serving this process's events meanwhile.
Outcome RunToEnd(const QStringList& arguments) {
    QProcess program;
    program.start(QStringLiteral(SONAVERK_EXE), arguments);
    EXPECT_TRUE(program.waitForStarted(10000));
    const bool ended =
        QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 30000);
    EXPECT_TRUE(ended) << "sonaverk " << arguments.join(QLatin1Char(' ')).toStdString()
                       << " did not end";
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    return {program.exitCode(), QString::fromLocal8Bit(program.readAllStandardOutput()),
            QString::fromLocal8Bit(program.readAllStandardError())};
}

QString Status() {
    return RunToEnd({QStringLiteral("--status")}).out.trimmed();
}

bool WaitForStatus(const QString& prefix) {
    QString last;
    const bool reached = QTest::qWaitFor(
        [&] {
            last = Status();
            return last.startsWith(prefix);
        },
        30000);
    EXPECT_TRUE(reached) << "status stayed \"" << last.toStdString() << "\", waited for \""
                         << prefix.toStdString() << "\"";
    return reached;
}

// Number of visible 150x80 windows (the floating window) on the display.
int VisibleFloatingWindows() {
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), QStringLiteral("^岚音语音聊天录音软件$")});
    search.waitForFinished(10000);
    int count = 0;
    const QStringList ids = QString::fromUtf8(search.readAllStandardOutput())
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        QProcess geometry;
        geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id});
        geometry.waitForFinished(10000);
        if (QString::fromUtf8(geometry.readAllStandardOutput())
                .contains(QStringLiteral("150x80"))) {
            ++count;
        }
    }
    return count;
}

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::UsePrivateXdgFolders(dir_.Path());
        testsupport::UsePrivateRuntimeDir(dir_.Path());
    }
    void TearDown() override {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished();
        }
    }

    // Starts the program in the background and waits until it serves its socket.
    bool StartInstance(const QStringList& arguments = {}) {
        program_.start(QStringLiteral(SONAVERK_EXE), arguments);
        if (!program_.waitForStarted(10000)) {
            return false;
        }
        return QTest::qWaitFor([] { return Status() != QStringLiteral("not running"); }, 30000);
    }

    QFileInfoList Recordings() const {
        const QString folder = QString::fromStdString((dir_ / "music").string()) +
                               QStringLiteral("/岚音语音聊天录音导出的文件");
        return QDir(folder).entryInfoList({QStringLiteral("*.mp3")}, QDir::Files);
    }

    testsupport::TempDir dir_;
    QProcess program_;
};

TEST_F(CommandLineTest, CommandsDriveTheRunningInstanceLikeItsHotkeys) {
    ASSERT_TRUE(StartInstance());
    EXPECT_EQ(Status(), QStringLiteral("idle"));

    // Pause and stop while idle do nothing, as their hotkeys do.
    EXPECT_EQ(RunToEnd({QStringLiteral("--pause")}).exitCode, 0);
    EXPECT_EQ(RunToEnd({QStringLiteral("--stop")}).exitCode, 0);
    EXPECT_EQ(Status(), QStringLiteral("idle"));

    // The floating window shows at a first start; --toggle-flow hides it and shows it again.
    ASSERT_TRUE(QTest::qWaitFor([] { return VisibleFloatingWindows() == 1; }, 20000));
    EXPECT_EQ(RunToEnd({QStringLiteral("--toggle-flow")}).exitCode, 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return VisibleFloatingWindows() == 0; }, 20000));
    EXPECT_EQ(RunToEnd({QStringLiteral("--toggle-flow")}).exitCode, 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return VisibleFloatingWindows() == 1; }, 20000));

    const Outcome start = RunToEnd({QStringLiteral("--start")});
    EXPECT_EQ(start.exitCode, 0);
    EXPECT_TRUE(start.out.isEmpty());
    ASSERT_TRUE(WaitForStatus(QStringLiteral("recording ")));
    // A second --start leaves the running recording alone.
    EXPECT_EQ(RunToEnd({QStringLiteral("--start")}).exitCode, 0);
    ASSERT_TRUE(WaitForStatus(QStringLiteral("recording 00:00:02")));

    EXPECT_EQ(RunToEnd({QStringLiteral("--pause")}).exitCode, 0);
    ASSERT_TRUE(WaitForStatus(QStringLiteral("paused ")));
    // Audio captured before the pause may still be counted for a moment; then the time stands.
    QString paused = Status();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QTest::qWait(1000);
            const QString now = Status();
            const bool still = now == paused;
            paused = now;
            return still;
        },
        20000))
        << "the time went on while paused: " << paused.toStdString();
    QTest::qWait(1500);
    EXPECT_EQ(Status(), paused) << "the time stands still while paused";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^paused \\d\\d:\\d\\d:\\d\\d$"))
                    .match(paused)
                    .hasMatch())
        << paused.toStdString();
    EXPECT_EQ(RunToEnd({QStringLiteral("--pause")}).exitCode, 0);
    ASSERT_TRUE(WaitForStatus(QStringLiteral("recording ")));

    EXPECT_EQ(RunToEnd({QStringLiteral("--stop")}).exitCode, 0);
    ASSERT_TRUE(WaitForStatus(QStringLiteral("idle")));
    const QFileInfoList files = Recordings();
    ASSERT_EQ(files.size(), 1);
    const testsupport::DecodedAudio audio =
        testsupport::DecodeAudioFile(files.front().absoluteFilePath().toStdString());
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_GT(audio.Seconds(), 1.5);

    // The main window comes back through --show (the program ends by being killed here).
    EXPECT_EQ(RunToEnd({QStringLiteral("--show")}).exitCode, 0);
}

TEST_F(CommandLineTest, ACommandWithNoInstanceRunningStartsTheProgramThenActs) {
    // --status starts nothing.
    const Outcome none = RunToEnd({QStringLiteral("--status")});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, QStringLiteral("not running\n"));

    ASSERT_TRUE(StartInstance({QStringLiteral("--start")}));
    ASSERT_TRUE(WaitForStatus(QStringLiteral("recording ")));
    EXPECT_EQ(RunToEnd({QStringLiteral("--stop")}).exitCode, 0);
    ASSERT_TRUE(WaitForStatus(QStringLiteral("idle")));
    EXPECT_EQ(Recordings().size(), 1);
    EXPECT_EQ(program_.state(), QProcess::Running) << "the started program goes on running";
}

TEST_F(CommandLineTest, HelpVersionAndWrongOptions) {
    const Outcome help = RunToEnd({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--start", "--pause", "--stop", "--mark", "--toggle-flow", "--show",
                               "--status", "--version"}) {
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
    }
    const Outcome version = RunToEnd({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringLiteral("sonaverk 4.3.3\n"));

    const struct {
        QStringList arguments;
        CommandLine::Action action;
        std::optional<DesktopCommand> command;
    } cases[] = {
        {{}, CommandLine::Action::Run, std::nullopt},
        {{QStringLiteral("--start")}, CommandLine::Action::Run, DesktopCommand::Start},
        {{QStringLiteral("--pause")}, CommandLine::Action::Run, DesktopCommand::PauseResume},
        {{QStringLiteral("--stop"), QStringLiteral("--stop")},
         CommandLine::Action::Run,
         DesktopCommand::Stop},
        {{QStringLiteral("-display"), QStringLiteral(":5"), QStringLiteral("--show")},
         CommandLine::Action::Run,
         DesktopCommand::Show},
        {{QStringLiteral("--start"), QStringLiteral("--stop")},
         CommandLine::Action::Invalid,
         std::nullopt},
        {{QStringLiteral("--record")}, CommandLine::Action::Invalid, std::nullopt},
        {{QStringLiteral("--stop"), QStringLiteral("-h")},
         CommandLine::Action::Help,
         DesktopCommand::Stop},
    };
    for (const auto& c : cases) {
        QStringList arguments{QStringLiteral("sonaverk")};
        arguments += c.arguments;
        const CommandLine line = CommandLine::Parse(arguments);
        EXPECT_EQ(line.action, c.action) << c.arguments.join(QLatin1Char(' ')).toStdString();
        if (c.action == CommandLine::Action::Run) {
            EXPECT_EQ(line.command, c.command) << c.arguments.join(QLatin1Char(' ')).toStdString();
        }
    }
    const Outcome wrong = RunToEnd({QStringLiteral("--record")});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("--record")));
}

// The socket protocol: an unknown request is refused; an old-style "show" still works.
TEST_F(CommandLineTest, UnknownRequestsAreRefused) {
    CSingleInstance primary;
    ASSERT_TRUE(primary.TryBecomePrimary());
    primary.SetRequestHandler([](const QString& request) -> std::optional<QString> {
        if (request == QStringLiteral("status")) {
            return QStringLiteral("idle");
        }
        return std::nullopt;
    });
    int shown = 0;
    QObject::connect(&primary, &CSingleInstance::ShowRequested, [&] { ++shown; });
    // The client runs in another process: this one serves the socket meanwhile.
    EXPECT_EQ(Status(), QStringLiteral("idle"));
    EXPECT_EQ(RunToEnd({}).exitCode, 0);
    EXPECT_EQ(shown, 1);
    const Outcome refused = RunToEnd({QStringLiteral("--start")});
    EXPECT_EQ(refused.exitCode, 1);
}

} // namespace

namespace {

// The program's mark store in the test's private data folder.
RecordingMarkStore ProgramMarks(const testsupport::TempDir& dir) {
    const QString data = QString::fromStdString((dir / "data").string());
    return RecordingMarkStore(data + QStringLiteral("/Sonaverk/marks"));
}

bool WaitForMarks(const RecordingMarkStore& store, const QString& recording, qsizetype count) {
    return QTest::qWaitFor([&] { return store.Read(recording).size() == count; }, 20000);
}

} // namespace

// "--mark" reaches the recording through the socket: each mark is kept in the program's mark
// store the moment it is set, so a program killed (SIGKILL) before its file was finished still
// has them, named in order, at the recorded times the status showed around them.
TEST_F(CommandLineTest, MarksAreKeptAsTheyAreSetAndSurviveAKill) {
    ASSERT_TRUE(StartInstance());
    EXPECT_EQ(RunToEnd({QStringLiteral("--mark")}).exitCode, 0); // idle: nothing to mark
    EXPECT_EQ(RunToEnd({QStringLiteral("--start")}).exitCode, 0);
    ASSERT_TRUE(WaitForStatus(QStringLiteral("recording 00:00:01")));
    ASSERT_EQ(Recordings().size(), 1);
    const QString recording = Recordings().front().absoluteFilePath();
    const RecordingMarkStore store = ProgramMarks(dir_);
    EXPECT_EQ(RunToEnd({QStringLiteral("--mark")}).exitCode, 0);
    ASSERT_TRUE(WaitForMarks(store, recording, 1));
    ASSERT_TRUE(WaitForStatus(QStringLiteral("recording 00:00:03")));
    EXPECT_EQ(RunToEnd({QStringLiteral("--mark")}).exitCode, 0);
    ASSERT_TRUE(WaitForMarks(store, recording, 2));

    program_.kill();
    ASSERT_TRUE(program_.waitForFinished(10000));

    const QList<RecordingMark> marks = store.Read(recording);
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].name, QStringLiteral("标记 1"));
    EXPECT_EQ(marks[1].name, QStringLiteral("标记 2"));
    // Set once the status showed one second, and once it showed three.
    EXPECT_GE(marks[0].milliseconds, 1000 - 100);
    EXPECT_GE(marks[1].milliseconds, 3000 - 100);
    EXPECT_LT(marks[0].milliseconds, marks[1].milliseconds);
}

// A mark given through the socket comes out as a chapter of the finished file (read back with
// FFmpeg's demuxer), at the time the mark store keeps for it.
TEST_F(CommandLineTest, AMarkBecomesAChapterOfTheFinishedFile) {
    ASSERT_TRUE(StartInstance());
    EXPECT_EQ(RunToEnd({QStringLiteral("--start")}).exitCode, 0);
    ASSERT_TRUE(WaitForStatus(QStringLiteral("recording 00:00:01")));
    ASSERT_EQ(Recordings().size(), 1);
    const QString recording = Recordings().front().absoluteFilePath();
    const RecordingMarkStore store = ProgramMarks(dir_);
    EXPECT_EQ(RunToEnd({QStringLiteral("--mark")}).exitCode, 0);
    ASSERT_TRUE(WaitForMarks(store, recording, 1));
    ASSERT_TRUE(WaitForStatus(QStringLiteral("recording 00:00:02")));
    EXPECT_EQ(RunToEnd({QStringLiteral("--stop")}).exitCode, 0);
    ASSERT_TRUE(WaitForStatus(QStringLiteral("idle")));

    std::vector<testsupport::ProbedChapter> chapters;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            chapters = testsupport::ReadChapters(recording.toStdString());
            return !chapters.empty();
        },
        20000));
    ASSERT_EQ(chapters.size(), 1u);
    EXPECT_EQ(chapters[0].title, "标记 1");
    EXPECT_NEAR(chapters[0].startSeconds, store.Read(recording).front().milliseconds / 1000.0, 0.1);
    EXPECT_GE(chapters[0].startSeconds, 0.9);
    const testsupport::DecodedAudio audio = testsupport::DecodeAudioFile(recording.toStdString());
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_GT(audio.Seconds(), chapters[0].startSeconds);
}

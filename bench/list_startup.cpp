// Start-up time and memory of the program against the length of its recordings history. For each
// count a fresh process gets a private data folder whose history.ini holds that many entries,
// assembles the program as main() does (AppShell), shows the main window and waits until it is
// exposed. Reported per count: the time from starting the process to the exposed window, the
// peak resident memory (VmHWM) at that moment, and the time to page through the whole list once
// (a repaint per page).
//
//   cmake --build build -j2 --target list_startup
//   ./scripts/test-env.sh build/bench/list_startup 0 1000 10000
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "library/HistoryStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <vector>

namespace {

// VmHWM of this process in MB.
double PeakResidentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0.0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0.0;
}

// The program shown (prints the peak MB), then its list paged through (prints the ms).
int RunProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    AppShell shell;
    shell.Start();
    shell.Window().show();
    if (!QTest::qWaitForWindowExposed(&shell.Window(), 60000)) {
        return 1;
    }
    std::printf("%.1f\n", PeakResidentMb());
    std::fflush(stdout);
    QListView* view = shell.Window().RecordingsView();
    QElapsedTimer paging;
    paging.start();
    QScrollBar* bar = view->verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->pageStep())) {
        bar->setValue(value);
        view->viewport()->repaint();
    }
    std::printf("%lld\n", static_cast<long long>(paging.elapsed()));
    std::fflush(stdout);
    return 0;
}

void WriteHistory(const QString& file, int count) {
    std::vector<RecordingEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        entries.push_back({QStringLiteral("/home/user/Music/录音/2024%1_093005.mp3")
                               .arg(i, 6, 10, QLatin1Char('0')),
                           QStringLiteral("00:12:34"), QStringLiteral("11.52M"),
                           QStringLiteral("2024-5-1  09:30:05")});
    }
    HistoryStore(file).Save(entries);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--program") {
        return RunProgram(argc, argv);
    }
    QCoreApplication app(argc, argv);
    QStringList counts = app.arguments().mid(1);
    if (counts.isEmpty()) {
        counts = {QStringLiteral("0"), QStringLiteral("1000"), QStringLiteral("10000")};
    }
    std::printf("%8s %12s %10s %12s\n", "entries", "window (s)", "peak (MB)", "paging (ms)");
    for (const QString& count : counts) {
        QTemporaryDir root;
        const QString data = root.filePath(QStringLiteral("data"));
        QDir().mkpath(data + QStringLiteral("/Sonaverk"));
        WriteHistory(data + QStringLiteral("/Sonaverk/history.ini"), count.toInt());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_MUSIC_DIR"), root.filePath(QStringLiteral("music")));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--program")});
        if (!program.waitForReadyRead(120000)) {
            std::printf("%8s failed\n", qPrintable(count));
            continue;
        }
        const double windowSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
        program.waitForFinished(120000);
        const QList<QByteArray> figures = program.readAllStandardOutput().trimmed().split('\n');
        std::printf("%8s %12.2f %10s %12s\n", qPrintable(count), windowSeconds,
                    figures.value(0).trimmed().constData(), figures.value(1).trimmed().constData());
    }
    return 0;
}

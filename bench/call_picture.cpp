// How long the picture of a one-hour call takes to compute, for each place the sides come
// from: the two track files beside the mix (read at the same time, on two threads), a
// stereo-split recording (its two channels), and a mix alone; and how long a stored picture
// takes to read back. The recordings are written once with the ffmpeg command line as the
// program writes them (MP3, 128 kbps, 44.1 kHz, stereo mix and stereo track files; each side
// speaking in turns of a few seconds) and kept in the folder given (default
// /tmp/sonaverk-call-picture) for later runs.
//
//   cmake --build build -j2 --target call_picture
//   build/bench/call_picture [folder] [minutes]
#include "engine/CallPicture.h"
#include "library/CallPictureCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool Exists(const std::string& path) {
    return QFile::exists(QString::fromStdString(path));
}

// Writes `path` unless it is there: `expression` as aevalsrc's channels for `minutes`.
bool Write(const std::string& path, const std::string& expression, int minutes) {
    if (Exists(path)) {
        return true;
    }
    std::printf("writing %s ...\n", path.c_str());
    std::fflush(stdout);
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=" + expression +
                                ":s=44100:d=" + std::to_string(minutes * 60) + "' -b:a 128k '" +
                                path + "'";
    return std::system(command.c_str()) == 0;
}

void Measure(const char* what, const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const CallPictureResult result = ComputeCallPicture(path);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuStart;
    std::printf("%-16s %7.2f s wall  %7.2f s CPU  %zu lane(s), %lld ms%s%s\n", what, wall, cpu,
                result.picture.lanes.size(), result.picture.durationMs,
                result.error.empty() ? "" : "  error: ", result.error.c_str());

    if (result.error.empty()) {
        const CallPictureCache cache(QDir::temp().filePath(QStringLiteral("sonaverk-bench-pics")));
        const QString recording = QString::fromStdString(path);
        cache.Write(recording, result.picture);
        const auto readStart = std::chrono::steady_clock::now();
        const bool read = cache.Read(recording).has_value();
        const double readMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - readStart)
                .count();
        std::printf("%-16s %7.2f ms to read the stored picture (%s, %lld bytes)\n", "", readMs,
                    read ? "read" : "NOT read", QFileInfo(cache.FileOf(recording)).size());
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp/sonaverk-call-picture";
    const int minutes = argc > 2 ? std::atoi(argv[2]) : 60;
    QDir().mkpath(QString::fromStdString(folder));
    const std::string stem = folder + "/call" + std::to_string(minutes);
    // Speech stand-ins: noise shaped by a slow on/off, the sides in turns (9 s and 7 s
    // periods), at a voice's level.
    const std::string mic = "0.2*(random(0)-0.5)*gt(sin(2*PI*t/9)\\,0.2)";
    const std::string system = "0.2*(random(1)-0.5)*gt(sin(2*PI*t/7+1)\\,0.2)";
    const bool written =
        Write(stem + ".mic.mp3", mic + "|" + mic, minutes) &&
        Write(stem + ".system.mp3", system + "|" + system, minutes) &&
        Write(stem + ".mp3", "(" + mic + "+" + system + ")/2|(" + mic + "+" + system + ")/2",
              minutes) &&
        Write(stem + "_split.mp3", mic + "|" + system, minutes) &&
        Write(stem + "_mono.mp3", "(" + mic + "+" + system + ")/2", minutes);
    if (!written) {
        std::fprintf(stderr, "the recordings could not be written\n");
        return 1;
    }
    std::printf("%d minutes of MP3, 128 kbps, 44.1 kHz\n", minutes);
    Measure("track files", stem + ".mp3");
    Measure("stereo split", stem + "_split.mp3");
    Measure("mono mix", stem + "_mono.mp3");
    return 0;
}

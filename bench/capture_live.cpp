// Live capture benchmark: records the system sound (monitor of "speakers") and the
// microphone (the default source, "micsink.monitor") for a minute into MP3 at 128 kbps, and
// in the same run lets the ffmpeg command line do the same live job from the same two
// sources (its pulse input twice, amix, libmp3lame). Reports CPU seconds per second of
// audio for both and their ratio, the delay from StartCapture to the first captured and the
// first encoded sample, and the time Stop takes to finish the file.
//
// Run inside the test environment (it provides the sound server and the two sinks):
//   cmake --build build --target capture_live
//   scripts/test-env.sh build/bench/capture_live [seconds]
#include "common/TextHelpers.h"
#include "engine/PulseCaptureDevices.h"
#include "engine/Record.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double SelfCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

pid_t Spawn(const std::string& command) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Plays a sine into `sink` until killed.
pid_t PlayTone(const std::string& sink, int frequencyHz) {
    return Spawn("sox -n -r 48000 -c 2 -b 16 -e signed -t raw - synth 100000 sine " +
                 std::to_string(frequencyHz) + " vol 0.3 2>/dev/null | pacat --device=" + sink +
                 " --latency-msec=20 --rate=48000 --channels=2 --format=s16le");
}

void EndGroup(pid_t pid) {
    if (pid > 0) {
        kill(-pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

double FileSeconds(const std::string& path) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) != 0) {
        return 0.0;
    }
    double seconds = 0.0;
    if (avformat_find_stream_info(input, nullptr) >= 0 && input->duration > 0) {
        seconds = static_cast<double>(input->duration) / AV_TIME_BASE;
    }
    avformat_close_input(&input);
    return seconds;
}

// CPU seconds of each thread of this process, from /proc (name: seconds), busiest first.
std::vector<std::pair<std::string, double>> ThreadCpu() {
    std::vector<std::pair<std::string, double>> threads;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t open = line.find('(');
        const size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        long long utime = 0;
        long long stime = 0;
        // Fields after the name: state is the first; utime and stime are the 12th and 13th.
        for (int i = 1; i <= 13 && rest >> field; ++i) {
            if (i == 12) {
                utime = std::atoll(field.c_str());
            } else if (i == 13) {
                stime = std::atoll(field.c_str());
            }
        }
        threads.emplace_back(entry.path().filename().string() + " " +
                                 line.substr(open + 1, close - open - 1),
                             static_cast<double>(utime + stime) / ticks);
    }
    std::sort(threads.begin(), threads.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    return threads;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (!std::getenv("PULSE_SERVER")) {
        std::fprintf(stderr, "run inside scripts/test-env.sh\n");
        return 1;
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("capture_live." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string ours = (dir / "engine.mp3").string();
    const std::string theirs = (dir / "ffmpeg.mp3").string();

    const pid_t system = PlayTone("speakers", 1000);
    const pid_t mic = PlayTone("micsink", 440);
    // The null sinks render long blocks until a short-latency stream has been on them a
    // while; a sound card's sink does not.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    PulseCaptureDevices devices;
    Record record;
    record.SetCaptureDevices(&devices);
    RecordParams params;
    params.source = RecordSource::Both;
    params.outputPath = Utf8ToWide(ours);
    params.bitrateValue = 128;
    params.sampleRate = 48000;
    params.channels = 2;
    RecordingPlan plan;
    plan.params = params;

    const pid_t ffmpeg =
        Spawn("exec ffmpeg -nostdin -v error -y -f pulse -i speakers.monitor -f pulse -i "
              "micsink.monitor -filter_complex amix=inputs=2 -c:a libmp3lame -b:a 128k -ar "
              "48000 -ac 2 -t " +
              std::to_string(seconds) + " '" + theirs + "'");

    const double cpuBefore = SelfCpuSeconds();
    if (record.Start(plan) != StartResult::Ok) {
        std::fprintf(stderr, "Start failed\n");
        EndGroup(ffmpeg);
        EndGroup(system);
        EndGroup(mic);
        return 1;
    }
    const Clock::time_point captureStarted = Clock::now();
    if (!record.StartCapture()) {
        std::fprintf(stderr, "StartCapture failed\n");
        return 1;
    }
    double firstCapturedMs = -1.0;
    double firstEncodedMs = -1.0;
    const Clock::time_point end = captureStarted + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        if (firstCapturedMs < 0 && (record.Context().system.fifo.Size() > 0 ||
                                    record.Context().microphone.fifo.Size() > 0)) {
            firstCapturedMs = Seconds(Clock::now() - captureStarted) * 1000.0;
        }
        if (firstEncodedMs < 0 && record.TotalSeconds() > 0.0) {
            firstEncodedMs = Seconds(Clock::now() - captureStarted) * 1000.0;
        }
        std::this_thread::sleep_for(firstEncodedMs < 0 ? std::chrono::microseconds(500)
                                                       : std::chrono::milliseconds(100));
    }
    const auto threads = ThreadCpu();
    const Clock::time_point stopCalled = Clock::now();
    record.Stop();
    const double stopMs = Seconds(Clock::now() - stopCalled) * 1000.0;
    const double ourCpu = SelfCpuSeconds() - cpuBefore;

    int status = 0;
    rusage ffmpegUsage{};
    wait4(ffmpeg, &status, 0, &ffmpegUsage);
    const double theirCpu = CpuSeconds(ffmpegUsage);
    EndGroup(system);
    EndGroup(mic);

    const double ourAudio = FileSeconds(ours);
    const double theirAudio = FileSeconds(theirs);
    std::printf("live capture, both sources, MP3 128 kbps, %d s\n", seconds);
    std::printf("  engine : %.2f s of audio, %.3f CPU s, %.4f CPU s per audio s\n", ourAudio,
                ourCpu, ourAudio > 0 ? ourCpu / ourAudio : 0.0);
    std::printf("  ffmpeg : %.2f s of audio, %.3f CPU s, %.4f CPU s per audio s (exit %d)\n",
                theirAudio, theirCpu, theirAudio > 0 ? theirCpu / theirAudio : 0.0,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    if (ourAudio > 0 && theirAudio > 0 && theirCpu > 0) {
        std::printf("  ratio engine / ffmpeg: %.2f\n",
                    (ourCpu / ourAudio) / (theirCpu / theirAudio));
    }
    std::printf("  StartCapture to first captured sample: %.1f ms\n", firstCapturedMs);
    std::printf("  StartCapture to first encoded sample : %.1f ms\n", firstEncodedMs);
    std::printf("  Stop to finished file               : %.1f ms\n", stopMs);
    std::printf("  busiest threads of the engine's process while recording (CPU s):\n");
    for (size_t i = 0; i < threads.size() && i < 6; ++i) {
        std::printf("    %-24s %.3f\n", threads[i].first.c_str(), threads[i].second);
    }
    std::filesystem::remove_all(dir);
    return 0;
}

// Throughput of the recording engine against the ffmpeg command line.
//
// For each output format, pushes N minutes (default 10) of generated 48 kHz stereo into both
// engine inputs (as when recording the microphone and the system sound) as fast as the engine
// takes it, then has `ffmpeg` do the same job from the same raw inputs (amix of two inputs,
// the same encoder settings). Prints audio seconds per CPU second for both and their ratio.
//
// With --memory H, instead pushes H hours of audio into an MP3 recording at the pace the
// engine's FIFOs drain and prints the resident memory as the recording goes on.
//
// Usage: engine_throughput [--minutes N] [--formats mp3,wav,...] [--memory HOURS]
#include "common/TextHelpers.h"
#include "engine/PcmCaptureInput.h"
#include "engine/Record.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

// Handed to the spawned ffmpeg, which so runs with this process's environment.
extern char** environ;

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
// 10 ms at 48 kHz. It must divide both a second and the loop evenly: RunEngine's progress test and
// its offset into the signal depend on that.
constexpr int kPushFrames = 480;
// The generated signal repeats every this many seconds.
constexpr int kLoopSeconds = 10;
// The pusher waits while a FIFO holds more than this many seconds.
constexpr int kFifoAheadSeconds = 5;

// Counts the CPU time of all threads of the process, so work the engine does on other threads is
// included, while time spent asleep is not.
double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

long ResidentKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The field must start the line, colon included. strtol then skips the blanks and stops at
        // the unit: "VmRSS:   5120 kB" gives 5120.
        if (line.rfind(field, 0) == 0) {
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
        }
    }
    return -1;
}

// A tone with a little noise, so that no encoder gets it for free.
std::vector<int16_t> Signal(double frequencyHz, unsigned seed) {
    // Fixed seeds give the same samples on every run, so that runs can be compared.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 600.0);
    std::vector<int16_t> samples(static_cast<size_t>(kRate) * kLoopSeconds * kChannels);
    for (size_t frame = 0; frame < samples.size() / kChannels; ++frame) {
        // A whole number of hertz completes whole cycles in the loop (440 Hz makes 4400 in 10 s),
        // so the tone has no jump where the signal repeats. The peak of 9000 leaves the noise
        // ample room below the 16-bit limit of 32767.
        const double v = 9000.0 * std::sin(2.0 * M_PI * frequencyHz * frame / kRate);
        for (int c = 0; c < kChannels; ++c) {
            // The noise is drawn anew for each channel, so left and right differ.
            samples[frame * kChannels + c] = static_cast<int16_t>(v + noise(random));
        }
    }
    return samples;
}

struct FormatRun {
    OutputFormat format;
    int bitrateIndex;
    std::vector<std::string> ffmpegOptions; // encoder and its settings
};

// The index chooses the engine's setting and the options choose ffmpeg's; change them together, or
// the two sides no longer do the same job. MP3 must stay first, because Memory takes Runs()[0].
std::vector<FormatRun> Runs() {
    return {
        {OutputFormat::Mp3, 1, {"-c:a", "libmp3lame", "-b:a", "128k"}},
        {OutputFormat::M4a, 1, {"-c:a", "aac", "-b:a", "128k"}},
        {OutputFormat::Ogg, 4, {"-c:a", "libvorbis", "-q:a", "5"}},
        {OutputFormat::Flac, 0, {"-c:a", "flac", "-compression_level", "2"}},
        {OutputFormat::Mp2, 2, {"-c:a", "mp2", "-b:a", "192k"}},
        {OutputFormat::Ac3, 1, {"-c:a", "ac3", "-b:a", "128k"}},
        {OutputFormat::Wma, 1, {"-c:a", "wmav2", "-b:a", "128k"}},
        {OutputFormat::Wav, 0, {"-c:a", "pcm_s16le"}},
    };
}

RecordParams ParamsFor(const FormatRun& run, const std::filesystem::path& file) {
    RecordParams params;
    params.source = RecordSource::Both;
    params.outputPath = Utf8ToWide(file.string());
    params.bitrateValue = BitrateValueFor(run.bitrateIndex, FormatInfoFor(run.format).extension);
    params.sampleRate = kRate;
    params.channels = kChannels;
    return params;
}

struct EngineResult {
    double cpuSeconds = 0.0;
    double audioSeconds = 0.0;
    int outputRate = 0;
};

// Pushes `seconds` of the two signals into a recording of `run`; `onProgress` sees every
// second of audio pushed.
template <typename Progress>
EngineResult RunEngine(const FormatRun& run, const std::filesystem::path& file, long seconds,
                       const std::vector<int16_t>& a, const std::vector<int16_t>& b,
                       Progress&& onProgress) {
    // Declared before record, so it is destroyed after the record that was given its address.
    PcmCaptureInput input(kChannels, kRate);
    Record record;
    record.SetCaptureDevices(&input);
    RecordingPlan plan;
    plan.params = ParamsFor(run, file);
    EngineResult result;
    // Measured from before Start until Stop has returned, so opening and finishing the file count
    // as well as the encoding.
    const double cpuStart = ProcessCpuSeconds();
    if (record.Start(plan) != StartResult::Ok || !record.StartCapture()) {
        std::fprintf(stderr, "engine: cannot start %s\n", file.c_str());
        // A failed start returns the result with every figure still zero.
        return result;
    }
    // Read from the encoder in use and not assumed to be kRate; ffmpeg is later told to write at
    // this same rate.
    result.outputRate = record.CurrentEncoder().sampleRate;
    const long loopFrames = static_cast<long>(kRate) * kLoopSeconds;
    const long totalFrames = seconds * kRate;
    CaptureContext& context = record.Context();
    for (long frame = 0; frame < totalFrames; frame += kPushFrames) {
        // Holds the pusher back while either FIFO is above 5 * 48000 = 240000, which keeps queued
        // audio from growing with the length of the run. The sleep keeps the waiting from adding
        // much to the measured CPU time.
        while (context.system.fifo.Size() > kFifoAheadSeconds * kRate ||
               context.microphone.fifo.Size() > kFifoAheadSeconds * kRate) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Index of a sample, not of a frame, within the repeated signal: frame 480480 is 480
        // frames into the second loop, so at is 960. As the loop is a multiple of the push size, a
        // push never reads past its end.
        const long at = (frame % loopFrames) * kChannels;
        input.Push(CaptureLane::System, a.data() + at, kPushFrames);
        input.Push(CaptureLane::Microphone, b.data() + at, kPushFrames);
        // True once per second of audio: the push at frame 47520 ends at 48000 and reports 1.
        if ((frame + kPushFrames) % kRate == 0) {
            onProgress((frame + kPushFrames) / kRate);
        }
    }
    record.Stop();
    result.cpuSeconds = ProcessCpuSeconds() - cpuStart;
    result.audioSeconds = record.TotalSeconds();
    return result;
}

bool WriteRaw(const std::filesystem::path& path, const std::vector<int16_t>& loop, long seconds) {
    std::ofstream out(path, std::ios::binary);
    for (long s = 0; s < seconds; s += kLoopSeconds) {
        // The last piece may be shorter than the loop: 25 s is written as 10, 10 and 5 s. A full
        // piece is 10 * 48000 * 2 * 2 = 1920000 bytes.
        const long chunk = std::min<long>(kLoopSeconds, seconds - s);
        out.write(reinterpret_cast<const char*>(loop.data()),
                  static_cast<std::streamsize>(chunk * kRate * kChannels * sizeof(int16_t)));
    }
    return static_cast<bool>(out);
}

// Runs ffmpeg on the two raw files; returns its CPU seconds (user + system), or -1.
double RunFfmpeg(const FormatRun& run, const std::filesystem::path& rawA,
                 const std::filesystem::path& rawB, const std::filesystem::path& out,
                 int outputRate) {
    std::vector<std::string> args = {"ffmpeg",    "-nostdin", "-hide_banner",
                                     "-loglevel", "error",    "-y"};
    for (const auto* raw : {&rawA, &rawB}) {
        // Raw samples carry no header, so the format, rate and channel count have to stand before
        // each -i. The literals must agree with kRate and kChannels.
        for (const char* a : {"-f", "s16le", "-ar", "48000", "-ac", "2", "-i"}) {
            args.emplace_back(a);
        }
        args.push_back(raw->string());
    }
    args.insert(args.end(), {"-filter_complex", "[0:a][1:a]amix=inputs=2"});
    args.insert(args.end(), run.ffmpegOptions.begin(), run.ffmpegOptions.end());
    args.insert(args.end(), {"-ar", std::to_string(outputRate), "-ac", "2", out.string()});
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not be changed between here and the
    // spawn.
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // Searches PATH for ffmpeg. Failing to start it gives the same -1 as a run that ends with an
    // error.
    if (posix_spawnp(&child, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
        return -1.0;
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so no earlier ffmpeg run has to be subtracted.
    if (wait4(child, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1.0;
    }
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

int Throughput(long minutes, const std::string& only) {
    // The process number keeps benchmarks running at the same time out of each other's files.
    const auto folder =
        std::filesystem::temp_directory_path() / ("sonaverk-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto a = Signal(440.0, 1);
    const auto b = Signal(1250.0, 2);
    const long seconds = minutes * 60;
    const auto rawA = folder / "a.raw";
    const auto rawB = folder / "b.raw";
    if (!WriteRaw(rawA, a, seconds) || !WriteRaw(rawB, b, seconds)) {
        std::fprintf(stderr, "cannot write the raw inputs\n");
        return 1;
    }
    std::printf("%ld s of 48 kHz stereo, two inputs mixed, per format\n", seconds);
    std::printf("%-5s %8s | %9s %9s %8s | %9s %9s %8s | %7s\n", "fmt", "rate", "engine s",
                "audio/cpu", "cpu/min", "ffmpeg s", "audio/cpu", "cpu/min", "ratio");
    for (const FormatRun& run : Runs()) {
        const std::string ext = WideToUtf8(FormatInfoFor(run.format).extension);
        // Commas around both sides make only whole names match: "wav" is sought as ",wav," in
        // ",mp3,wav,". An empty list takes every format.
        if (!only.empty() && ("," + only + ",").find("," + ext + ",") == std::string::npos) {
            continue;
        }
        // The engine goes first because its output rate is an argument of the ffmpeg run.
        const EngineResult engine =
            RunEngine(run, folder / ("engine." + ext), seconds, a, b, [](long) {});
        const double tool =
            RunFfmpeg(run, rawA, rawB, folder / ("ffmpeg." + ext), engine.outputRate);
        // Audio seconds per CPU second. For 600 s of audio, 3 CPU seconds give 200 and 4 give 150;
        // the printed ratio is then 1.33, and above 1 the engine needed less CPU. The cpu/min
        // column for those 3 seconds is 60 * 3 / 600 = 0.3.
        const double engineSpeed = engine.audioSeconds / engine.cpuSeconds;
        const double toolSpeed = seconds / tool;
        std::printf("%-5s %8d | %9.2f %9.1f %8.3f | %9.2f %9.1f %8.3f | %7.2f\n", ext.c_str(),
                    engine.outputRate, engine.cpuSeconds, engineSpeed,
                    60.0 * engine.cpuSeconds / engine.audioSeconds, tool, toolSpeed,
                    60.0 * tool / seconds, engineSpeed / toolSpeed);
        std::fflush(stdout);
        // Deleted after each format, so the encoded files do not pile up beside the raw inputs; a
        // failed removal does not stop the run.
        std::error_code ignored;
        std::filesystem::remove(folder / ("engine." + ext), ignored);
        std::filesystem::remove(folder / ("ffmpeg." + ext), ignored);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}

int Memory(double hours) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("sonaverk-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto a = Signal(440.0, 1);
    const auto b = Signal(1250.0, 2);
    // Fractions of an hour are allowed: 0.5 gives 1800 s.
    const long seconds = static_cast<long>(hours * 3600.0);
    std::printf("memory: %ld s of audio into MP3 128 kbps, both inputs, fed at FIFO pace\n",
                seconds);
    std::printf("%10s %12s %12s\n", "audio min", "VmRSS KiB", "VmHWM KiB");
    const EngineResult result =
        RunEngine(Runs()[0], folder / "memory.mp3", seconds, a, b, [](long pushed) {
            // The callback comes for each second pushed; this prints a row for every five minutes
            // of audio.
            if (pushed % 300 == 0) {
                std::printf("%10ld %12ld %12ld\n", pushed / 60, ResidentKiB("VmRSS:"),
                            ResidentKiB("VmHWM:"));
                std::fflush(stdout);
            }
        });
    std::printf("done: %.0f s encoded, %.1f CPU s, peak VmHWM %ld KiB\n", result.audioSeconds,
                result.cpuSeconds, ResidentKiB("VmHWM:"));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    long minutes = 10;
    std::string formats;
    double memoryHours = 0.0;
    // Options are read in pairs. A last option without a value is ignored, and an unknown one is
    // skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--minutes") {
            minutes = std::strtol(argv[i + 1], nullptr, 10);
        } else if (option == "--formats") {
            formats = argv[i + 1];
        } else if (option == "--memory") {
            memoryHours = std::strtod(argv[i + 1], nullptr);
        }
    }
    // A positive --memory takes precedence over the other options. Text that is no number reads as
    // 0 and leads to the throughput run.
    return memoryHours > 0.0 ? Memory(memoryHours) : Throughput(minutes, formats);
}

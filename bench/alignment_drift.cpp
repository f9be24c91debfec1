// Alignment of the two sources over a long recording whose system sound runs on a clock that
// is off by a number of ppm. Feeds both engine inputs with clicks once a second (the system
// sound's a quarter second in, the microphone's half a second later), stamped with their
// capture times on a clock the benchmark sets, as fast as the engine takes them; writes a
// mono WAV file, then finds every click in it. Prints the largest distance of a system click
// from its time, the largest change of the distance between the two sources, and the
// resident memory at minute 1 and at the end.
//
// Usage: alignment_drift [--minutes N (60)] [--ppm P (300)] [--rate R (48000)]
#include "common/TextHelpers.h"
#include "engine/ICaptureClock.h"
#include "engine/PcmCaptureInput.h"
#include "engine/Record.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// About half of the 16-bit range. The microphone's clicks use the negated value, so the sign tells
// the two sources apart once both are in one mono channel.
constexpr int16_t kClick = 16000;
constexpr int64_t kNsPerSecond = 1000000000;

// Simulated time that moves only when main calls Set. The value is atomic because it can be read
// on another thread while the feeding loop writes it.
class SetClock : public ICaptureClock {
public:
    int64_t NowNs() const override { return now_.load(); }
    void Set(int64_t nowNs) { now_ = nowNs; }

private:
    std::atomic<int64_t> now_{0};
};

class ClickSource {
public:
    // Drift is modelled as a changed true rate: 48000 Hz at 300 ppm gives 48014.4 frames per
    // second of the set clock.
    ClickSource(int rate, double driftPpm, double firstClick, int16_t click, int blockFrames)
        : rate_(rate * (1.0 + driftPpm * 1e-6)), firstClick_(firstClick), click_(click),
          block_(static_cast<size_t>(blockFrames)) {}
    double TimeOf(long long n) const { return static_cast<double>(n) / rate_; }
    // Returns the next block once its whole span lies in the past, otherwise nullptr with time
    // left untouched. The pointer refers to the one reused buffer, so its contents last only until
    // the next successful call.
    const int16_t* Next(double now, double& time) {
        const auto frames = static_cast<long long>(block_.size());
        if (TimeOf(next_ + frames) > now) {
            return nullptr;
        }
        time = TimeOf(next_);
        std::fill(block_.begin(), block_.end(), int16_t{0});
        for (long long i = 0; i < frames; ++i) {
            const double sinceFirst = TimeOf(next_ + i) - firstClick_;
            // Marks the one frame nearest to each whole second after the first click. At 48014.4
            // Hz a click due at 0.25 s falls at position 12003.6, so frame 12004 (0.4 frames off)
            // gets it and 12003 (0.6 off) does not. The lower bound keeps out matches a whole
            // second or more before the first click.
            if (sinceFirst > -0.5 && std::fabs(sinceFirst - std::round(sinceFirst)) * rate_ < 0.5) {
                block_[static_cast<size_t>(i)] = click_;
            }
        }
        // Times are computed from this running index, so rounding errors do not add up over a long
        // run.
        next_ += frames;
        return block_.data();
    }

private:
    double rate_;
    double firstClick_;
    int16_t click_;
    std::vector<int16_t> block_;
    long long next_ = 0;
};

// Reads the VmRSS line, whose value the kernel gives in kB; -1 means that no such line was found.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// The samples of a 16-bit mono WAV file (RIFF or RF64).
std::vector<int16_t> ReadWav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    // Chunks start after the 12-byte file header, each with a four-byte id and a four-byte size.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            const size_t begin = at + 8;
            // The length comes from the file's size, not from the chunk's size field, which in
            // RF64 is only a placeholder. This relies on the samples running to the end of the
            // file.
            std::vector<int16_t> samples((bytes.size() - begin) / 2);
            std::memcpy(samples.data(), bytes.data() + begin, samples.size() * 2);
            return samples;
        }
        // Chunks are padded to an even length: a size of 27 advances by 8 + 27 + 1 = 36 bytes.
        at += 8 + size + (size & 1);
    }
    return {};
}

// Sign 1 finds the highest sample and -1 the lowest, in the half-open range clamped to the
// recording. The first of equal peaks wins, so a silent window yields its start.
long PeakIndex(const std::vector<int16_t>& samples, long from, long to, int sign) {
    from = std::max(0L, from);
    to = std::min(static_cast<long>(samples.size()), to);
    long best = from;
    for (long i = from; i < to; ++i) {
        if (sign * samples[static_cast<size_t>(i)] > sign * samples[static_cast<size_t>(best)]) {
            best = i;
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    double minutes = 60.0;
    double ppm = 300.0;
    int rate = 48000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--minutes") == 0) {
            minutes = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--ppm") == 0) {
            ppm = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--rate") == 0) {
            rate = std::atoi(argv[i + 1]);
        }
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("alignment_drift." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "drift.wav").string();

    // Declared before the record, which is given pointers to the clock and the input, so both
    // outlive it.
    SetClock clock;
    PcmCaptureInput input(1, rate);
    input.SetSteered(true);
    Record record;
    record.SetCaptureDevices(&input);
    record.SetClock(&clock);
    RecordParams params;
    params.source = RecordSource::Both;
    params.outputPath = Utf8ToWide(path);
    params.bitrateValue = BitrateValueFor(1, L"wav");
    params.sampleRate = rate;
    params.channels = 1;
    RecordingPlan plan;
    plan.params = params;
    if (record.Start(plan) != StartResult::Ok || !record.StartCapture()) {
        std::fprintf(stderr, "cannot start\n");
        return 1;
    }
    const int blockFrames = rate / 100;
    // Only the system source drifts; the microphone keeps exact time with the set clock.
    ClickSource system(rate, ppm, 0.25, kClick, blockFrames);
    ClickSource mic(rate, 0.0, 0.75, static_cast<int16_t>(-kClick), blockFrames);
    const auto started = std::chrono::steady_clock::now();
    long rssMinute1 = 0;
    const long ticks = static_cast<long>(minutes * 60.0 * 100.0);
    for (long tick = 1; tick <= ticks; ++tick) {
        const double now = tick / 100.0;
        clock.Set(static_cast<int64_t>(now * kNsPerSecond));
        double time = 0.0;
        // A loop, because blocks slightly shorter than 10 ms sometimes make two ready in one tick.
        // Blocks are handed over only when they ended at least 5 ms ago.
        while (const int16_t* block = system.Next(now - 0.005, time)) {
            // The nominal rate is passed even for the drifting source, so the drift shows only in
            // the capture times.
            input.Push(CaptureLane::System, block, blockFrames, 1, rate,
                       static_cast<int64_t>(time * kNsPerSecond));
        }
        while (const int16_t* block = mic.Next(now - 0.005, time)) {
            input.Push(CaptureLane::Microphone, block, blockFrames, 1, rate,
                       static_cast<int64_t>(time * kNsPerSecond));
        }
        // Once per simulated second, waits until neither queue holds more than 2 * rate entries.
        // Without this the feed could run far ahead of the engine, and the backlog would distort
        // the memory figures.
        if (tick % 100 == 0) {
            while (record.Context().system.fifo.Size() > 2 * rate ||
                   record.Context().microphone.fifo.Size() > 2 * rate) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // Tick 6000 is 60 s of simulated time; a shorter run leaves the figure at 0.
        if (tick == 6000) {
            rssMinute1 = ResidentKiB();
        }
    }
    // Taken before the WAV is loaded, since an hour of mono at 48 kHz alone adds about 346 MB.
    const long rssEnd = ResidentKiB();
    record.Stop();
    // Elapsed time by the steady clock, including the waits above and Stop.
    const double cpuSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const std::vector<int16_t> samples = ReadWav(path);
    double worstSystemMs = 0.0;
    double worstDistanceMs = 0.0;
    int clicks = 0;
    for (int k = 0; 0.75 + k < minutes * 60.0 - 0.1; ++k) {
        const double systemAt = 0.25 + k;
        const double micAt = 0.75 + k;
        // The window of 0.2 s either side cannot reach the other source's click, half a second
        // away. A silent window gives its start and so shows up as an offset of about 200 ms.
        const long s = PeakIndex(samples, static_cast<long>((systemAt - 0.2) * rate),
                                 static_cast<long>((systemAt + 0.2) * rate), 1);
        const long m = PeakIndex(samples, static_cast<long>((micAt - 0.2) * rate),
                                 static_cast<long>((micAt + 0.2) * rate), -1);
        worstSystemMs = std::max(worstSystemMs, std::fabs(s / double(rate) - systemAt) * 1000.0);
        // With peaks at 12000 and 36024 at 48 kHz the distance is 0.5005 s, a change of 0.5 ms.
        worstDistanceMs =
            std::max(worstDistanceMs, std::fabs((m - s) / double(rate) - 0.5) * 1000.0);
        ++clicks;
    }
    std::printf("simulated %.0f min at %d Hz, system clock %+.0f ppm, %d click pairs, %.1f s\n",
                minutes, rate, ppm, clicks, cpuSeconds);
    std::printf("file %.1f s (clock %.1f s)\n", samples.size() / double(rate), minutes * 60.0);
    std::printf("largest offset of a system click from its time: %.2f ms\n", worstSystemMs);
    std::printf("largest change of the distance between the sources: %.2f ms\n", worstDistanceMs);
    std::printf("resident memory: minute 1 %ld KiB, minute %.0f %ld KiB\n", rssMinute1, minutes,
                rssEnd);
    std::filesystem::remove_all(dir);
    return 0;
}

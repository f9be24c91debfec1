// The two sources placed by their capture times, on a clock the test sets: a source whose
// clock runs 300 ppm fast for an hour, a source that stalls for five seconds, a source that
// starts two seconds late, pauses, and a system sound handed out in bursts of two and four
// seconds, behind its times (a server that delivers late) or ahead of them (a sink's monitor
// rendering ahead of what it plays). Clicks at known times in each source must land where
// they happened in the file, the two sources within 10 ms of each other, with bounded FIFOs.
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/RecordEvents.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace {

constexpr int kSimRate = 8000;        // low rate and one channel keep an hour quick to simulate
constexpr int kBlockFrames = 80;      // 10 ms per captured block
constexpr double kSystemClick = 0.25; // first click of the system sound; one a second
constexpr double kMicClick = 0.75;    // first click of the microphone; one a second
constexpr int16_t kClick = 16000;
constexpr int64_t kNsPerSecond = 1000000000;

class ManualClock : public ICaptureClock {
public:
    int64_t NowNs() const override { return now_.load(); }
    void Set(int64_t nowNs) { now_ = nowNs; }

private:
    std::atomic<int64_t> now_{0};
};

struct Scenario {
    const char* name;
    double seconds;        // simulated length
    double systemDriftPpm; // how much faster the system sound's clock runs
    double micStart;       // the microphone's first block
    double micStallFrom;   // the microphone delivers nothing in [from, to)
    double micStallTo;
    std::vector<std::pair<double, double>> pauses; // [pause, resume) in clock seconds
    double systemBurst = 0.0; // the system sound arrives every this many seconds (0: steadily)
    bool burstAhead = false;  // each burst runs that far ahead of the clock (else behind it)
};

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

// One source: a device clock running `drift` fast, clicks once a second from `firstClick`
// (positive for the system sound, negative for the microphone).
class ClickSource {
public:
    ClickSource(double driftPpm, double firstClick, int16_t click)
        : rate_(kSimRate * (1.0 + driftPpm * 1e-6)), firstClick_(firstClick), click_(click) {}

    // Clock time of the source's frame `n`.
    double TimeOf(long long n) const { return static_cast<double>(n) / rate_; }
    // The next block, if it was captured completely by `now`: fills `block`, gives its time.
    bool Next(double now, std::vector<int16_t>& block, double& time) {
        if (TimeOf(next_ + kBlockFrames) > now) {
            return false;
        }
        time = TimeOf(next_);
        std::fill(block.begin(), block.end(), int16_t{0});
        for (int i = 0; i < kBlockFrames; ++i) {
            const double t = TimeOf(next_ + i);
            const double sinceFirst = t - firstClick_;
            const double nearest = std::round(sinceFirst);
            // The frame closest to each click time carries the click.
            if (sinceFirst > -0.5 && std::fabs(sinceFirst - nearest) * rate_ < 0.5) {
                block[i] = click_;
            }
        }
        next_ += kBlockFrames;
        return true;
    }

private:
    double rate_;
    double firstClick_;
    int16_t click_;
    long long next_ = 0;
};

class Alignment : public ::testing::TestWithParam<Scenario> {
protected:
    Alignment() {
        input.SetSteered(true);
        record.SetCaptureDevices(&input);
        record.SetListener(&events);
        record.SetClock(&clock);
    }

    // File seconds at which a clock time lands: paused spans left out.
    static double FileTime(const Scenario& s, double t) {
        double paused = 0.0;
        for (const auto& [from, to] : s.pauses) {
            if (t >= to) {
                paused += to - from;
            } else if (t >= from) {
                return -1.0; // during a pause: not recorded
            }
        }
        return t - paused;
    }
    static bool Paused(const Scenario& s, double t) {
        for (const auto& [from, to] : s.pauses) {
            if (t >= from && t < to) {
                return true;
            }
        }
        return false;
    }

    // A mono WAV recording at kSimRate of `source` into `fileName`.
    RecordParams Params(RecordSource source, const char* fileName) const {
        RecordParams params;
        params.source = source;
        params.outputPath = enginetest::Wide((dir / fileName).string());
        params.bitrateValue = BitrateValueFor(1, L"wav");
        params.sampleRate = kSimRate;
        params.channels = 1;
        return params;
    }

    testsupport::TempDir dir;
    PcmCaptureInput input{1, kSimRate};
    testsupport::RecordEvents events;
    ManualClock clock;
    Record record;
    RecordingPlan plan; // of the next start
};

// The sample nearest `at` (seconds) within `window` seconds with the largest value of
// `sign` * sample; its time and value.
std::pair<double, float> Peak(const std::vector<float>& mono, double at, double window,
                              float sign) {
    const long from = std::max(0L, static_cast<long>((at - window) * kSimRate));
    const long to =
        std::min(static_cast<long>(mono.size()), static_cast<long>((at + window) * kSimRate));
    long best = from;
    for (long i = from; i < to; ++i) {
        if (sign * mono[static_cast<size_t>(i)] > sign * mono[static_cast<size_t>(best)]) {
            best = i;
        }
    }
    return {static_cast<double>(best) / kSimRate,
            from < to ? sign * mono[static_cast<size_t>(best)] : 0.0f};
}

TEST_P(Alignment, ClicksLandWhereTheyHappened) {
    const Scenario& s = GetParam();
    plan.params = Params(RecordSource::Both, "aligned.wav");
    clock.Set(0);
    ASSERT_EQ(record.Start(plan), StartResult::Ok);
    ASSERT_TRUE(record.StartCapture());

    ClickSource system(s.systemDriftPpm, kSystemClick, kClick);
    ClickSource mic(0.0, kMicClick, static_cast<int16_t>(-kClick));
    std::vector<int16_t> block(kBlockFrames);
    const double latency = 0.005; // blocks arrive 5 ms after they were captured
    int heldAtMinute1 = -1;
    int heldAtEnd = -1;
    bool paused = false;
    const long ticks = static_cast<long>(s.seconds * 100);
    for (long tick = 1; tick <= ticks; ++tick) {
        const double now = tick / 100.0;
        clock.Set(static_cast<int64_t>(now * kNsPerSecond));
        if (Paused(s, now) != paused) {
            paused = !paused;
            paused ? record.Pause() : record.Resume();
        }
        double time = 0.0;
        // A bursty system sound hands out, once a burst, everything up to the burst's end
        // (ahead) or captured since the last burst (behind); between bursts nothing.
        const bool burstDue = s.systemBurst <= 0.0 || tick % std::lround(s.systemBurst * 100) == 0;
        const double systemUpTo = s.burstAhead ? now + s.systemBurst : now - latency;
        while (burstDue && system.Next(systemUpTo, block, time)) {
            input.Push(CaptureLane::System, block.data(), kBlockFrames, 1, kSimRate,
                       static_cast<int64_t>(time * kNsPerSecond));
        }
        while (mic.Next(now - latency, block, time)) {
            const bool silent =
                time < s.micStart || (time >= s.micStallFrom && time < s.micStallTo);
            if (!silent) {
                input.Push(CaptureLane::Microphone, block.data(), kBlockFrames, 1, kSimRate,
                           static_cast<int64_t>(time * kNsPerSecond));
            }
        }
        if (tick % 100 != 0) {
            continue;
        }
        // Once a simulated second, the worker catches up with the simulation, as it keeps up
        // with real time; what the FIFOs then hold is what the engine holds back.
        const auto held = [this] {
            return std::max(record.Context().system.fifo.Size(),
                            record.Context().microphone.fifo.Size());
        };
        // A source that has delivered nothing yet is waited for up to 5 s.
        const double waited = s.micStart > 0.0 ? 5.0 : 0.0;
        const int mostHeld = static_cast<int>(kSimRate * (1.5 + 2.0 * s.systemBurst + waited));
        ASSERT_TRUE(enginetest::WaitFor([&] { return held() < mostHeld; }, 30000))
            << "at " << now << " s the FIFOs hold " << held() << " frames";
        // The least held over the first and over the last minute: a look that happens while
        // the worker is behind (a busy machine) does not count, a pile that grows does.
        const int heldNow = held();
        if (tick <= 6000) {
            heldAtMinute1 = heldAtMinute1 < 0 ? heldNow : std::min(heldAtMinute1, heldNow);
        }
        if (tick > ticks - 6000) {
            heldAtEnd = heldAtEnd < 0 ? heldNow : std::min(heldAtEnd, heldNow);
        }
    }
    record.Stop();

    // Memory stays flat: the FIFOs hold no more in the last minute than in the first, give or
    // take where the worker stood when they were looked at (a source 300 ppm fast, paired by
    // count, would have piled up a second more by the end of the hour).
    if (ticks >= 12000) {
        EXPECT_LE(heldAtEnd, heldAtMinute1 + kSimRate / 2);
    }

    const auto audio = testsupport::DecodeAudioFile((dir / "aligned.wav").string());
    ASSERT_TRUE(audio.ok) << audio.error;
    const std::vector<float>& mono = audio.samples;
    // The file runs as long as the clock ran while recording.
    EXPECT_NEAR(audio.Seconds(), FileTime(s, s.seconds), 0.1);

    int systemClicks = 0;
    int micClicks = 0;
    double worstSystem = 0.0;
    double worstDistance = 0.0;
    for (int k = 0; kMicClick + k < s.seconds - 0.1; ++k) {
        const double systemAt = FileTime(s, kSystemClick + k);
        const double micAt = FileTime(s, kMicClick + k);
        const double micTime = kMicClick + k;
        const bool micDelivered =
            micTime >= s.micStart && !(micTime >= s.micStallFrom && micTime < s.micStallTo);
        if (systemAt < 0.0 || micAt < 0.0 || systemAt < 0.02) {
            continue;
        }
        // A system sound behind its times had not delivered what came after its last burst
        // when the recording stopped.
        if (s.systemBurst > 0.0 && !s.burstAhead &&
            kSystemClick + k > std::floor(s.seconds / s.systemBurst) * s.systemBurst - 0.1) {
            continue;
        }
        const auto [systemPos, systemLevel] = Peak(mono, systemAt, 0.2, 1.0f);
        ASSERT_GT(systemLevel, 0.1f) << "system click " << k << " missing at " << systemAt;
        ++systemClicks;
        worstSystem = std::max(worstSystem, std::fabs(systemPos - systemAt));
        const auto [micPos, micLevel] = Peak(mono, micAt, 0.2, -1.0f);
        if (!micDelivered) {
            // Silence stands in where the microphone delivered nothing.
            EXPECT_LT(micLevel, 0.01f) << "microphone click " << k << " where none was";
            continue;
        }
        ASSERT_GT(micLevel, 0.1f) << "microphone click " << k << " missing at " << micAt;
        ++micClicks;
        worstDistance =
            std::max(worstDistance, std::fabs((micPos - systemPos) - (micAt - systemAt)));
    }
    EXPECT_GT(systemClicks, 0);
    EXPECT_GT(micClicks, 0);
    EXPECT_LT(worstSystem, 0.010) << "a system click is off its time by " << worstSystem << " s";
    EXPECT_LT(worstDistance, 0.010) << "the sources drift apart by up to " << worstDistance << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Alignment,
    ::testing::Values(
        Scenario{"SystemClock300PpmFastForAnHour", 3600.0, 300.0, 0.0, 0.0, 0.0, {}},
        Scenario{"MicrophoneStallsForFiveSeconds", 30.0, 0.0, 0.0, 10.0, 15.0, {}},
        Scenario{"MicrophoneStartsTwoSecondsLate", 15.0, 0.0, 2.0, 0.0, 0.0, {}},
        Scenario{"ThreePausesWithDrift",
                 40.0,
                 300.0,
                 0.0,
                 0.0,
                 0.0,
                 {{8.1, 10.6}, {17.3, 19.0}, {27.45, 31.2}}},
        Scenario{"SystemInTwoSecondBurstsBehind", 30.0, 0.0, 0.0, 0.0, 0.0, {}, 2.0},
        Scenario{"SystemInFourSecondBurstsBehind", 30.0, 0.0, 0.0, 0.0, 0.0, {}, 4.0},
        Scenario{"SystemInTwoSecondBurstsAhead", 30.0, 0.0, 0.0, 0.0, 0.0, {}, 2.0, true},
        Scenario{"SystemInFourSecondBurstsAhead", 30.0, 0.0, 0.0, 0.0, 0.0, {}, 4.0, true}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A task's recording of the system sound ends when the recording's clock reaches its length,
// whatever the source delivered: here it stalls after a second. The file holds exactly the
// length, the part the source did not deliver as silence, and the elapsed time shown followed
// the clock all along.
TEST_F(Alignment, AutomaticStopFollowsTheClockWhenASourceStalls) {
    plan.params = Params(RecordSource::SystemSound, "task.wav");
    record.ArmAutoStop(3.0);
    clock.Set(0);
    ASSERT_EQ(record.Start(plan), StartResult::Ok);
    ASSERT_TRUE(record.StartCapture());
    ClickSource system(0.0, kSystemClick, kClick);
    std::vector<int16_t> block(kBlockFrames);
    for (long tick = 1; tick <= 250 && record.IsRecording(); ++tick) {
        const double now = tick / 100.0;
        clock.Set(static_cast<int64_t>(now * kNsPerSecond));
        double time = 0.0;
        // The source stalls after its first second.
        while (now <= 1.0 && system.Next(now - 0.005, block, time)) {
            input.Push(CaptureLane::System, block.data(), kBlockFrames, 1, kSimRate,
                       static_cast<int64_t>(time * kNsPerSecond));
        }
        if (tick == 200) {
            EXPECT_NEAR(record.TotalSeconds(), 2.0, 1e-6);
        }
    }
    EXPECT_TRUE(record.IsRecording());
    clock.Set(3 * kNsPerSecond);
    ASSERT_TRUE(enginetest::WaitFor([this] { return !record.IsRecording(); }, 30000));
    ASSERT_EQ(events.Kinds(), (std::vector<testsupport::RecordEvent::Kind>{
                                  testsupport::RecordEvent::Kind::FileFinished,
                                  testsupport::RecordEvent::Kind::RecordEnded}));
    const auto audio = testsupport::DecodeAudioFile((dir / "task.wav").string());
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_NEAR(audio.Seconds(), 3.0, 1.0 / kSimRate + 1e-9);
    EXPECT_GT(Peak(audio.samples, kSystemClick, 0.05, 1.0f).second, 0.1f);
    EXPECT_LT(Peak(audio.samples, kSystemClick + 2.0, 0.05, 1.0f).second, 0.01f);
}

} // namespace

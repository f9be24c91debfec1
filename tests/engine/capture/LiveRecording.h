#pragma once
// Helpers of the capture tests: a recording from the real devices of a PulseAudio server of
// the test's own, tones played into its sinks, and the decoded result.
#include "common/TextHelpers.h"
#include "engine/PulseCaptureDevices.h"
#include "engine/Record.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/PulseTone.h"
#include "tests/support/RecordEvents.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToneAnalysis.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace capturetest {

// The system sound's tone (played into "speakers") and the microphone's (into "micsink").
inline constexpr double kSystemHz = 1000.0;
inline constexpr double kMicHz = 440.0;

inline void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
}

// One test's sound server, engine, real capture devices and output folder.
class LiveRig {
public:
    explicit LiveRig(const testsupport::PrivatePulseServer::Layout& layout = {}) : server_(layout) {
        record_.SetCaptureDevices(&devices_);
        record_.SetListener(&events_);
    }
    ~LiveRig() { record_.Stop(); }

    bool ServerOk() const { return server_.Ok(); }
    testsupport::PrivatePulseServer& Server() { return server_; }
    Record& Engine() { return record_; }
    PulseCaptureDevices& Devices() { return devices_; }
    // The plan of the next Begin (its parameters come with Begin): split, microphone source,
    // chosen applications.
    RecordingPlan& Plan() { return plan_; }
    testsupport::RecordEvents& Events() { return events_; }
    std::string PathFor(const std::string& name) const { return (dir_ / name).string(); }

    // Plays a tone into `sink` until the rig goes away, at a low latency, as a call's
    // program plays; returns once the sink renders it on a short period. (A sink that was idle
    // or suspended first renders one long block: what plays then reaches its monitor only when
    // the block ends. The tests of that case play their tones themselves.)
    bool PlayTone(const std::string& sink, double frequencyHz, double amplitude, int rate = 48000,
                  int channels = 2) {
        tones_.push_back(
            std::make_unique<testsupport::PulseTone>(sink, frequencyHz, amplitude, rate, channels));
        return tones_.back()->Start() && server_.WaitForShortLatency(sink);
    }
    void StopTones() { tones_.clear(); }

    // Start and StartCapture with `params` (the output path made from `fileName`).
    StartResult Begin(RecordParams params, const std::string& fileName) {
        params.outputPath = Utf8ToWide(PathFor(fileName));
        plan_.params = params;
        const StartResult result = record_.Start(plan_);
        if (result == StartResult::Ok && !record_.StartCapture()) {
            return StartResult::OutputFailed;
        }
        return result;
    }

private:
    testsupport::PrivatePulseServer server_;
    testsupport::TempDir dir_;
    testsupport::RecordEvents events_;
    PulseCaptureDevices devices_;
    Record record_;
    RecordingPlan plan_;
    std::vector<std::unique_ptr<testsupport::PulseTone>> tones_;
};

inline RecordParams Params(RecordSource source, int sampleRate = 48000, int channels = 2,
                           int bitrateValue = 128) {
    RecordParams params;
    params.source = source;
    params.sampleRate = sampleRate;
    params.channels = channels;
    params.bitrateValue = bitrateValue;
    return params;
}

// The decoded samples of `audio` averaged over its channels, without the first `skipSeconds`
// and the last `trimSeconds` (where streams start and end).
inline std::vector<float> Steady(const testsupport::DecodedAudio& audio, double skipSeconds,
                                 double trimSeconds) {
    const std::vector<float> mono = testsupport::ChannelOf(audio.samples, audio.channels, -1);
    const auto skip = static_cast<size_t>(skipSeconds * audio.sampleRate);
    const auto trim = static_cast<size_t>(trimSeconds * audio.sampleRate);
    if (mono.size() <= skip + trim) {
        return {};
    }
    return std::vector<float>(mono.begin() + static_cast<long>(skip),
                              mono.end() - static_cast<long>(trim));
}

// The tone's amplitude in `mono`: the median over blocks of 100 ms, so that a short dropout
// on a busy machine (a phase jump in the tone) does not pull the whole measure down.
inline double Level(const std::vector<float>& mono, int rate, double frequencyHz) {
    const size_t block = static_cast<size_t>(rate / 10);
    std::vector<double> levels;
    for (size_t start = 0; start + block <= mono.size(); start += block) {
        const std::vector<float> part(mono.begin() + static_cast<long>(start),
                                      mono.begin() + static_cast<long>(start + block));
        levels.push_back(testsupport::ToneAmplitude(part, rate, frequencyHz));
    }
    if (levels.empty()) {
        return 0.0;
    }
    std::nth_element(levels.begin(), levels.begin() + static_cast<long>(levels.size() / 2),
                     levels.end());
    return levels[levels.size() / 2];
}

} // namespace capturetest

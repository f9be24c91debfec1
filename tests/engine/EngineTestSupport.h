#pragma once
// Helpers of the engine tests: feeding generated PCM into a recording and waiting for it.
#include "common/TextHelpers.h"
#include "engine/PcmCaptureInput.h"
#include "engine/Record.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace enginetest {

// Frames per pushed buffer, as a capture device delivers them.
inline constexpr int kPushFrames = 480;

// Pushes `samples` (interleaved, input.Channels()) in device-sized buffers into the lane of
// the source recorded alone (or into `lane`). Returns the frames taken.
inline long Push(PcmCaptureInput& input, const std::vector<int16_t>& samples,
                 std::optional<CaptureLane> lane = std::nullopt) {
    const int channels = input.Channels();
    const long frames = static_cast<long>(samples.size()) / channels;
    long taken = 0;
    for (long at = 0; at < frames; at += kPushFrames) {
        const int n = static_cast<int>(frames - at < kPushFrames ? frames - at : kPushFrames);
        const int16_t* data = samples.data() + at * channels;
        const bool took = lane ? input.Push(*lane, data, n)
                               : input.Push(CaptureLane::Microphone, data, n) ||
                                     input.Push(CaptureLane::System, data, n);
        if (took) {
            taken += n;
        }
    }
    return taken;
}

// Polls `done` every few milliseconds for at most timeoutMs; true once it holds.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 120000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Waits until the worker has taken everything it can from the FIFOs (each holds a frame or
// less).
inline bool WaitForWorker(Record& record) {
    return WaitFor([&record] {
        const int frameSize = record.CurrentEncoder().frameSize;
        return record.Context().system.fifo.Size() <= frameSize &&
               record.Context().microphone.fifo.Size() <= frameSize;
    });
}

// The names of the files in `dir`, sorted.
inline std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Waits until the recording's clock counts every whole encoder frame of the `taken` frames the
// worker took from the FIFOs. A pass takes its frames from the FIFOs first and counts them once
// they are encoded, so FIFOs that WaitForWorker finds drained do not yet mean that the clock
// stands where the last pass leaves it.
inline bool WaitForCounted(Record& record, long taken, int rate) {
    const int frameSize = record.CurrentEncoder().frameSize;
    const long counted = taken / frameSize * frameSize;
    return WaitFor([&record, counted, rate, frameSize] {
        return record.TotalSeconds() * rate > static_cast<double>(counted) - frameSize / 2.0;
    });
}

inline std::string Utf8(const std::wstring& text) {
    return WideToUtf8(text);
}
inline std::wstring Wide(const std::string& text) {
    return Utf8ToWide(text);
}

} // namespace enginetest

#include "engine/CallPicture.h"

#include "common/TextHelpers.h"
#include "engine/LevelScan.h"
#include "engine/TrackFileName.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

constexpr double kFloorDbfs = -60.0;
// Speech stands this far above a side's background, and the level that counts as speech lies
// between these (a voice at a call's level is -30 to -15 dBFS).
constexpr double kSpeechAboveBackgroundDb = 12.0;
constexpr double kLowestSpeechDbfs = -45.0;
constexpr double kHighestSpeechDbfs = -30.0;
// The share of a side's steps taken for its background.
constexpr double kBackgroundShare = 0.1;
// Pauses between words and sentences shorter than this belong to the span around them.
constexpr long long kBridgedPauseMs = 400;
// Two channels less alike than this are two sides (left microphone, right system sound);
// a mix written to two channels holds the same sound on both (about 1), and stereo music
// stays well above it.
constexpr double kSplitLikeness = 0.6;

bool IsRegularFile(const std::string& utf8Path) {
    struct stat info {};
    return stat(utf8Path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<uint8_t> LaneOf(const std::vector<float>& meanSquare) {
    std::vector<uint8_t> lane;
    lane.reserve(meanSquare.size());
    for (const float power : meanSquare) {
        const double dbfs = power > 0.0f ? 10.0 * std::log10(static_cast<double>(power)) : -200.0;
        lane.push_back(LevelOfDbfs(dbfs));
    }
    return lane;
}

// The mean of the two channels' powers: the loudness of the whole mix.
std::vector<float> MixPower(const LevelScan& scan) {
    std::vector<float> power(scan.meanSquare[0].size());
    for (size_t i = 0; i < power.size(); ++i) {
        power[i] = (scan.meanSquare[0][i] + scan.meanSquare[1][i]) / 2.0f;
    }
    return power;
}

long long DurationMs(const LevelScan& scan) {
    return scan.sampleRate > 0 ? scan.frames * 1000 / scan.sampleRate : 0;
}

} // namespace

uint8_t LevelOfDbfs(double dbfs) {
    const double scaled = (dbfs - kFloorDbfs) / -kFloorDbfs * 255.0;
    return static_cast<uint8_t>(std::clamp(std::lround(scaled), 0L, 255L));
}

double DbfsOfLevel(uint8_t level) {
    return kFloorDbfs + level * -kFloorDbfs / 255.0;
}

CallPictureResult ComputeCallPicture(const std::string& utf8Path, const std::atomic<bool>* stop) {
    CallPictureResult result;
    const std::wstring wide = Utf8ToWide(utf8Path);
    const std::string micPath = WideToUtf8(TrackFileName(wide, TrackSide::Microphone));
    const std::string systemPath = WideToUtf8(TrackFileName(wide, TrackSide::System));
    if (IsRegularFile(utf8Path) && IsRegularFile(micPath) && IsRegularFile(systemPath)) {
        // Both sides at once: each decoding keeps one core busy.
        LevelScan system;
        std::thread systemScan(
            [&] { system = ScanLevels(systemPath, CallPicture::kStepMs, stop); });
        const LevelScan mic = ScanLevels(micPath, CallPicture::kStepMs, stop);
        systemScan.join();
        if (mic.ok && system.ok) {
            result.picture.source = CallPicture::Source::SideTracks;
            result.picture.durationMs = std::max(DurationMs(mic), DurationMs(system));
            result.picture.lanes = {LaneOf(MixPower(mic)), LaneOf(MixPower(system))};
            return result;
        }
        // A damaged track file: the recording itself still tells what it can.
    }
    const LevelScan scan = ScanLevels(utf8Path, CallPicture::kStepMs, stop);
    if (!scan.ok) {
        result.error = scan.error;
        return result;
    }
    result.picture.durationMs = DurationMs(scan);
    if (scan.channels == 2 && scan.channelLikeness < kSplitLikeness) {
        result.picture.source = CallPicture::Source::StereoChannels;
        result.picture.lanes = {LaneOf(scan.meanSquare[0]), LaneOf(scan.meanSquare[1])};
    } else {
        result.picture.source = CallPicture::Source::Mix;
        result.picture.lanes = {LaneOf(MixPower(scan))};
    }
    return result;
}

uint8_t SpeechLevel(const std::vector<uint8_t>& lane) {
    if (lane.empty()) {
        return LevelOfDbfs(kLowestSpeechDbfs);
    }
    std::vector<uint8_t> sorted(lane);
    const auto background =
        sorted.begin() + static_cast<long>(kBackgroundShare * (sorted.size() - 1));
    std::nth_element(sorted.begin(), background, sorted.end());
    const double speechDbfs = std::clamp(DbfsOfLevel(*background) + kSpeechAboveBackgroundDb,
                                         kLowestSpeechDbfs, kHighestSpeechDbfs);
    return LevelOfDbfs(speechDbfs);
}

std::vector<SpeechSpan> SpeechSpans(const std::vector<uint8_t>& lane) {
    const uint8_t speech = SpeechLevel(lane);
    std::vector<SpeechSpan> spans;
    for (size_t step = 0; step < lane.size(); ++step) {
        if (lane[step] < speech) {
            continue;
        }
        const long long start = static_cast<long long>(step) * CallPicture::kStepMs;
        const long long end = start + CallPicture::kStepMs;
        if (!spans.empty() && start - spans.back().endMs < kBridgedPauseMs) {
            spans.back().endMs = end;
        } else {
            spans.push_back({start, end});
        }
    }
    return spans;
}

long long TalkMs(const std::vector<SpeechSpan>& spans) {
    long long total = 0;
    for (const SpeechSpan& span : spans) {
        total += span.endMs - span.startMs;
    }
    return total;
}

#pragma once
// The picture of a recorded call: for each side, its loudness over time, from which where
// that side spoke and how long it talked follow. The sides come from the recording's track
// files when it has both (TrackFileName.h), else from the two channels of a recording that
// was split to stereo (left the microphone, right the system sound: two channels that are
// far from alike), else one lane from the mix.
// Thread: any; ComputeCallPicture does the whole work in the calling thread and one more.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct SpeechSpan {
    long long startMs = 0;
    long long endMs = 0;
    bool operator==(const SpeechSpan&) const = default;
};

struct CallPicture {
    // Length of one level step.
    static constexpr int kStepMs = 100;
    // Where the sides came from.
    enum class Source : int32_t { None = 0, SideTracks = 1, StereoChannels = 2, Mix = 3 };

    Source source = Source::None;
    long long durationMs = 0;
    // One level per step, 0 (-60 dBFS or less) to 255 (0 dBFS, RMS of the step): the
    // microphone's lane then the system sound's, or the mix's lane alone. None when the
    // recording could not be read.
    std::vector<std::vector<uint8_t>> lanes;

    bool TwoSides() const { return lanes.size() == 2; }
    bool operator==(const CallPicture&) const = default;
};

struct CallPictureResult {
    CallPicture picture;
    std::string error; // empty when the recording was read
};

// The level a step of RMS `dbfs` gets, and back.
uint8_t LevelOfDbfs(double dbfs);
double DbfsOfLevel(uint8_t level);

// Reads the recording at `utf8Path` (its track files too) and makes its picture. The two
// track files are read at the same time, on this thread and one more. Gives up with an
// error as soon as `*stop` is set.
CallPictureResult ComputeCallPicture(const std::string& utf8Path,
                                     const std::atomic<bool>* stop = nullptr);

// The level from which a step of `lane` holds speech: 12 dB above the lane's background (the
// level its quietest tenth of steps reaches), but never below -45 dBFS (a quiet room, a
// line's hiss) nor above -30 dBFS (a side that hardly pauses).
uint8_t SpeechLevel(const std::vector<uint8_t>& lane);
// Where the side of `lane` spoke: the steps from its SpeechLevel on, pauses shorter than
// 400 ms (between words) bridged.
std::vector<SpeechSpan> SpeechSpans(const std::vector<uint8_t>& lane);
// The sum of the spans' lengths.
long long TalkMs(const std::vector<SpeechSpan>& spans);

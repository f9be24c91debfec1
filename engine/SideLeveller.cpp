#include "engine/SideLeveller.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// A block is voiced when it stands this far above the side's noise floor and above an
// absolute floor (far below any speech a call carries).
constexpr double kVoicedAboveFloorDb = 10.0;
constexpr double kAbsoluteFloorDb = -70.0;
// The floor is the quietest block of the last 1.5 s (kFloorGroups groups of kFloorGroupBlocks):
// a steady noise is its own floor, while talk, whose gaps between syllables dip to the floor,
// stands above it.
constexpr int kFloorGroupBlocks = 10;
// Loudness: the momentary loudness (400 ms) of the voiced sound, taken every 100 ms of it and
// averaged as power over about the last 10 s of voiced sound.
constexpr int kMeasureEveryBlocks = 10;
constexpr double kMeasureMemory = 100.0;
constexpr double kFirstMeasureSeconds = 0.4;
// How fast the gain may move, per second of speech: fast at first, then slowly.
constexpr double kStartSeconds = 4.0;
constexpr double kStartDbPerSecond = 8.0;
constexpr double kSteadyDbPerSecond = 1.0;
// The limiter's ceiling stays a little under kCeilingDbtp: its oversampled peak reads up to
// a few tenths of a dB low.
constexpr double kCeilingMarginDb = 0.5;
} // namespace

struct SideLeveller::Meter {
    ebur128_state* state = nullptr;
    ~Meter() {
        if (state != nullptr) {
            ebur128_destroy(&state);
        }
    }
};

void SideLeveller::MeterDeleter::operator()(Meter* meter) const {
    std::unique_ptr<Meter> owner(meter);
}

SideLeveller::SideLeveller(int channels, int sampleRate)
    : channels_(channels), sampleRate_(sampleRate),
      blockFrames_(std::max(1, sampleRate * kBlockMs / 1000)),
      meter_(std::make_unique<Meter>().release()),
      mono_(std::make_unique<float[]>(static_cast<size_t>(blockFrames_))),
      limiter_(channels, sampleRate, kCeilingDbtp - kCeilingMarginDb),
      measuredLufs_(-std::numeric_limits<double>::infinity()) {
    meter_->state = ebur128_init(1, static_cast<unsigned long>(sampleRate), EBUR128_MODE_M);
    if (meter_->state == nullptr) {
        meter_.reset();
    }
    floorGroups_.fill(std::numeric_limits<double>::infinity());
}

SideLeveller::~SideLeveller() = default;

void SideLeveller::Process(float* samples, int frames) {
    while (frames > 0) {
        const int n = std::min(frames, blockFrames_);
        ProcessBlock(samples, n);
        samples += static_cast<size_t>(n) * channels_;
        frames -= n;
    }
}

bool SideLeveller::Voiced(double blockDb) {
    groupFloor_ = std::min(groupFloor_, blockDb);
    if (++groupBlocks_ == kFloorGroupBlocks) {
        floorGroups_[groupIndex_] = groupFloor_;
        groupIndex_ = (groupIndex_ + 1) % floorGroups_.size();
        groupFloor_ = std::numeric_limits<double>::infinity();
        groupBlocks_ = 0;
    }
    double floorDb =
        std::min(groupFloor_, *std::min_element(floorGroups_.begin(), floorGroups_.end()));
    floorDb = std::max(floorDb, kAbsoluteFloorDb);
    return blockDb > floorDb + kVoicedAboveFloorDb;
}

void SideLeveller::ProcessBlock(float* samples, int frames) {
    double squares = 0.0;
    for (int i = 0; i < frames; ++i) {
        double sum = 0.0;
        for (int c = 0; c < channels_; ++c) {
            sum += samples[static_cast<size_t>(i) * channels_ + c];
        }
        const double mono = sum / channels_;
        mono_[static_cast<size_t>(i)] = static_cast<float>(mono);
        squares += mono * mono;
    }
    const double blockDb = 10.0 * std::log10(squares / frames + 1e-20);
    if (meter_ && Voiced(blockDb)) {
        ebur128_add_frames_float(meter_->state, mono_.get(), static_cast<size_t>(frames));
        voicedSeconds_ += static_cast<double>(frames) / sampleRate_;
        double momentary = 0.0;
        if (++voicedBlocks_ % kMeasureEveryBlocks == 0 && voicedSeconds_ >= kFirstMeasureSeconds &&
            ebur128_loudness_momentary(meter_->state, &momentary) == EBUR128_SUCCESS &&
            std::isfinite(momentary)) {
            ++measures_;
            const double weight = std::max(1.0 / measures_, 1.0 / kMeasureMemory);
            powerAverage_ += weight * (std::pow(10.0, momentary / 10.0) - powerAverage_);
            {
                const double lufs = 10.0 * std::log10(powerAverage_);
                measuredLufs_ = lufs;
                const double wanted = std::clamp(kTargetLufs - lufs, kLeastGainDb, kMostGainDb);
                const double rate =
                    voicedSeconds_ < kStartSeconds ? kStartDbPerSecond : kSteadyDbPerSecond;
                const double step = rate * kMeasureEveryBlocks * frames / sampleRate_;
                gainDb_ += std::clamp(wanted - gainDb_, -step, step);
            }
        }
    }
    // The gain glides from the last block's to this block's across the block.
    const double target = std::pow(10.0, gainDb_ / 20.0);
    const double start = appliedGain_;
    for (int i = 0; i < frames; ++i) {
        const auto g = static_cast<float>(start + (target - start) * (i + 1) / frames);
        for (int c = 0; c < channels_; ++c) {
            samples[static_cast<size_t>(i) * channels_ + c] *= g;
        }
    }
    appliedGain_ = target;
    limiter_.Process(samples, frames);
}

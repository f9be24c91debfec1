/*
 * Adds several streams into one by capture time. Write turns a block's time into a frame number
 * counted from the first block and adds its samples to a ring of 32-bit sums; Emit decides how far
 * the live streams have come, and EmitTo clips that span to 16 bits, delivers it and zeroes it.
 * The ring holds the frames from emitted_ up to high_. Prepare must come first, and nothing here
 * takes a lock, so calls must not overlap.
 */
#include "engine/CaptureSum.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr int64_t kNsPerSecond = 1000000000LL;
}

bool CaptureSum::Prepare(int sampleRate, int channels, unsigned long framesPerBuffer,
                         DeliverFn deliver, SkippedFn skipped, void* user) {
    if (sampleRate <= 0 || channels <= 0 || framesPerBuffer == 0) {
        return false;
    }
    rate_ = sampleRate;
    channels_ = channels;
    framesPerBuffer_ = framesPerBuffer;
    deliver_ = deliver;
    skipped_ = skipped;
    user_ = user;
    capacity_ = static_cast<int64_t>(kHeldSeconds) * rate_;
    ring_.assign(static_cast<size_t>(capacity_) * static_cast<size_t>(channels_), 0);
    out_.assign(framesPerBuffer_ * static_cast<size_t>(channels_), 0);
    started_ = false;
    emitted_ = high_ = 0;
    paused_ = resumeSkip_ = false;
    streams_.fill(Stream{});
    return true;
}

int CaptureSum::AddStream(int64_t nowNs) {
    for (int slot = 0; slot < kMaxStreams; ++slot) {
        Stream& stream = streams_[static_cast<size_t>(slot)];
        if (!stream.used) {
            stream = Stream{};
            stream.used = true;
            // Counts as live from now, so a stream that has not written yet holds the output back
            // until kStallMs has passed.
            stream.lastNs = nowNs;
            return slot;
        }
    }
    return -1;
}

void CaptureSum::RemoveStream(int slot, int64_t nowNs) {
    if (slot < 0 || slot >= kMaxStreams) {
        return;
    }
    streams_[static_cast<size_t>(slot)] = Stream{};
    // The removed stream may have been the one holding frames back.
    Emit(nowNs);
}

int CaptureSum::ActiveStreams() const {
    return static_cast<int>(
        std::count_if(streams_.begin(), streams_.end(), [](const Stream& s) { return s.used; }));
}

int64_t CaptureSum::PositionOf(int64_t timeNs) const {
    return static_cast<int64_t>(
        std::llround(static_cast<double>(timeNs - epochNs_) * rate_ / kNsPerSecond));
}

void CaptureSum::Skipped(int slot, int64_t frames) {
    if (slot >= 0 && slot < kMaxStreams) {
        // A skip of 0 still marks a resumption for Write, which takes only a negative value as
        // nothing said.
        streams_[static_cast<size_t>(slot)].pendingSkip = std::max<int64_t>(frames, 0);
    }
}

void CaptureSum::Write(int slot, const int16_t* samples, unsigned long frames, int64_t timeNs,
                       int64_t nowNs) {
    if (slot < 0 || slot >= kMaxStreams || frames == 0 || ring_.empty()) {
        return;
    }
    Stream& stream = streams_[static_cast<size_t>(slot)];
    if (!stream.used) {
        return;
    }
    if (!started_) {
        started_ = true;
        epochNs_ = timeNs;
        emitted_ = high_ = 0;
    }
    const int64_t tolerance = static_cast<int64_t>(rate_) * kToleranceMs / 1000;
    int64_t position = PositionOf(timeNs);
    const bool resumed = stream.placed && stream.pendingSkip >= 0;
    if (resumed) {
        // Back from a pause: the stream's audio continues where it ended, after what it ran
        // on through.
        position = stream.end + stream.pendingSkip;
        resumeSkip_ = resumeSkip_ || paused_;
    } else if (stream.placed && std::llabs(position - stream.end) <= tolerance) {
        // Absorbs small errors in the reported times, which would otherwise leave gaps or overlaps
        // between blocks. After an end at 4800, a time that gives 4803 starts at 4800 if the
        // tolerance covers 3 frames.
        position = stream.end;
    }
    stream.pendingSkip = -1;
    stream.placed = true;
    stream.lastNs = nowNs;
    const auto count = static_cast<int64_t>(frames);
    stream.end = position + count;

    if (position > high_ + tolerance || (resumed && paused_ && Idle() && position >= emitted_)) {
        // Everything held ends well before this block (a silence, a pause): hand on what is
        // held, and go on from this block's own time.
        EmitTo(high_);
        // Nothing is delivered for the gap; the next delivery's time shows the jump. The ring
        // needs no clearing, as EmitTo zeroed what it handed on.
        emitted_ = high_ = position;
    }
    int64_t skip = 0;
    if (position < emitted_) {
        // The span is handed on already: only the rest of the block is added.
        skip = emitted_ - position;
        // With emitted_ at 1000, a block of 480 at 900 loses its first 100 frames. A block wholly
        // late adds nothing, but its stream's newer state may still release frames.
        if (skip >= count) {
            Emit(nowNs);
            return;
        }
    }
    if (position + count > emitted_ + capacity_) {
        // No older audio is held than the ring's length.
        EmitTo(position + count - capacity_);
    }
    const auto channels = static_cast<size_t>(channels_);
    for (int64_t frame = skip; frame < count; ++frame) {
        const auto at = static_cast<size_t>((position + frame) % capacity_) * channels;
        const int16_t* in = samples + static_cast<size_t>(frame) * channels;
        for (size_t channel = 0; channel < channels; ++channel) {
            // Sums stay unclipped here, so loud streams that cancel each other out are not
            // distorted; EmitTo clips the total.
            ring_[at + channel] += in[channel];
        }
    }
    high_ = std::max(high_, position + count);
    Emit(nowNs);
}

// The slowest live stream sets the limit: with ends at 960 and 480, output goes up to 480. Once
// the second has been quiet for longer than kStallMs it no longer counts, and the frames up to 960
// follow; what it later brings for that span is dropped by Write.
void CaptureSum::Emit(int64_t nowNs) {
    int64_t bound = std::numeric_limits<int64_t>::max();
    bool waiting = false;
    const int64_t stallNs = static_cast<int64_t>(kStallMs) * 1000000;
    for (const Stream& stream : streams_) {
        if (stream.used && nowNs - stream.lastNs <= stallNs) {
            // A stream that has not delivered yet holds everything back.
            bound = std::min(bound, stream.placed ? stream.end : emitted_);
            waiting = true;
        }
    }
    EmitTo(waiting ? std::min(bound, high_) : high_);
}

void CaptureSum::Flush(int64_t nowNs) {
    // Before the first Write there is no epoch to time frames by. Live streams still hold frames
    // back here; the call serves to release them once a stream has stalled.
    if (started_) {
        Emit(nowNs);
    }
}

void CaptureSum::Pause() {
    EmitTo(high_);
    // Set after EmitTo, which clears the flag on the first piece it hands on.
    paused_ = true;
    pausedAt_ = emitted_;
    resumeSkip_ = false;
}

void CaptureSum::EmitTo(int64_t bound) {
    const auto channels = static_cast<size_t>(channels_);
    while (emitted_ < bound) {
        const int64_t at = emitted_ % capacity_;
        // A piece also stops at the ring's end, so it is contiguous and may be shorter than a
        // buffer: with a capacity of 48000 and emitted_ at 47900, 100 frames go out before the
        // next piece starts at index 0.
        const int64_t frames =
            std::min({static_cast<int64_t>(framesPerBuffer_), bound - emitted_, capacity_ - at});
        int32_t* sums = ring_.data() + static_cast<size_t>(at) * channels;
        const size_t samples = static_cast<size_t>(frames) * channels;
        for (size_t i = 0; i < samples; ++i) {
            out_[i] = static_cast<int16_t>(std::clamp<int32_t>(sums[i], -32768, 32767));
            // Zeroed so that Write adds to silence when the ring comes round to this place again.
            sums[i] = 0;
        }
        // The first piece after a pause reports the frames passed over before it is delivered:
        // paused at 48000 and going on at 96000 gives 48000. Without a resumed stream nothing is
        // reported.
        if (paused_) {
            paused_ = false;
            if (resumeSkip_ && skipped_ != nullptr) {
                skipped_(user_, emitted_ - pausedAt_);
            }
            resumeSkip_ = false;
        }
        if (deliver_ != nullptr) {
            // Worked out from the total each time, so rounding does not build up from piece to
            // piece.
            const int64_t timeNs =
                epochNs_ + static_cast<int64_t>(
                               std::llround(static_cast<double>(emitted_) * kNsPerSecond / rate_));
            deliver_(user_, out_.data(), static_cast<unsigned long>(frames), timeNs);
        }
        emitted_ += frames;
    }
}

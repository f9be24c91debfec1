/*
 * Keeps audio and its place on the time line together by counting: the end of the data is the head
 * position plus the frames held, or the end of the last span read when nothing is placed, less any
 * pending cut. Writes go through one append routine that applies the cut and the limit, and reads
 * move the head forward. WriteAt compares a block's position with that end to decide between
 * following on, filling a gap and cutting an overlap. The public calls take the lock, which is not
 * recursive, so internal helpers expect it to be held already.
 */
#include "engine/SampleFifo.h"

#include <algorithm>

bool SampleFifo::Allocate(int channels, int capacityFrames, int maxFrames, int silenceFrames) {
    std::lock_guard<std::mutex> guard(lock_);
    // The capacity is just the first allocation: FFmpeg enlarges the buffer when a write needs
    // more. The limit on what is held is maxFrames, so a capacity below it could mean allocating
    // inside a write.
    fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, channels, capacityFrames));
    headPosition_ = 0;
    readEnd_ = 0;
    placed_ = false;
    keepsTime_ = false;
    timedBefore_ = false;
    lateness_.store(0, std::memory_order_relaxed);
    delivered_.store(false, std::memory_order_relaxed);
    continuationEnd_ = 0;
    restarting_ = false;
    cut_ = 0;
    if (!fifo_) {
        channels_ = 0;
        return false;
    }
    channels_ = channels;
    maxFrames_ = maxFrames;
    silenceFrames_ = silenceFrames;
    silence_.assign(static_cast<size_t>(silenceFrames) * channels, 0);
    return true;
}

void SampleFifo::Release() {
    std::lock_guard<std::mutex> guard(lock_);
    fifo_.reset();
    silence_.clear();
    silence_.shrink_to_fit();
    silenceFrames_ = 0;
    channels_ = 0;
    maxFrames_ = 0;
    headPosition_ = 0;
    readEnd_ = 0;
    placed_ = false;
    keepsTime_ = false;
    timedBefore_ = false;
    cut_ = 0;
}

// Null samples mean silence. The result counts frames stored, not those consumed by a pending cut:
// with a cut of 100, a block of 480 stores its last 380 frames and returns 380.
int SampleFifo::AppendLocked(const int16_t* samples, int frames) {
    if (cut_ > 0) {
        // A step back: these frames are dropped as if already taken.
        const int cut = static_cast<int>(std::min<int64_t>(cut_, frames));
        cut_ -= cut;
        frames -= cut;
        if (samples != nullptr) {
            samples += static_cast<long>(cut) * channels_;
        }
    }
    // What exceeds the room is lost from the block's tail. The end position does not count it, so
    // the next block with a position shows the loss as a positive error.
    const int room = maxFrames_ - av_audio_fifo_size(fifo_.get());
    frames = std::min(frames, room);
    if (frames <= 0) {
        return 0;
    }
    if (!placed_) {
        // The first data lands where mixing stands.
        headPosition_ = readEnd_;
        placed_ = true;
    }
    if (samples != nullptr) {
        void* data[1] = {const_cast<int16_t*>(samples)};
        const int written = av_audio_fifo_write(fifo_.get(), data, frames);
        return written < 0 ? 0 : written;
    }
    int written = 0;
    void* data[1] = {silence_.data()};
    // Silence is written in pieces of the prepared block, which avoids allocating here. Without
    // the check for an empty block the loop would make no progress.
    while (written < frames && silenceFrames_ > 0) {
        const int step = std::min(frames - written, silenceFrames_);
        const int result = av_audio_fifo_write(fifo_.get(), data, step);
        if (result <= 0) {
            break;
        }
        written += result;
    }
    return written;
}

int64_t SampleFifo::EndLocked() const {
    // With the head at 1000, 480 frames held and a cut of 80, the next block starts at 1400: its
    // first 80 frames are dropped and the 81st lands at 1480.
    return (placed_ ? headPosition_ + av_audio_fifo_size(fifo_.get()) : readEnd_) - cut_;
}

void SampleFifo::Step(int64_t frames) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!fifo_ || frames == 0) {
        return;
    }
    if (frames < 0) {
        cut_ += -frames;
        return;
    }
    // A pending cut is taken back first.
    const int64_t undo = std::min(cut_, frames);
    // Step(-100) followed by Step(150) clears the cut of 100 and appends 50 frames of silence. Any
    // silence left to append therefore meets no cut that would swallow it.
    cut_ -= undo;
    frames -= undo;
    const int64_t room = maxFrames_ - av_audio_fifo_size(fifo_.get());
    // Limited to the room while still 64 bits wide, so that a very long step cannot overflow the
    // int.
    AppendLocked(nullptr, static_cast<int>(std::min(frames, room)));
}

int SampleFifo::Write(const int16_t* samples, int frames) {
    if (frames <= 0 || samples == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(lock_);
    return fifo_ ? AppendLocked(samples, frames) : 0;
}

int SampleFifo::WriteSilence(int frames) {
    if (frames <= 0) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(lock_);
    return fifo_ ? AppendLocked(nullptr, frames) : 0;
}

SampleFifo::Placement SampleFifo::WriteAt(const int16_t* samples, int frames, int64_t position,
                                          int64_t toleranceFrames, int64_t landingOffsetFrames) {
    Placement placement;
    if (frames <= 0) {
        return placement;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (!fifo_) {
        return placement;
    }
    // True after Allocate or Restart; such a block is moved to its position even when the error is
    // within the tolerance.
    const bool first = !timedBefore_;
    timedBefore_ = true;
    restarting_ = false;
    delivered_.store(true, std::memory_order_relaxed);
    keepsTime_ = true;
    const int64_t expected = EndLocked();
    placement.errorFrames = position - expected;
    const bool withinTolerance =
        placement.errorFrames <= toleranceFrames && placement.errorFrames >= -toleranceFrames;
    // With the end at 48000 and a tolerance of 200, a block at 48150 simply follows on and reports
    // an error of 150; one at 48480 is moved, behind 480 frames of silence when the landing offset
    // is 0.
    if (withinTolerance && !first) {
        AppendLocked(samples, frames);
        return placement;
    }
    placement.jumped = true;
    // The block lands by its position: a step back still pending is part of that.
    cut_ = 0;
    // Measured again because clearing the cut may have moved the end later.
    placement.errorFrames = position - EndLocked();
    const int64_t landing = placement.errorFrames - landingOffsetFrames;
    if (landing > 0) {
        // Nothing was delivered for the gap.
        const int64_t room = maxFrames_ - av_audio_fifo_size(fifo_.get());
        AppendLocked(nullptr, static_cast<int>(std::min(landing, room)));
        AppendLocked(samples, frames);
        return placement;
    }
    // The block starts over data held or mixed already: that part is dropped.
    const int64_t skip = -landing;
    // With the end at 48000, a block of 480 frames landing at 47900 loses its first 100 and
    // appends 380. One that lies wholly before the end adds nothing. A landing of exactly zero
    // also comes this way and skips nothing.
    if (skip >= frames) {
        return placement;
    }
    const int skipped = static_cast<int>(skip);
    AppendLocked(samples == nullptr ? nullptr : samples + static_cast<long>(skipped) * channels_,
                 frames - skipped);
    return placement;
}

int SampleFifo::Read(int16_t* dest, int frames) {
    if (frames <= 0) {
        return 0;
    }
    void* data[1] = {dest};
    std::lock_guard<std::mutex> guard(lock_);
    if (!fifo_) {
        return 0;
    }
    const int read = av_audio_fifo_read(fifo_.get(), data, frames);
    if (read > 0) {
        headPosition_ += read;
        // Mixing now stands at the head, so data placed after the FIFO runs empty continues from
        // here.
        readEnd_ = headPosition_;
    }
    return read < 0 ? 0 : read;
}

void SampleFifo::ReadSpan(int16_t* dest, int frames, int64_t position) {
    if (frames <= 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    const size_t frameSamples = static_cast<size_t>(channels_);
    // Filled with zeros first, so stretches without data need no handling of their own below.
    std::fill(dest, dest + static_cast<size_t>(frames) * frameSamples, int16_t{0});
    if (!fifo_) {
        return;
    }
    const int64_t spanEnd = position + frames;
    if (placed_) {
        int size = av_audio_fifo_size(fifo_.get());
        // With the head at 900, 300 frames held and a span of 480 from 1000, the first 100 frames
        // are drained, 200 are copied to the start and the remaining 280 stay silent.
        if (headPosition_ < position) {
            const int drop = static_cast<int>(std::min<int64_t>(size, position - headPosition_));
            av_audio_fifo_drain(fifo_.get(), drop);
            headPosition_ += drop;
            size -= drop;
        }
        if (size > 0 && headPosition_ < spanEnd) {
            // Data that begins inside the span is copied this many frames in, leaving silence
            // before it.
            const auto offset = static_cast<int>(headPosition_ - position);
            const int take = static_cast<int>(std::min<int64_t>(size, spanEnd - headPosition_));
            void* data[1] = {dest + static_cast<size_t>(offset) * frameSamples};
            const int read = av_audio_fifo_read(fifo_.get(), data, take);
            headPosition_ += read > 0 ? read : 0;
        }
        if (av_audio_fifo_size(fifo_.get()) == 0) {
            // Nothing left: the next data follows the span at the earliest.
            placed_ = false;
        }
    }
    // The maximum keeps the mixing position from moving back when an earlier span is asked for.
    readEnd_ = std::max(readEnd_, spanEnd);
    if (placed_ && headPosition_ < readEnd_) {
        headPosition_ = readEnd_;
    }
}

void SampleFifo::DropFrom(int64_t position) {
    std::lock_guard<std::mutex> guard(lock_);
    // Taken before anything is dropped, and also when the call then returns without dropping.
    continuationEnd_ = fifo_ ? EndLocked() : readEnd_;
    // Blocks without capture times have no place on the clock; they are all kept.
    if (!fifo_ || !placed_ || !keepsTime_) {
        return;
    }
    const int size = av_audio_fifo_size(fifo_.get());
    const int64_t keep = std::max<int64_t>(0, position - headPosition_);
    if (keep >= size) {
        return;
    }
    // The FFmpeg FIFO removes data from its head, not from its tail, so the part to keep is copied
    // out and written back after a reset. With the head at 1000, 500 frames held and a position of
    // 1200, 200 frames are kept.
    std::vector<int16_t> kept(static_cast<size_t>(keep) * static_cast<size_t>(channels_));
    void* data[1] = {kept.data()};
    const int read = keep > 0 ? av_audio_fifo_read(fifo_.get(), data, static_cast<int>(keep)) : 0;
    av_audio_fifo_reset(fifo_.get());
    if (read > 0) {
        av_audio_fifo_write(fifo_.get(), data, read);
    } else {
        placed_ = false;
        // With nothing placed the end is taken from readEnd_, so it is raised to the head to keep
        // later data from landing earlier.
        readEnd_ = std::max(readEnd_, headPosition_);
    }
}

void SampleFifo::Restart() {
    std::lock_guard<std::mutex> guard(lock_);
    timedBefore_ = false;
    restarting_ = true;
    // The cut was meant for frames of the stream before the restart. Data already held stays.
    cut_ = 0;
}

int SampleFifo::Size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return fifo_ ? av_audio_fifo_size(fifo_.get()) : 0;
}

int64_t SampleFifo::EndPosition() const {
    std::lock_guard<std::mutex> guard(lock_);
    return fifo_ ? EndLocked() : readEnd_;
}

bool SampleFifo::KeepsTime() const {
    std::lock_guard<std::mutex> guard(lock_);
    return keepsTime_;
}

void SampleFifo::SetKeepsTime() {
    std::lock_guard<std::mutex> guard(lock_);
    keepsTime_ = true;
}

void SampleFifo::NoteLateness(int64_t frames) {
    // Only the capture callback of this FIFO's source writes; a plain maximum will do.
    if (frames > lateness_.load(std::memory_order_relaxed)) {
        lateness_.store(frames, std::memory_order_relaxed);
    }
}

int64_t SampleFifo::ContinuationEnd() const {
    std::lock_guard<std::mutex> guard(lock_);
    return continuationEnd_;
}

bool SampleFifo::Restarting() const {
    std::lock_guard<std::mutex> guard(lock_);
    return restarting_;
}

#include "engine/CaptureEchoStage.h"

#include "engine/RecordingTimeline.h"

#include <algorithm>
#include <cmath>

namespace {
// Microphone blocks the stage may hold: a stream hands over tens of blocks a second.
constexpr size_t kMaxHeldBlocks = 1024;
constexpr int64_t kNsPerSecond = 1000000000;

bool Timed(const CaptureEchoStage::Block& block) {
    return block.timeNs != RecordingTimeline::kNoTime;
}
} // namespace

bool CaptureEchoStage::Arm(int channels, int rate, Deliver deliver, void* owner) {
    std::lock_guard<std::mutex> guard(lock_);
    armed_.store(false);
    if (deliver == nullptr || !PrepareLocked(channels, rate)) {
        return false;
    }
    deliver_ = deliver;
    owner_ = owner;
    queue_.assign(kMaxHeldBlocks, Held{});
    queueHead_ = queueCount_ = 0;
    heldEnd_ = 0;
    micFrame_ = 0;
    referenceEnd_ = 0;
    referenceMarked_ = false;
    referenceMoved_ = false;
    referenceMono_.assign(CaptureConverter::kCapacityFrames, 0);
    armed_.store(true, std::memory_order_release);
    return true;
}

bool CaptureEchoStage::PrepareLocked(int channels, int rate) {
    CallCleanupOptions options;
    options.echoCancel = true;
    if (channels <= 0 || rate <= 0 ||
        !cleanup_.Prepare(options, rate, channels, /*microphone=*/true, /*system=*/false) ||
        !cleanup_.WantsReference()) {
        cleanup_.Release();
        return false;
    }
    cleanupChannels_ = channels;
    cleanupRate_ = rate;
    held_.assign(static_cast<size_t>(rate) * kHeldSeconds * static_cast<size_t>(channels), 0);
    heldEnd_ = 0;
    ring_.assign(static_cast<size_t>(rate) * kKeptSeconds, 0);
    referenceConverter_.Release();
    aligned_ = false;
    everAligned_ = false;
    startOver_ = false;
    alignWanted_ = true;
    return true;
}

void CaptureEchoStage::Release() {
    std::lock_guard<std::mutex> guard(lock_);
    armed_.store(false);
    cleanup_.Release();
    referenceConverter_.Release();
    held_.clear();
    held_.shrink_to_fit();
    ring_.clear();
    ring_.shrink_to_fit();
    queue_.clear();
    queueCount_ = 0;
    deliver_ = nullptr;
    owner_ = nullptr;
}

void CaptureEchoStage::Microphone(const Block& block) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!armed_.load(std::memory_order_relaxed) || block.samples == nullptr || block.frames <= 0) {
        return;
    }
    if (block.channels != cleanupChannels_ || block.rate != cleanupRate_) {
        // The stream came back in another format: what is held goes on as it is cleaned, and
        // the stage starts over for the new one.
        PumpLocked(true);
        if (!PrepareLocked(block.channels, block.rate)) {
            armed_.store(false);
            deliver_(owner_, block);
            return;
        }
    }
    const size_t samples = static_cast<size_t>(block.frames) * static_cast<size_t>(block.channels);
    size_t heldSamples = 0;
    for (size_t i = 0; i < queueCount_; ++i) {
        heldSamples += static_cast<size_t>(queue_[(queueHead_ + i) % queue_.size()].block.frames) *
                       static_cast<size_t>(block.channels);
    }
    if (queueCount_ == queue_.size() || heldSamples + samples > held_.size()) {
        PumpLocked(true); // the reference has stayed away too long: the microphone goes on
    }
    if (samples > held_.size()) {
        deliver_(owner_, block); // longer than the stage holds: passed on as it is
        return;
    }
    Held held;
    held.at = heldEnd_;
    held.block = block;
    held.block.samples = nullptr;
    for (size_t i = 0; i < samples; ++i) {
        held_[(heldEnd_ + i) % held_.size()] = block.samples[i];
    }
    heldEnd_ = (heldEnd_ + samples) % held_.size();
    queue_[(queueHead_ + queueCount_) % queue_.size()] = held;
    ++queueCount_;
    if (Timed(block)) {
        newestNs_ = block.timeNs;
    }
}

void CaptureEchoStage::Reference(const Block& block) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!armed_.load(std::memory_order_relaxed) || block.samples == nullptr || block.frames <= 0 ||
        block.channels <= 0 || block.rate <= 0 || ring_.empty()) {
        return;
    }
    const bool converts = block.rate != cleanupRate_;
    if (converts && !referenceConverter_.InputMatches(1, block.rate)) {
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        if (!referenceConverter_.PrepareOutput(mono, cleanupRate_) ||
            !referenceConverter_.PrepareInput(1, block.rate)) {
            return;
        }
        referenceMoved_ = true;
    }
    if (block.moved) {
        referenceMoved_ = true;
    }
    if (block.skipped > 0) {
        // The stream ran on without handing these over (a pause): they are silence here, and
        // the frames after them keep their numbers.
        const int64_t gap = block.skipped * cleanupRate_ / block.rate;
        const int64_t cleared = std::min<int64_t>(gap, static_cast<int64_t>(ring_.size()));
        for (int64_t i = 0; i < cleared; ++i) {
            ring_[static_cast<size_t>((referenceEnd_ + i) % static_cast<int64_t>(ring_.size()))] =
                0;
        }
        referenceEnd_ += gap;
    }
    if (Timed(block) && (!referenceMarked_ || referenceMoved_ || !aligned_ || alignWanted_)) {
        // Where this block's first frame lands in the ring, and when it was captured.
        referenceMarkFrame_ =
            referenceEnd_ - (converts ? referenceConverter_.DelayFrames() : int64_t{0});
        referenceMarkNs_ = block.timeNs;
        referenceMarked_ = true;
        if (referenceMoved_) {
            referenceMoved_ = false;
            alignWanted_ = true;
        }
    }
    for (int done = 0; done < block.frames;) {
        const int piece = std::min(block.frames - done, CaptureConverter::kStepFrames);
        for (int i = 0; i < piece; ++i) {
            int32_t sum = 0;
            const int16_t* frame = block.samples + static_cast<long>(done + i) * block.channels;
            for (int c = 0; c < block.channels; ++c) {
                sum += frame[c];
            }
            referenceMono_[static_cast<size_t>(i)] = static_cast<int16_t>(sum / block.channels);
        }
        if (converts) {
            referenceConverter_.ConvertOnce(
                referenceMono_.data(), piece,
                [this](const int16_t* out, int count) { PushReferenceLocked(out, count); });
        } else {
            PushReferenceLocked(referenceMono_.data(), piece);
        }
        done += piece;
    }
}

void CaptureEchoStage::PushReferenceLocked(const int16_t* mono, int frames) {
    const auto size = static_cast<int64_t>(ring_.size());
    for (int i = 0; i < frames; ++i) {
        ring_[static_cast<size_t>((referenceEnd_ + i) % size)] = mono[i];
    }
    referenceEnd_ += frames;
}

void CaptureEchoStage::Pump() {
    std::lock_guard<std::mutex> guard(lock_);
    if (armed_.load(std::memory_order_relaxed)) {
        PumpLocked(false);
    }
}

void CaptureEchoStage::Flush() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!armed_.load(std::memory_order_relaxed)) {
        return;
    }
    PumpLocked(true);
    const int frames = cleanup_.HeldFrames();
    if (frames <= 0) {
        return;
    }
    micBlock_.resize(static_cast<size_t>(frames) * static_cast<size_t>(cleanupChannels_));
    cleanup_.Flush(micBlock_.data(), nullptr);
    Block block;
    block.samples = micBlock_.data();
    block.frames = frames;
    block.channels = cleanupChannels_;
    block.rate = cleanupRate_;
    block.timeNs = RecordingTimeline::kNoTime;
    deliver_(owner_, block);
}

void CaptureEchoStage::AlignLocked(const Held& held) {
    // The reference frame captured when this microphone block's first frame was: both marks
    // are first frames of blocks with their capture times. Sources on one clock keep this
    // offset from here on; the canceller's delay finder takes up the timing reports' noise in
    // it.
    if (!Timed(held.block) || !referenceMarked_) {
        return;
    }
    const int64_t first = micFrame_ + std::max<int64_t>(held.block.skipped, 0);
    const double apart =
        static_cast<double>(held.block.timeNs - referenceMarkNs_) * cleanupRate_ / kNsPerSecond;
    const int64_t offset = referenceMarkFrame_ + std::llround(apart) - first;
    // Aligned anew (a stream moved or was opened again): the echo's delay is known only to
    // the timing reports' noise, a few milliseconds, so the canceller finds it and learns the
    // room afresh, as at a recording's start, rather than working on with a model that no
    // longer fits.
    startOver_ = startOver_ || (everAligned_ && offset != offset_);
    offset_ = offset;
    aligned_ = true;
    everAligned_ = true;
    alignWanted_ = false;
}

bool CaptureEchoStage::ReadyLocked(const Held& held, bool force) {
    if (held.block.moved) {
        alignWanted_ = true;
    }
    if (alignWanted_) {
        AlignLocked(held);
    }
    if (force || !Timed(held.block)) {
        return true;
    }
    const bool waitedEnough = newestNs_ - held.block.timeNs > kWaitMs * (kNsPerSecond / 1000);
    if (!aligned_) {
        return waitedEnough;
    }
    const int64_t first = micFrame_ + std::max<int64_t>(held.block.skipped, 0);
    return first + offset_ + held.block.frames <= referenceEnd_ || waitedEnough;
}

void CaptureEchoStage::CleanLocked(const Held& held) {
    const Block& block = held.block;
    const auto channels = static_cast<size_t>(block.channels);
    const auto frames = static_cast<size_t>(block.frames);
    micFrame_ += std::max<int64_t>(block.skipped, 0);
    micBlock_.resize(frames * channels);
    referenceBlock_.resize(frames * channels);
    for (size_t i = 0; i < frames * channels; ++i) {
        micBlock_[i] = held_[(held.at + i) % held_.size()];
    }
    // The reference frames of the same moments (silence where there are none, or none kept
    // any more), in the microphone's channels.
    const auto size = static_cast<int64_t>(ring_.size());
    for (size_t i = 0; i < frames; ++i) {
        const int64_t n = micFrame_ + offset_ + static_cast<int64_t>(i);
        const bool kept = aligned_ && n >= 0 && n < referenceEnd_ && n >= referenceEnd_ - size;
        const int16_t value = kept ? ring_[static_cast<size_t>(n % size)] : int16_t{0};
        std::fill_n(referenceBlock_.begin() + static_cast<long>(i * channels), channels, value);
    }
    micFrame_ += static_cast<int64_t>(frames);
    if (startOver_) {
        StartOverLocked();
    }
    cleanup_.Process(micBlock_.data(), nullptr, block.frames, referenceBlock_.data());
    Block cleaned = block;
    cleaned.samples = micBlock_.data();
    if (Timed(block)) {
        // The stage hands out one of its blocks late: what comes out now was captured that
        // much earlier.
        cleaned.timeNs = block.timeNs -
                         static_cast<int64_t>(cleanup_.HeldFrames()) * kNsPerSecond / cleanupRate_;
    }
    deliver_(owner_, cleaned);
}

void CaptureEchoStage::StartOverLocked() {
    startOver_ = false;
    // What the cleaning still holds of the stream before goes on first.
    const int frames = cleanup_.HeldFrames();
    std::vector<int16_t> held(static_cast<size_t>(frames) * static_cast<size_t>(cleanupChannels_));
    cleanup_.Flush(held.data(), nullptr);
    CallCleanupOptions options;
    options.echoCancel = true;
    if (!cleanup_.Prepare(options, cleanupRate_, cleanupChannels_, true, false)) {
        cleanup_.Release();
    }
    if (frames > 0) {
        Block block;
        block.samples = held.data();
        block.frames = frames;
        block.channels = cleanupChannels_;
        block.rate = cleanupRate_;
        block.timeNs = RecordingTimeline::kNoTime;
        deliver_(owner_, block);
    }
}

void CaptureEchoStage::PumpLocked(bool force) {
    while (queueCount_ > 0) {
        const Held held = queue_[queueHead_];
        if (!ReadyLocked(held, force)) {
            return;
        }
        queueHead_ = (queueHead_ + 1) % queue_.size();
        --queueCount_;
        CleanLocked(held);
    }
}

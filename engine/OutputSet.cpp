/*
 * Keeps the mix file and the optional side track files in step, so that they open, split, finish
 * and are discarded as one. Configure fixes the split and track choices the later calls branch on.
 * A path from FirstPath or OpenNextPart then goes through Open to both writers. Encode adds to the
 * frame count that SplitDue compares with the interval, and OpenNextPart clears that count for the
 * new part.
 */
#include "engine/OutputSet.h"

#include "engine/SplitFileName.h"

#include <cmath>

void OutputSet::Configure(const RecordParams& params, bool split, double splitSeconds) {
    params_ = params;
    splitActive_ = split && splitSeconds > 0.0;
    splitActiveSeconds_ = splitSeconds;
    tracksActive_ = params.tracks && params.source == RecordSource::Both;
}

std::wstring OutputSet::FirstPath() {
    const std::wstring path = NextFileName();
    SetCurrentPath(path);
    return path;
}

std::wstring OutputSet::NextFileName() {
    if (!splitActive_) {
        return params_.outputPath;
    }
    partNumber_ = splitCounter_;
    // The counter moves on when a name is handed out, not when its file opens, so a name whose
    // open failed is not tried again.
    return SplitFileName(params_.outputPath, splitCounter_++);
}

std::wstring OutputSet::PathOfPart(int number) const {
    return splitActive_ ? SplitFileName(params_.outputPath, number) : params_.outputPath;
}

namespace {
int64_t IntervalFrames(double seconds, int rate) {
    // Rounds up to whole frames. The small subtraction absorbs floating-point error: 1.5 s at
    // 44100 Hz is 66150, and a product a hair above that must not become 66151.
    return static_cast<int64_t>(std::ceil(seconds * rate - 1e-6));
}
} // namespace

int64_t OutputSet::PartFrames() const {
    const int rate = output_.SampleRate();
    const int64_t frame = output_.FrameSize();
    if (!splitActive_ || rate <= 0 || frame <= 0) {
        return 0;
    }
    const int64_t interval = IntervalFrames(splitActiveSeconds_, rate);
    // Rounds up to whole encoder frames: 1 s at 48000 Hz with 1024-sample frames gives 47 frames,
    // 48128 samples.
    return (interval + frame - 1) / frame * frame;
}

void OutputSet::SetCurrentPath(const std::wstring& path) {
    std::lock_guard<std::mutex> guard(pathLock_);
    currentPath_ = path;
}

std::wstring OutputSet::CurrentPath() const {
    std::lock_guard<std::mutex> guard(pathLock_);
    return currentPath_;
}

EncoderSettings OutputSet::CurrentEncoder() const {
    std::lock_guard<std::mutex> guard(pathLock_);
    return encoder_;
}

void OutputSet::RememberEncoder() {
    std::lock_guard<std::mutex> guard(pathLock_);
    encoder_ = output_.Settings();
}

StartResult OutputSet::Open(const std::wstring& path, std::wstring* failedPath) {
    if (output_.OpenOutput(path, params_) != StartResult::Ok) {
        if (failedPath != nullptr) {
            *failedPath = path;
        }
        return StartResult::OutputFailed;
    }
    if (tracksActive_ && tracks_.Open(path, params_) != StartResult::Ok) {
        if (failedPath != nullptr) {
            *failedPath = tracks_.FailedPath();
        }
        output_.Discard(); // a mix without its track files is not kept either
        return StartResult::OutputFailed;
    }
    return StartResult::Ok;
}

void OutputSet::Discard() {
    output_.Discard();
    if (tracksActive_) {
        tracks_.Discard();
    }
}

bool OutputSet::BuildTracks() {
    return !tracksActive_ || tracks_.Build(output_.SampleRate(), output_.ChannelLayout(),
                                           output_.SampleFormat(), output_.FrameSize());
}

bool OutputSet::Encode(AVFrame* mixed, int64_t mixedSamples, double& seconds) {
    bool written = true;
    seconds = 0.0;
    if (output_.IsOpen()) {
        written = output_.EncodeFrame(mixed);
        seconds = static_cast<double>(mixed->nb_samples) / output_.SampleRate();
        fileFrames_ += mixed->nb_samples;
        fileSeconds_ = static_cast<double>(fileFrames_) / output_.SampleRate();
    }
    if (tracksActive_) {
        // The track files follow the mix frame by frame, so they split where it does.
        written = tracks_.EncodeUpTo(mixedSamples) && written;
    }
    return written;
}

bool OutputSet::SplitDue() const {
    // With full encoder frames this first holds at PartFrames() samples, 48128 in the example
    // there.
    return splitActive_ && fileFrames_ >= IntervalFrames(splitActiveSeconds_, output_.SampleRate());
}

StartResult OutputSet::OpenNextPart(std::wstring& failedPath) {
    const std::wstring next = NextFileName();
    // The path and the counts change before the open, so they describe the new part even if it
    // cannot be created.
    SetCurrentPath(next);
    fileSeconds_ = 0.0;
    fileFrames_ = 0;
    return Open(next, &failedPath);
}

bool OutputSet::Finish() {
    bool written = output_.FinishFile();
    if (tracksActive_) {
        written = tracks_.Finish() && written;
    }
    return written;
}

int OutputSet::WriteError() const {
    // The mix's error wins; the tracks are asked only when it has none.
    if (output_.WriteError() != 0 || !tracksActive_) {
        return output_.WriteError();
    }
    return tracks_.WriteError();
}

void OutputSet::EndRecording() {
    fileSeconds_ = 0.0;
    fileFrames_ = 0;
    splitCounter_ = 0;
}

void OutputSet::PushSides(const AVFrame* microphone, const AVFrame* system) {
    tracks_.Push(microphone, system);
}

void OutputSet::EndSides() {
    tracks_.PushEnd();
}

#include "engine/OutputSet.h"

#include "engine/SplitFileName.h"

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
    return SplitFileName(params_.outputPath, splitCounter_++);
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
        fileSeconds_ = fileSeconds_.load() + seconds;
    }
    if (tracksActive_) {
        // The track files follow the mix frame by frame, so they split where it does.
        written = tracks_.EncodeUpTo(mixedSamples) && written;
    }
    return written;
}

bool OutputSet::SplitDue() const {
    return splitActive_ && fileSeconds_.load() >= splitActiveSeconds_;
}

StartResult OutputSet::OpenNextPart(std::wstring& failedPath) {
    const std::wstring next = NextFileName();
    SetCurrentPath(next);
    fileSeconds_ = 0.0;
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
    if (output_.WriteError() != 0 || !tracksActive_) {
        return output_.WriteError();
    }
    return tracks_.WriteError();
}

void OutputSet::EndRecording() {
    fileSeconds_ = 0.0;
    splitCounter_ = 0;
}

void OutputSet::PushSides(const AVFrame* microphone, const AVFrame* system) {
    tracks_.Push(microphone, system);
}

void OutputSet::EndSides() {
    tracks_.PushEnd();
}

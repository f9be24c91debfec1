/*
 * Writes one file per side next to the mix, with two like tracks that each run a filter graph into
 * an output file. After Open and Build, Push feeds spans in and EncodeUpTo draws converted frames
 * out until each side reaches the mix's count. Finish and Discard touch only the files, while
 * Build and Release handle graphs, frames and counts, so the count runs on across a change of
 * files.
 */
#include "engine/SideTracks.h"

namespace {
// Each side passes unchanged; the graph only converts to what the encoder takes.
constexpr const char* kTrackDescription = "[in0]anull[out]";
} // namespace

StartResult SideTracks::Open(const std::wstring& mixPath, const RecordParams& params) {
    failedPath_.clear();
    openError_ = 0;
    for (size_t i = 0; i < tracks_.size(); ++i) {
        // A fresh copy per side, so the second title does not also carry the first side's suffix.
        RecordParams trackParams = params;
        const auto title = trackParams.tags.find(L"TITLE");
        if (title != trackParams.tags.end()) {
            title->second += TrackTitleSuffix(SideOf(i));
        }
        const std::wstring path = TrackFileName(mixPath, SideOf(i));
        if (tracks_[i].file.OpenOutput(path, trackParams) != StartResult::Ok) {
            failedPath_ = path;
            openError_ = tracks_[i].file.WriteError();
            // No partial set: the track opened before this one goes as well.
            for (size_t j = 0; j < i; ++j) {
                tracks_[j].file.Discard();
            }
            return StartResult::OutputFailed;
        }
    }
    return StartResult::Ok;
}

bool SideTracks::Build(int sampleRate, const AVChannelLayout& layout, AVSampleFormat outFormat,
                       int frameSize) {
    for (Track& track : tracks_) {
        track.encoded = 0;
        track.frame.reset(av_frame_alloc());
        if (!track.frame ||
            !track.graph.Build(kTrackDescription, 1, sampleRate, layout, outFormat, frameSize)) {
            return false;
        }
    }
    return true;
}

bool SideTracks::Push(const AVFrame* microphone, const AVFrame* system) {
    // Both pushes run before the results are joined, so a failure on one side does not cost the
    // other its span.
    const bool a = tracks_[0].graph.PushCopy(0, microphone);
    const bool b = tracks_[1].graph.PushCopy(0, system);
    return a && b;
}

void SideTracks::PushEnd() {
    for (Track& track : tracks_) {
        track.graph.PushEnd();
    }
}

bool SideTracks::EncodeUpTo(int64_t samples) {
    bool written = true;
    for (Track& track : tracks_) {
        // Whole frames are taken, so a side may overshoot: with frames of 1152 and a target of
        // 2000 it stops at 2304.
        while (track.encoded < samples && track.graph.Pull(track.frame.get()) == 1) {
            track.encoded += track.frame->nb_samples;
            // Frames are drawn and counted even without an open file, which keeps the graph
            // drained.
            if (track.file.IsOpen()) {
                written = track.file.EncodeFrame(track.frame.get()) && written;
            }
            av_frame_unref(track.frame.get());
        }
    }
    return written;
}

bool SideTracks::Finish() {
    bool written = true;
    for (Track& track : tracks_) {
        // The call stands left of the && so that an earlier failure cannot skip finishing this
        // file.
        written = track.file.FinishFile() && written;
    }
    return written;
}

void SideTracks::Discard() {
    for (Track& track : tracks_) {
        track.file.Discard();
    }
}

int SideTracks::WriteError() const {
    for (const Track& track : tracks_) {
        if (track.file.WriteError() != 0) {
            return track.file.WriteError();
        }
    }
    return 0;
}

void SideTracks::Release() {
    for (Track& track : tracks_) {
        track.graph.Release();
        track.frame.reset();
        track.encoded = 0;
    }
}

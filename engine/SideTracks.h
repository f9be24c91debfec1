#pragma once
// The track files of a recording of both sources: beside the mix, one file per side holding
// exactly what that side put into the mix (after its gain), in the mix's format, rate,
// channels, bitrate and tags (the title with " (mic)" / " (system)" appended). Each side's
// spans pass through a graph of their own that gives the encoder's sample format and frame
// size, as the mixer does for the mix, and are encoded frame by frame in step with the mix,
// so each track file starts, pauses, splits and ends where the mix does.
//
// The files are OutputFiles: written as safely as the mix (flushed packets, fragmented M4A
// rewritten at the end, WAV sizes kept current). Thread: one thread at a time (the controlling
// thread at start, then the worker).
#include "engine/AudioFilterGraph.h"
#include "engine/OutputFile.h"
#include "engine/TrackFileName.h"

#include <array>
#include <cstdint>
#include <string>

class SideTracks {
public:
    SideTracks() = default;
    SideTracks(const SideTracks&) = delete;
    SideTracks& operator=(const SideTracks&) = delete;

    // Creates both track files of the mix at `mixPath` with the encoder and tags of `params`.
    // Ok, or OutputFailed with neither file left behind (FailedPath() and WriteError() tell
    // which and why).
    StartResult Open(const std::wstring& mixPath, const RecordParams& params);
    bool IsOpen() const { return tracks_[0].file.IsOpen(); }
    // Builds each side's graph to the encoder's format, rate, layout and frame size (once per
    // recording, after the first Open).
    bool Build(int sampleRate, const AVChannelLayout& layout, AVSampleFormat outFormat,
               int frameSize);
    // Hands one span of each side (signed 16-bit at the encoder's rate and layout) to its
    // graph; the frames stay the caller's, unchanged.
    bool Push(const AVFrame* microphone, const AVFrame* system);
    // Ends both graphs' input, so they give out what they still hold.
    void PushEnd();
    // Encodes each side's frames into its file until it holds `samples` samples counted from
    // the start of the recording (the mix's count), or its graph has no more. False when a
    // write failed.
    bool EncodeUpTo(int64_t samples);
    // Finishes both files (as OutputFile::FinishFile); false when a write failed, now or before.
    bool Finish();
    // Closes and deletes both files (a start that did not go through).
    void Discard();
    // The first file error of either file while recording (0: none).
    int WriteError() const;
    // The track file that could not be created by the last Open, and FFmpeg's error code of
    // the operation that failed (0 when none was involved).
    const std::wstring& FailedPath() const { return failedPath_; }
    int OpenError() const { return openError_; }
    // Frees the graphs and frames (the end of a recording).
    void Release();

private:
    // Track 0 is the microphone's, track 1 the system sound's.
    struct Track {
        OutputFile file;
        AudioFilterGraph graph;
        FramePtr frame;
        int64_t encoded = 0; // samples taken from the graph since the recording started
    };

    static TrackSide SideOf(size_t track) {
        return track == 0 ? TrackSide::Microphone : TrackSide::System;
    }

    std::array<Track, 2> tracks_;
    std::wstring failedPath_;
    int openError_ = 0;
};

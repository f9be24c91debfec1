#pragma once
// The files of one recording: the output file (the mix) and, when the recording keeps them
// (both sources recorded, side tracks asked for), its side track files (SideTracks), opened,
// split into numbered parts, finished or discarded together. It names the parts (SplitFileName:
// the numbering goes on across failed starts and begins again with each recording), counts the
// seconds written into the current part, tells when the part has reached the split interval,
// and keeps the first write error of any of its files. It takes each side's spans for the
// track files from the mixer (ISideSpans). No capture, no mixing, no thread of its own.
//
// Threads: Configure, Open, Discard, BuildTracks, RememberEncoder, EndRecording and
// ReleaseTracks on the controlling thread while the worker does not run, or on whichever
// thread ends the recording; Encode, SplitDue, OpenNextPart, PushSides and EndSides on the
// worker; Finish on whichever thread ends a part (the worker at a split, the thread ending the
// recording). CurrentPath, CurrentEncoder and FileSeconds on any thread.
#include "engine/ISideSpans.h"
#include "engine/OutputFile.h"
#include "engine/RecordTypes.h"
#include "engine/SideTracks.h"

#include <atomic>
#include <mutex>
#include <string>

class OutputSet : public ISideSpans {
public:
    OutputSet() = default;
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // The recording's parameters (path, format, tags, side tracks) and its split: every
    // `splitSeconds` of audio when `split` is set and the interval is above zero.
    void Configure(const RecordParams& params, bool split, double splitSeconds);
    // The first part's path: the path asked for, or its next numbered part when splitting. It
    // becomes the current path.
    std::wstring FirstPath();
    // Opens the file at `path` with, when the recording keeps them, its track files: Ok, or
    // OutputFailed with none of them left behind and `failedPath` (when given) set to the file
    // that could not be created.
    StartResult Open(const std::wstring& path, std::wstring* failedPath = nullptr);
    // Closes and deletes the current file and its track files.
    void Discard();
    // Builds the track files' graphs to the file's format (once per recording, after the
    // first Open); true when the recording keeps no track files.
    bool BuildTracks();
    // The file's encoder facts become what CurrentEncoder tells.
    void RememberEncoder();
    // The files of the running recording are open.
    bool IsOpen() const { return output_.IsOpen(); }
    bool TracksActive() const { return tracksActive_; }

    // The format of the files (valid while they are open).
    int SampleRate() const { return output_.SampleRate(); }
    int FrameSize() const { return output_.FrameSize(); }
    AVSampleFormat SampleFormat() const { return output_.SampleFormat(); }
    const AVChannelLayout& ChannelLayout() const { return output_.ChannelLayout(); }

    // Encodes one mixed frame into the file and, when kept, each side's frames up to
    // `mixedSamples` into its track file; `seconds`: the audio added to the file. False when a
    // write failed.
    bool Encode(AVFrame* mixed, int64_t mixedSamples, double& seconds);
    // The current part has reached the split interval.
    bool SplitDue() const;
    // Frames of every part but the last when the recording is split (0 otherwise): a part
    // ends with the first whole encoder frame that reaches the interval. Valid once open.
    int64_t PartFrames() const;
    // The number of the current part (its name's counter; 0 when not splitting), and the path
    // of the part numbered `number`. In turn.
    int PartNumber() const { return partNumber_; }
    std::wstring PathOfPart(int number) const;
    // Opens the next numbered part (after Finish): Ok, or OutputFailed with `failedPath` set to
    // the file that could not be created.
    StartResult OpenNextPart(std::wstring& failedPath);
    // Finishes the current file and its track files; false when a write failed (while
    // recording or while finishing them).
    bool Finish();
    // The first write error of the file and its track files (0: none).
    int WriteError() const;
    // After a failed start: FFmpeg's error code of the file operation that failed (0 when none
    // was involved).
    int StartError() const {
        return output_.WriteError() != 0 ? output_.WriteError() : tracks_.OpenError();
    }
    // The end of the recording: its part count and seconds start again.
    void EndRecording();
    // Frees the track files' graphs.
    void ReleaseTracks() { tracks_.Release(); }

    // Any thread.
    std::wstring CurrentPath() const;
    EncoderSettings CurrentEncoder() const;
    // Seconds of audio encoded into the current part.
    double FileSeconds() const { return fileSeconds_.load(); }

    // ISideSpans: each side's spans to its track file (worker).
    void PushSides(const AVFrame* microphone, const AVFrame* system) override;
    void EndSides() override;

private:
    std::wstring NextFileName();
    void SetCurrentPath(const std::wstring& path);

    // Thread contracts. "Before the worker" is the controlling thread while no worker runs;
    // "in turn" is the controlling thread at the start, then the worker, then whichever
    // thread ends the recording, never two at once.
    RecordParams params_;           // before the worker (Configure), then read only
    bool splitActive_ = false;      // before the worker (Configure), then read only
    double splitActiveSeconds_ = 0; // before the worker (Configure), then read only
    bool tracksActive_ = false;     // before the worker (Configure), then read only
    // In turn: the next part's number; it goes on across failed starts and restarts at
    // EndRecording.
    int splitCounter_ = 0;
    int partNumber_ = 0; // in turn: the counter the current part was named with
    // In turn: frames encoded into the current part (the split is decided on whole frames, so
    // that where a part ends is known from its start).
    int64_t fileFrames_ = 0;
    std::atomic<double> fileSeconds_{0.0}; // any thread (atomic); written in turn
    OutputFile output_;                    // in turn
    SideTracks tracks_;                    // in turn
    mutable std::mutex pathLock_;          // any thread
    std::wstring currentPath_;             // any thread, under pathLock_
    EncoderSettings encoder_;              // any thread, under pathLock_
};

#pragma once
// What the recording flow asks of the recording engine and the player, and no more. The real
// one (EngineRecorder) drives the process's engine; flow tests give a fake. Reports (a file
// finished, the recording ended, a full disk, a failed write, the end of a playback) reach the
// controller's report handlers queued on the UI thread. UI thread only.
#include "engine/MarkPlace.h"
#include "engine/RecordTypes.h"
#include "engine/RecordingPlan.h"

#include <QString>
#include <optional>
#include <string>

struct DiscoveredDevices;

class IRecorder {
public:
    virtual ~IRecorder() = default;

    // Takes the whole plan of the recording, opens its first output file and finds its
    // devices. Nothing of an earlier plan is kept.
    virtual StartResult Start(const RecordingPlan& plan) = 0;
    // Starts the capture streams and the worker; false when they could not start.
    virtual bool StartCapture() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Marks the moment the running recording has reached, named `nameUtf8` (written into its
    // file when that is finished); where it falls, nothing when no recording runs.
    virtual std::optional<MarkPlace> Mark(const std::string& nameUtf8) = 0;
    // Ends the recording; its last reports are queued before this returns.
    virtual void Stop() = 0;
    // Ends the running recording by itself after `seconds` of encoded audio.
    virtual void ArmAutoStop(double seconds) = 0;
    // Seconds of audio recorded so far (paused time not counted).
    virtual double TotalSeconds() const = 0;
    // Why the output file of the last failed Start could not be opened (an errno value, 0 when
    // not known).
    virtual int StartOutputError() const = 0;
    // The devices the last start looked for, for the start failure log; null when not known.
    virtual const DiscoveredDevices* Devices() const = 0;

    // Plays `path` from `startMs` into it; the number its end is reported with, nothing when
    // it could not play.
    virtual std::optional<int> Play(const QString& path, long long startMs) = 0;
    virtual void StopPlayback() = 0;
    // The playback goes on from `milliseconds` into the file.
    virtual void SeekPlayback(long long milliseconds) = 0;
    // Holds the playback where it is, or lets it go on.
    virtual void SetPlaybackPaused(bool paused) = 0;
    // Where the playback stands in its file.
    virtual long long PlaybackPositionMs() const = 0;
};

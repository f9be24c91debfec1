#pragma once
// The real capture devices of a recording on a PulseAudio or PipeWire (pipewire-pulse) sound
// server, all through libpulse on the program's one session with the server (SoundServer),
// whose connection and model everything shares: the microphone is a record stream on the
// chosen source, found by its name (the server's default source when none is chosen or the
// chosen one is gone); the system sound is a record stream on the monitor of the default
// sink, which follows the default sink, or, when applications are chosen, the sound of those
// applications alone (PulseAppCapture). The process environment is never touched. Every
// captured buffer goes to OnCapture of the recording's CaptureContext, in its lane.
//
// A stream whose device or server goes away in the middle of a recording is replaced by
// silence at its own pace (CaptureStandIn), so the other source is still recorded, the clock
// keeps going and Stop finishes the file with everything captured; every couple of seconds
// the stream is opened again (on the session's new connection when the server itself went
// away and came back), the echo canceller's reference stream too. A stream opened again is
// new to its lane, as one moved to another source: placed by its own capture times, its
// steering started afresh.
//
// Threads: Record serialises every operation (see ICaptureDevices). The callbacks run on the
// connection's loop thread and the stand-in's thread; none of them allocates or waits on
// anything but a FIFO's lock.
#include "engine/CaptureStandIn.h"
#include "engine/DeviceDiscovery.h"
#include "engine/ICaptureDevices.h"
#include "engine/PulseAppCapture.h"
#include "engine/PulseCaptureStream.h"
#include "engine/PulseMonitorCapture.h"
#include "engine/PulseSourceMuteWatch.h"
#include "engine/SoundServer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class PulseCaptureDevices : public ICaptureDevices {
public:
    // Length of a captured buffer, for every stream. Recording does not need a short delay
    // from the device; longer buffers mean fewer wake-ups of every capture thread. The level
    // meters show the peak of the latest buffer, so this also bounds how often they can
    // move (25 times a second).
    static constexpr int kBufferMs = 40;
    // Frames of one captured buffer at `sampleRate` Hz.
    static unsigned long FramesPerBuffer(int sampleRate);
    // A microphone is read with at most this many channels (the mixer's output has one or
    // two); the server mixes a source with more down.
    static constexpr int kMaxMicrophoneChannels = 2;
    // How long the sound server may take to answer each question.
    static constexpr int kServerTimeoutMs = 3000;

    PulseCaptureDevices();
    ~PulseCaptureDevices() override;
    PulseCaptureDevices(const PulseCaptureDevices&) = delete;
    PulseCaptureDevices& operator=(const PulseCaptureDevices&) = delete;

    // The microphone is the source the request names, by its name (kept across re-plugging,
    // where the server's index changes), or the server's default source when it names none or
    // one the server does not have.
    FoundDevices Discover(const CaptureRequest& request) override;
    // With chosen applications, or the microphone recorded alone, the echo reference is a
    // stream of its own on the default sink's monitor (following the default sink).
    bool ReadsReference() const override { return true; }
    // With applications in the request (their `application.process.binary`), the system sound
    // is their sound alone; otherwise everything the default sink plays.
    bool Open(const CaptureRequest& request, CaptureContext& context) override;
    // The microphone's stream and the default sink's monitor (not the chosen applications',
    // which come and go with their programs) run ahead of the recording.
    bool Warm(const CaptureRequest& request) override;
    void Cool() override;
    CaptureLevels TakeLevelsAhead() override;
    void Start() override;
    void Stop() override;
    void Close() override;

    // What the last Discover found (the sound server's part of it).
    const DiscoveredDevices& Devices() const { return devices_; }
    // Whether the open stream of the microphone (the system sound) was lost, and is being
    // stood in for.
    bool IsMicrophoneLost() const { return micOpen_ && MicrophoneLost(); }
    bool IsSystemLost() const { return systemOpen_ && SystemLost(); }
    // The sound server reports the source the microphone is read from as muted (any thread).
    bool IsMicrophoneMuted() const { return microphoneMute_.Muted(); }
    // The sound server's source the system sound is read from now (empty when none, or when
    // applications are recorded).
    std::string SystemSourceName() { return system_.SourceName(); }
    // Test seam (see PulseAppCapture::SetBeforeAttach); before Open.
    void SetBeforeAttach(std::function<void(uint32_t)> hook) {
        apps_.SetBeforeAttach(std::move(hook));
    }
    // While applications are recorded: the sink inputs whose sound is recorded now.
    std::vector<uint32_t> RecordedApplicationStreams() const { return apps_.RecordedInputs(); }
    // The format the microphone's (the system sound's) stream was opened with; 0 when it is
    // not recorded.
    int MicrophoneChannels() const { return micOpen_ ? micChannels_ : 0; }
    int MicrophoneRate() const { return micOpen_ ? micRate_ : 0; }
    int SystemChannels() const { return systemOpen_ ? systemChannels_ : 0; }
    int SystemRate() const { return systemOpen_ ? systemRate_ : 0; }

private:
    static void DeliverMicrophone(void* user, const int16_t* samples, unsigned long frames,
                                  int64_t captureTimeNs);
    static void DeliverSystem(void* user, const int16_t* samples, unsigned long frames,
                              int64_t captureTimeNs);
    static void MicrophoneSkipped(void* user, int64_t frames);
    static void MicrophoneMoved(void* user);
    static void SystemMoved(void* user);
    static void SystemSkipped(void* user, int64_t frames);
    static void DeliverReference(void* user, const int16_t* samples, unsigned long frames,
                                 int64_t captureTimeNs);
    static void ReferenceSkipped(void* user, int64_t frames);
    static void ReferenceMoved(void* user);
    // Opens the reference stream on `monitor` and prepares the reference lane; false (with
    // nothing open) when it cannot.
    bool OpenReference(const PulseSourceInfo& monitor, CaptureContext& context);
    // Opens the system sound's stream(s) in the lane's format: the monitor of `monitor`, or
    // the chosen applications' streams.
    bool OpenSystem(const PulseSourceInfo& monitor);
    bool MicrophoneLost() const;
    bool SystemLost() const;
    bool ReferenceLost() const;
    // Opens the microphone's stream on `source` (corked); false on failure.
    bool OpenMicrophone(const PulseSourceInfo& source);
    // Closes the microphone's stream (its mute watch first).
    void DropMicrophone();
    // Finds the devices for `microphoneSource` in the session's model into devices_; connects
    // the session first when needed.
    FoundDevices FindDevices(const std::string& microphoneSource);
    // The streams opened ahead still read the devices just found for the same request, and
    // none of them was lost.
    bool WarmStreamsFit(const CaptureRequest& request);
    void CloseStreams();
    // On the stand-in's thread, with capture running: open and start a lost stream again in
    // the format it had (the echo reference on the default sink's monitor as it is now); its
    // lane takes it as a stream moved to another source. True when it runs.
    bool ReconnectMicrophone();
    bool ReconnectSystem();
    bool ReconnectReference();
    // A live connection for a stream opened again (the session connects again by itself
    // after the server went away).
    bool EnsureConnection();
    PulseContext& Server() { return server_->Context(); }

    mutable std::mutex sourceLock_;
    std::string microphoneSource_;        // of the recording discovered last; under sourceLock_
    std::vector<std::string> activeApps_; // of the open recording
    DiscoveredDevices devices_;
    CaptureContext* context_ = nullptr;
    std::shared_ptr<SoundServer> server_; // from Discover to Close
    // Declared after the session: they go first.
    std::unique_ptr<PulseCaptureStream> microphone_;
    PulseSourceMuteWatch microphoneMute_; // of microphone_'s source; goes before it
    PulseMonitorCapture system_;
    PulseAppCapture apps_;
    // The whole system sound for the echo canceller alone. It is not stood in for: when its
    // server goes away the recording goes on without it (the worker waits for it no longer
    // than for any source that keeps time), and it is opened again with the other streams
    // once the server is back.
    PulseMonitorCapture reference_;
    int referenceChannels_ = 0;
    int referenceRate_ = 0;
    // Streams run ahead of a recording (Warm), for warmRequest_; no context takes their sound.
    bool warm_ = false;
    CaptureRequest warmRequest_;
    // Asked during a recording: its streams run on for this request when it closes them.
    std::optional<CaptureRequest> warmAfter_;
    bool micOpen_ = false;    // the recording reads the microphone
    bool systemOpen_ = false; // the recording reads the system sound
    int micChannels_ = 0;
    int micRate_ = 0;
    int systemChannels_ = 0;
    int systemRate_ = 0;
    std::atomic<bool> microphoneGone_{false}; // closed after its loss, not yet reopened
    std::atomic<bool> systemGone_{false};
    std::atomic<bool> referenceGone_{false};
    // Declared last: its thread ends before the streams and the context go.
    CaptureStandIn standIn_;
};

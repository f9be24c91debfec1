#pragma once
// The recording flow's recorder on the real engine and player: the engine link (capture
// devices, player, report bridge) and the shell's engine. While it lives the engine records
// from the link's devices and reports to its bridge; when it goes, a recording still running is
// finished and the engine forgets both. Besides the flow's recorder it is the window's one way
// to the engine: the sliders' gains, the level bars and the silence watch's readings. UI thread
// only.
#include "app/EngineLink.h"
#include "app/IRecorder.h"
#include "engine/CaptureContext.h"

#include <cstdint>
#include <functional>
#include <utility>

class Record;

class EngineRecorder : public IRecorder {
public:
    explicit EngineRecorder(Record& engine);

    StartResult Start(const RecordingPlan& plan) override;
    bool StartCapture() override;
    void Pause() override;
    void Resume() override;
    void Stop() override;
    std::optional<MarkPlace> Mark(const std::string& nameUtf8) override;
    void ArmAutoStop(double seconds) override;
    double TotalSeconds() const override;
    int StartOutputError() const override;
    const DiscoveredDevices* Devices() const override;
    std::optional<int> Play(const QString& path, long long startMs) override;
    void StopPlayback() override;
    void SeekPlayback(long long milliseconds) override;
    void SetPlaybackPaused(bool paused) override;
    long long PlaybackPositionMs() const override;

    // Where the engine's and the player's reports come from.
    RecordBridge& Bridge() { return link_.Bridge(); }

    // The gains of the volume sliders' positions, taken at once, also by a running recording.
    void SetMicGain(int sliderPosition);
    void SetSystemGain(int sliderPosition);
    // Reads the latest peaks of the microphone and of the system sound. It reads the engine
    // itself, so it stays valid after the recorder goes (the level bars may outlive it).
    std::function<std::pair<int32_t, int32_t>()> PeakReader() const;
    // The loudest sample of `lane` since the last call, for the silence watch.
    int32_t TakeLoudest(CaptureLane lane);
    // Whether the server mutes the microphone the recording reads.
    bool MicrophoneMuted() const;
    // The source of the recording that runs.
    RecordSource ActiveSource() const;
    // The engine behind the recorder, for tests that look at its time and its lanes.
    Record& Engine() { return engine_; }

private:
    Record& engine_;
    EngineLink link_;
};

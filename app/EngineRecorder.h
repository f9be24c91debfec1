#pragma once
// The recording flow's recorder on the real engine and player: the engine link (capture
// devices, player, report bridge) and the process's engine. While it lives the engine records
// from the link's devices and reports to its bridge; when it goes, a recording still running is
// finished and the engine forgets both. UI thread only.
#include "app/EngineLink.h"
#include "app/IRecorder.h"

class Record;

class EngineRecorder : public IRecorder {
public:
    explicit EngineRecorder(Record& engine);

    StartResult Start(const RecordingPlan& plan) override;
    bool StartCapture() override;
    void Pause() override;
    void Resume() override;
    void Stop() override;
    void ArmAutoStop(double seconds) override;
    double TotalSeconds() const override;
    int StartOutputError() const override;
    const DiscoveredDevices* Devices() const override;
    std::optional<int> Play(const QString& path) override;
    void StopPlayback() override;

    // Where the engine's and the player's reports come from.
    RecordBridge& Bridge() { return link_.Bridge(); }
    EngineLink& Link() { return link_; }
    Record& Engine() { return engine_; }

private:
    Record& engine_;
    EngineLink link_;
};

#include "app/EngineRecorder.h"

#include "engine/Record.h"

EngineRecorder::EngineRecorder(Record& engine) : engine_(engine), link_(engine) {}

StartResult EngineRecorder::Start(const RecordingPlan& plan) {
    // The engine still takes a recording's parts one by one; they are handed over here alone,
    // all of them at every start, so none of an earlier recording stays.
    engine_.SetParams(plan.params);
    engine_.SetSplit(plan.split);
    engine_.SetSplitMinutes(plan.splitMinutes);
    link_.CaptureDevices().SetMicrophoneSource(plan.microphoneSource);
    link_.CaptureDevices().SetCaptureApps(plan.captureApps);
    return engine_.Start();
}

bool EngineRecorder::StartCapture() {
    return engine_.StartCapture();
}

void EngineRecorder::Pause() {
    engine_.Pause();
}

void EngineRecorder::Resume() {
    engine_.Resume();
}

void EngineRecorder::Stop() {
    engine_.Stop();
}

void EngineRecorder::ArmAutoStop(double seconds) {
    engine_.ArmAutoStop(seconds);
}

double EngineRecorder::TotalSeconds() const {
    return engine_.TotalSeconds();
}

int EngineRecorder::StartOutputError() const {
    return engine_.StartOutputError();
}

const DiscoveredDevices* EngineRecorder::Devices() const {
    return &link_.Devices().Devices();
}

std::optional<int> EngineRecorder::Play(const QString& path) {
    MusicPlay& player = link_.Player();
    const int generation = link_.Bridge().BeginPlayback();
    if (!player.Open(path.toStdWString()) || !player.Play()) {
        player.Stop();
        return std::nullopt;
    }
    return generation;
}

void EngineRecorder::StopPlayback() {
    link_.Player().Stop();
}

/*
 * Forwards the recording flow's calls to the engine and its playback calls to the link's player,
 * handing results back unchanged. Play is the exception: it runs the player through several steps
 * and cleans up when one fails. Constructing the link attaches the engine to its devices and
 * bridge before any call can be forwarded.
 */
#include "app/EngineRecorder.h"

#include "engine/Record.h"

EngineRecorder::EngineRecorder(Record& engine) : engine_(engine), link_(engine) {}

StartResult EngineRecorder::Start(const RecordingPlan& plan) {
    return engine_.Start(plan);
}

bool EngineRecorder::StartCapture() {
    return engine_.StartCapture();
}

void EngineRecorder::Pause() {
    engine_.Pause();
}

std::optional<MarkPlace> EngineRecorder::Mark(const std::string& nameUtf8) {
    return engine_.Mark(nameUtf8);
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
    // Never null, being the address of what the link's devices return by reference.
    return &link_.Devices().Devices();
}

std::optional<int> EngineRecorder::Play(const QString& path, long long startMs) {
    MusicPlay& player = link_.Player();
    // Begun before the player is touched, so whatever the player reports from here on comes after
    // the bridge has started the new playback.
    const int generation = link_.Bridge().BeginPlayback();
    if (!player.Open(path.toStdWString())) {
        // A failed open or start stops the player and returns no generation, which the caller can
        // tell from any number.
        player.Stop();
        return std::nullopt;
    }
    // The seek sits between opening and playing, so a startMs of 1500 is in place before sound
    // starts; zero or a negative value skips it.
    if (startMs > 0) {
        player.Seek(startMs);
    }
    if (!player.Play()) {
        player.Stop();
        return std::nullopt;
    }
    return generation;
}

void EngineRecorder::StopPlayback() {
    link_.Player().Stop();
}

void EngineRecorder::SeekPlayback(long long milliseconds) {
    link_.Player().Seek(milliseconds);
}

void EngineRecorder::SetPlaybackPaused(bool paused) {
    link_.Player().SetPaused(paused);
}

long long EngineRecorder::PlaybackPositionMs() const {
    return link_.Player().PositionMs();
}

void EngineRecorder::SetMicGain(int sliderPosition) {
    engine_.SetMicGain(sliderPosition);
}

void EngineRecorder::SetSystemGain(int sliderPosition) {
    engine_.SetSystemGain(sliderPosition);
}

std::function<std::pair<int32_t, int32_t>()> EngineRecorder::PeakReader() const {
    // Captures the engine and not this object, so the engine must outlive the returned function.
    return [&engine = engine_] { return std::pair{engine.MicPeak(), engine.SystemPeak()}; };
}

int32_t EngineRecorder::TakeLoudest(CaptureLane lane) {
    return engine_.TakeLoudest(lane);
}

bool EngineRecorder::MicrophoneMuted() const {
    return link_.Devices().IsMicrophoneMuted();
}

RecordSource EngineRecorder::ActiveSource() const {
    return engine_.ActiveSource();
}

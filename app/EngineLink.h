#pragma once
// The main window's links to the recording engine and the player: the real capture devices
// handed to the engine, the player, and the bridge through which both report to the window.
// While it lives the engine records from these devices and reports to the bridge; when it goes,
// a recording still running is stopped (its file finished) and the engine forgets both.
#include "app/RecordBridge.h"
#include "engine/MusicPlay.h"
#include "engine/PulseCaptureDevices.h"

class Record;

class EngineLink {
public:
    explicit EngineLink(Record& engine);
    ~EngineLink();
    EngineLink(const EngineLink&) = delete;
    EngineLink& operator=(const EngineLink&) = delete;

    Record& Engine() { return engine_; }
    RecordBridge& Bridge() { return bridge_; }
    MusicPlay& Player() { return player_; }
    const MusicPlay& Player() const { return player_; }
    const PulseCaptureDevices& Devices() const { return devices_; }
    PulseCaptureDevices& CaptureDevices() { return devices_; }

private:
    Record& engine_;
    // Declared before what reports to it, so it outlives them.
    RecordBridge bridge_;
    PulseCaptureDevices devices_;
    MusicPlay player_;
};

/*
 * Attaches engine and player to one shared bridge, and on destruction stops each before detaching
 * it, so reports made while stopping still have a listener.
 */
#include "app/EngineLink.h"

#include "engine/Record.h"

EngineLink::EngineLink(Record& engine) : engine_(engine) {
    engine_.SetCaptureDevices(&devices_);
    engine_.SetListener(&bridge_);
    player_.SetListener(&bridge_);
}

EngineLink::~EngineLink() {
    engine_.Stop(); // finishes a recording still running; does nothing otherwise
    engine_.SetListener(nullptr);
    engine_.SetCaptureDevices(nullptr);
    player_.Stop();
    player_.SetListener(nullptr);
}

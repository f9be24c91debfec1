/*
 * Turns a snapshot of the sound server's sources into the dialog's choices, in the order
 * PulseSourceList::Take gives them.
 */
#include "engine/InputDeviceList.h"

#include "engine/DeviceDiscovery.h"
#include "engine/PulseSourceList.h"

std::vector<InputDeviceChoice> ListInputDevices() {
    std::vector<InputDeviceChoice> choices;
    for (const PulseSourceInfo& source : PulseSourceList::Take(DeviceDiscovery::kServerTimeoutMs)) {
        choices.push_back(InputDeviceChoice{source.description, source.name});
    }
    return choices;
}

#pragma once
// The microphones the settings dialog offers, a snapshot taken when it asks. Where a sound
// server answers: its sources as the desktop's sound settings show them (by description,
// monitors of sinks left out, the default source first), recorded by their name. Otherwise the
// default host API's devices with at least one input channel, as PortAudio names them (in the
// system's narrow character set). Thread: any; it initialises PortAudio for the look-up itself.
#include <string>
#include <vector>

struct InputDeviceChoice {
    std::string name; // what the list shows
    int deviceIndex =
        -1; // PortAudio's global device index (the server's input device for a source)
    std::string sourceName; // the sound server's source name; empty for a PortAudio device
};

struct InputDeviceChoices {
    std::vector<InputDeviceChoice> devices;
    int defaultInput = -1;      // the host API's default input device (global index), -1 for none
    bool serverSources = false; // the devices are the sound server's sources (names in UTF-8)
};

// An empty list when neither a sound server nor PortAudio's default host API can be had.
InputDeviceChoices ListInputDevices();

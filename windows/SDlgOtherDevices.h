#pragma once
// The input devices the settings dialog offers: a snapshot of the default host API's devices
// with at least one input channel, taken through PortAudio when the dialog opens.
#include <QString>
#include <vector>

struct InputDevice {
    QString name;
    int deviceIndex = -1; // PortAudio's global device index
};

struct InputDeviceSnapshot {
    std::vector<InputDevice> devices;
    int defaultInput = -1; // the host API's default input device (global index), -1 for none
};

class SDlgOtherDevices {
public:
    // Initialises the audio library for the look-up and terminates it afterwards. An empty
    // snapshot when the library or its default host API cannot be had.
    static InputDeviceSnapshot Take();
};

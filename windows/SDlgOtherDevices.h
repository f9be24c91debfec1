#pragma once
// The input devices the settings dialog offers, a snapshot taken when the dialog opens.
// Where a sound server answers: its sources as the desktop's sound settings show them (by
// description, monitors of sinks left out, the default source first), each read through the
// PortAudio device that reaches the sound server. Otherwise: the default host API's devices
// with at least one input channel, as PortAudio names them.
#include <QString>
#include <vector>

struct InputDevice {
    QString name;         // what the list shows
    int deviceIndex = -1; // PortAudio's global device index
    QString sourceName;   // the sound server's source name; empty for a PortAudio device
};

struct InputDeviceSnapshot {
    std::vector<InputDevice> devices;
    int defaultInput = -1;      // the host API's default input device (global index), -1 for none
    bool serverSources = false; // the devices are the sound server's sources
};

class SDlgOtherDevices {
public:
    // Initialises the audio library for the look-up and terminates it afterwards. An empty
    // snapshot when neither a sound server nor the library's default host API can be had.
    static InputDeviceSnapshot Take();
};

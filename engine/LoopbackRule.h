#pragma once
// The rule that picks the loopback input of the default output device from an audio
// library's device list, where the library names such inputs after their output device
// with "loopback" in the name (as PortAudio's WASAPI host API does on Windows).
#include <string>
#include <vector>

struct LoopbackCandidate {
    int device = -1;  // the library's device index
    std::string name; // UTF-8, as the library reports it
    int maxInputChannels = 0;
};

// Returns the last device, in list order, that has input channels, whose name contains
// "loopback" (lower case exactly) and whose name begins with the same two bytes as
// `outputName` (both taken in the locale's narrow character set, so that a name in a
// double-byte set compares its first character). `outputName` is empty when there is no
// output device. When nothing matches, `currentDevice` is returned unchanged.
int FindLoopbackDevice(const std::string& outputName,
                       const std::vector<LoopbackCandidate>& candidates, int currentDevice);

#pragma once
// Everything that decides one recording, as one value: built by the recording flow from the
// window's choices, a task or a call, and handed whole to the engine's start. Nothing of it
// stays set on the engine between recordings. Qt-free.
#include "engine/RecordTypes.h"

#include <string>
#include <vector>

struct RecordingPlan {
    // Source, output path, format parameters, tags, side tracks, stereo split and the call's
    // sound clean-up.
    RecordParams params;
    // Whether the output is split into numbered parts, and every how many minutes (a real
    // number; not greater than zero means no splitting).
    bool split = false;
    double splitMinutes = 5.0;
    // The server's source recorded as the microphone; empty: the default source.
    std::string microphoneSource;
    // The programs (binary names) whose sound alone is the system sound; empty: everything
    // the default output plays.
    std::vector<std::string> captureApps;
};

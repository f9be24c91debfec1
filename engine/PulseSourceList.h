#pragma once
// The sound server's sources a user records from, as the desktop's own sound settings show
// them: every source that is not the monitor of a sink, by its description, the server's
// default source first. The default source stays listed even when it is a monitor, since
// that is what the microphone devices of the sound server really read.
// Thread: any; each call reads the program's sound server session (SoundServer).
#include "engine/PulseContext.h"

#include <string>
#include <vector>

class PulseSourceList {
public:
    // Empty when no sound server answers within `timeoutMs` for each question.
    static std::vector<PulseSourceInfo> Take(int timeoutMs);
    // The entry of `sources` named `name`, or nullptr.
    static const PulseSourceInfo* Find(const std::vector<PulseSourceInfo>& sources,
                                       const std::string& name);
};

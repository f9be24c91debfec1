#include "engine/LoopbackRule.h"

#include "common/TextHelpers.h"

namespace {

std::string FirstTwoNarrowBytes(const std::string& utf8Name) {
    return Utf8ToOem(utf8Name).substr(0, 2);
}

} // namespace

int FindLoopbackDevice(const std::string& outputName,
                       const std::vector<LoopbackCandidate>& candidates, int currentDevice) {
    // Both names pass through the same conversion: comparing the output's UTF-8 bytes with
    // the input's narrow bytes would never match a name that begins outside ASCII.
    const std::string reference =
        outputName.empty() ? std::string() : FirstTwoNarrowBytes(outputName);
    int found = currentDevice;
    for (const LoopbackCandidate& candidate : candidates) {
        if (candidate.maxInputChannels < 1) {
            continue;
        }
        if (FirstTwoNarrowBytes(candidate.name) == reference &&
            candidate.name.find("loopback") != std::string::npos) {
            found = candidate.device;
        }
    }
    return found;
}

/*
 * Overrides an environment variable for the object's lifetime, then restores its former value or
 * absence.
 */
#include "engine/PulseSourceRoute.h"

#include <cstdlib>

namespace {
constexpr const char* kVariable = "PULSE_SOURCE";
}

PulseSourceRoute::PulseSourceRoute(const std::string& sourceName) {
    if (sourceName.empty()) {
        return;
    }
    // Copied into a string, since setenv may invalidate what getenv returned.
    if (const char* previous = std::getenv(kVariable)) {
        previous_ = previous;
    }
    active_ = setenv(kVariable, sourceName.c_str(), 1) == 0;
}

PulseSourceRoute::~PulseSourceRoute() {
    if (!active_) {
        return;
    }
    if (previous_) {
        setenv(kVariable, previous_->c_str(), 1);
    } else {
        unsetenv(kVariable);
    }
}

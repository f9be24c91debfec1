#pragma once
// The system's monotonic clock (CLOCK_MONOTONIC through std::chrono::steady_clock): the clock
// the device side stamps captured blocks with.
#include "engine/ICaptureClock.h"

class MonotonicClock : public ICaptureClock {
public:
    int64_t NowNs() const override { return Now(); }
    // The clock's time, for callers without an instance (capture callbacks).
    static int64_t Now();
    // The process-wide instance.
    static MonotonicClock& Instance();
};

#pragma once
// The one monotonic clock of a recording, in nanoseconds. Capture times of every source and
// the engine's time line are read on it. The real one is MonotonicClock; tests set their own.
#include <cstdint>

class ICaptureClock {
public:
    virtual ~ICaptureClock() = default;
    // Any thread.
    virtual int64_t NowNs() const = 0;
};

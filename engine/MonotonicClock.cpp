/*
 * Reads steady_clock as whole nanoseconds since its epoch; the shared instance is created on first
 * use.
 */
#include "engine/MonotonicClock.h"

#include <chrono>

int64_t MonotonicClock::Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

MonotonicClock& MonotonicClock::Instance() {
    static MonotonicClock clock;
    return clock;
}

/*
 * Turns the system time into a ClockTime by way of the C library's local calendar conversion.
 */
#include "tasks/SystemTaskClock.h"

ClockTime SystemTaskClock::Now() const {
    return At(std::time(nullptr));
}

ClockTime SystemTaskClock::At(std::time_t instant) {
    std::tm local{};
    // Fills the caller's own buffer, so concurrent readings do not overwrite each other.
    localtime_r(&instant, &local);
    ClockTime t;
    // tm_year counts from 1900 and tm_mon from 0.
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.utcOffsetSeconds = static_cast<int>(local.tm_gmtoff);
    return t;
}

const SystemTaskClock& SystemTaskClock::Instance() {
    static const SystemTaskClock clock;
    return clock;
}

#include "tasks/SystemTaskClock.h"

#include <ctime>

ClockTime SystemTaskClock::Now() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    ClockTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    return t;
}

const SystemTaskClock& SystemTaskClock::Instance() {
    static const SystemTaskClock clock;
    return clock;
}

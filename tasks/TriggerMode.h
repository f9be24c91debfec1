#pragma once
// When a scheduled recording starts: once at its date, or every day.
#include <cstdint>

enum class TriggerMode : std::int32_t {
    TriggerOnce = 0,  // "定时"
    TriggerDaily = 1, // "每天"
};

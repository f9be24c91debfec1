#pragma once
// A reading of the local wall clock, field by field as the calendar shows it, with the offset
// of local time from UTC at that moment, so that two readings tell both how far the calendar
// moved and how much time really passed (they differ across a daylight-saving change).
#include <chrono>
#include <cstdint>

struct ClockTime {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int utcOffsetSeconds = 0; // local time minus UTC; 0 where the reader knows no zone

    int SecondOfDay() const { return hour * 3600 + minute * 60 + second; }

    // Seconds from 1970-01-01 00:00:00 to this reading, counted on the local calendar: one
    // more for every second the wall clock shows, whatever the zone does.
    std::int64_t WallSeconds() const {
        using namespace std::chrono;
        const sys_days date{std::chrono::year{year} / month / day};
        return std::int64_t{date.time_since_epoch().count()} * 86400 + SecondOfDay();
    }
    // The same moment in seconds since 1970-01-01 00:00:00 UTC.
    std::int64_t UtcSeconds() const { return WallSeconds() - utcOffsetSeconds; }

    // The calendar fields of a count of WallSeconds (its offset is left at 0).
    static ClockTime FromWallSeconds(std::int64_t wallSeconds) {
        using namespace std::chrono;
        std::int64_t days = wallSeconds / 86400;
        std::int64_t rest = wallSeconds % 86400;
        if (rest < 0) {
            rest += 86400;
            --days;
        }
        const year_month_day date{sys_days{std::chrono::days{days}}};
        ClockTime t;
        t.year = static_cast<int>(date.year());
        t.month = static_cast<int>(static_cast<unsigned>(date.month()));
        t.day = static_cast<int>(static_cast<unsigned>(date.day()));
        t.hour = static_cast<int>(rest / 3600);
        t.minute = static_cast<int>(rest % 3600 / 60);
        t.second = static_cast<int>(rest % 60);
        return t;
    }
};

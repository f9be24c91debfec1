#pragma once
// A reading of the local wall clock, field by field as the calendar shows it.

struct ClockTime {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;

    int SecondOfDay() const { return hour * 3600 + minute * 60 + second; }
};

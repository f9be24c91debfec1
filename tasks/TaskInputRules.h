#pragma once
// Input rules of the task creation dialog, kept free of any window so they can be tested on
// their own: the accepted time and date texts, the spin-button stepping, the typing limits
// and the proposed start time.
#include "tasks/ClockTime.h"

#include <optional>
#include <string>
#include <string_view>

namespace taskinput {

struct TimeOfDay {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int TotalSeconds() const { return hours * 3600 + minutes * 60 + seconds; }
};

// A time text: with its colons and spaces removed, exactly six decimal digits remain
// (hours, minutes, seconds, two digits each).
std::optional<TimeOfDay> ParseTimeText(std::wstring_view text);
inline bool IsTimeText(std::wstring_view text) {
    return ParseTimeText(text).has_value();
}

// A date the scheduler can match: "每天", or a real calendar date written "%4d-%02d-%02d".
bool IsRealDateText(std::wstring_view text);
bool IsDailyDateText(std::wstring_view text);

// Direction of a click on a spin button whose value wraps within 0..100:
// +1 up, -1 down, 0 anything else.
int SpinDirection(int oldValue, int newValue);

// The held time text stepped by one second in the given direction (+1, -1, 0). Results
// outside 00:00:01..23:59:59 become "00:00:00".
std::wstring StepTime(std::wstring_view heldText, int direction);

// Typing limit of the time edits: when the text (colons removed) is six characters that
// start with a number and its hours exceed 23, or its minutes or seconds exceed 59, the
// limited text "%02d:%02d:%02d"; otherwise nothing (the text stays as typed).
std::optional<std::wstring> ClampTimeText(std::wstring_view text);

// The calendar time a number of seconds later (no daylight-saving shifts: wall-clock
// arithmetic on the date and time of day).
ClockTime PlusSeconds(const ClockTime& time, int seconds);

} // namespace taskinput

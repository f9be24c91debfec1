/*
 * Turns time and date texts into numbers and back, and does calendar arithmetic, in functions that
 * keep no state between calls. ParseTimeText insists on six digits but leaves their ranges
 * unchecked, while ClampTimeText takes looser text and only caps values that are too large.
 * PlusSeconds goes through a day number, so month ends, year ends and leap days need no cases of
 * their own.
 */
#include "tasks/TaskInputRules.h"

#include "tasks/TaskText.h"

namespace taskinput {
namespace {

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

std::wstring WithoutColons(std::wstring_view text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c != L':') {
            out.push_back(c);
        }
    }
    return out;
}

// Whether a decimal number can be read from the start of the text (blanks and a sign may
// come before the first digit).
bool StartsWithNumber(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) {
        ++i;
    }
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        ++i;
    }
    return i < text.size() && IsDigit(text[i]);
}

// Needs six characters, which both callers check first, since substr throws when its start lies
// past the end. "083015" gives 8, 30 and 15.
TimeOfDay SplitSix(std::wstring_view six) {
    TimeOfDay t;
    t.hours = tasktext::LeadingInt(six.substr(0, 2));
    t.minutes = tasktext::LeadingInt(six.substr(2, 2));
    t.seconds = tasktext::LeadingInt(six.substr(4, 2));
    return t;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long DaysFromCivil(long long y, int m, int d) {
    // Years run from March here, which puts the leap day at the very end of a year; January and
    // February therefore count to the year before.
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are shifted to round down: year -1
    // lands in era -1 with yoe 399, keeping yoe within 0..399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves day 0 to 1970-01-01. That date has era
    // 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. On the era's last day, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399, not 400.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so 10 and 11 are January and February, for which the year
    // below goes up by one again.
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must be 1..12; IsRealDateText tests that before its && chain gets here.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

std::optional<TimeOfDay> ParseTimeText(std::wstring_view text) {
    std::wstring digits;
    for (wchar_t c : text) {
        if (c != L':' && c != L' ') {
            digits.push_back(c);
        }
    }
    if (digits.size() != 6) {
        return std::nullopt;
    }
    for (wchar_t c : digits) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
    }
    return SplitSix(digits);
}

bool IsDailyDateText(std::wstring_view text) {
    return text == tasktext::kDaily;
}

bool IsRealDateText(std::wstring_view text) {
    if (IsDailyDateText(text)) {
        return true;
    }
    // The length is tested first, which keeps the indexing here and in the loop within the text.
    if (text.size() != 10 || text[4] != L'-' || text[7] != L'-') {
        return false;
    }
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!IsDigit(text[i])) {
            return false;
        }
    }
    const int year = tasktext::LeadingInt(text.substr(0, 4));
    const int month = tasktext::LeadingInt(text.substr(5, 2));
    const int day = tasktext::LeadingInt(text.substr(8, 2));
    // "%4d" writes four digits from the year 1000 on; earlier years would not match.
    return year >= 1000 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

int SpinDirection(int oldValue, int newValue) {
    // A wrap shows up as a jump of 100 the other way: 100 to 0 is -100 and counts as up, 0 to 100
    // counts as down.
    const int difference = newValue - oldValue;
    if (difference == 1 || difference == -100) {
        return 1;
    }
    if (difference == -1 || difference == 100) {
        return -1;
    }
    return 0;
}

std::wstring StepTime(std::wstring_view heldText, int direction) {
    const std::wstring six = WithoutColons(heldText);
    // Only a view into six, which has to stay alive and unchanged while it is used.
    const std::wstring_view view = six;
    const int hours = tasktext::LeadingInt(view.substr(0, 2));
    const int minutes = view.size() > 2 ? tasktext::LeadingInt(view.substr(2, 2)) : 0;
    const int seconds = view.size() >= 2 ? tasktext::LeadingInt(view.substr(view.size() - 2)) : 0;
    long long t = 3600LL * hours + 60LL * minutes + seconds;
    if (direction > 0) {
        ++t;
    } else if (direction < 0) {
        --t;
    }
    // Stepping up from 23:59:59 reaches 86400 and stepping down from 00:00:00 reaches -1; both end
    // at midnight.
    if (t <= 0 || t >= 86400) {
        return L"00:00:00";
    }
    const int total = static_cast<int>(t);
    return tasktext::TimeText(total / 3600, total % 3600 / 60, total % 60);
}

std::optional<std::wstring> ClampTimeText(std::wstring_view text) {
    const std::wstring six = WithoutColons(text);
    if (six.size() != 6 || !StartsWithNumber(six)) {
        return std::nullopt;
    }
    TimeOfDay t = SplitSix(six);
    bool limited = false;
    if (t.hours > 23) {
        t.hours = 23;
        limited = true;
    }
    if (t.minutes > 59) {
        t.minutes = 59;
        limited = true;
    }
    if (t.seconds > 59) {
        t.seconds = 59;
        limited = true;
    }
    // A result means something was capped, so "12:75:10" gives "12:59:10" and "12:30:10" gives
    // nothing.
    if (!limited) {
        return std::nullopt;
    }
    return tasktext::TimeText(t.hours, t.minutes, t.seconds);
}

ClockTime PlusSeconds(const ClockTime& time, int seconds) {
    long long total =
        DaysFromCivil(time.year, time.month, time.day) * 86400LL + time.SecondOfDay() + seconds;
    long long days = total / 86400;
    long long rest = total % 86400;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest. A total of -1
    // becomes day -1 with 86399 seconds, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    ClockTime out;
    CivilFromDays(days, out.year, out.month, out.day);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest % 3600 / 60);
    out.second = static_cast<int>(rest % 60);
    return out;
}

} // namespace taskinput

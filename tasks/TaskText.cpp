/*
 * Reads the start texts of task records and writes the date, time, state and source texts shown
 * for them. StartText joins date and time with two spaces; SectionOf and SecondOfDay split at the
 * first, so SecondOfDay trims the other away. The functions keep no state and can be called in any
 * order.
 */
#include "tasks/TaskText.h"

#include <climits>
#include <cwchar>

namespace tasktext {

int LeadingInt(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        ++i;
    }
    long long value = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
        value = value * 10 + (text[i] - L'0');
        // Held one above INT_MAX, so the next multiplication by ten cannot overflow however many
        // digits follow, while INT_MIN stays reachable with a minus sign. A positive value is
        // brought down to INT_MAX after the loop.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
        ++i;
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        value = INT_MAX;
    }
    return static_cast<int>(value);
}

std::wstring Trim(std::wstring_view text) {
    const auto isBlank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return std::wstring(text.substr(begin, end - begin));
}

std::wstring SectionOf(std::wstring_view startText) {
    // Without a space, find gives npos and substr returns the whole text.
    return std::wstring(startText.substr(0, startText.find(L' ')));
}

int SecondOfDay(std::wstring_view startText) {
    const std::size_t space = startText.find(L' ');
    if (space == std::wstring_view::npos) {
        return 0;
    }
    std::wstring digits;
    for (wchar_t c : Trim(startText.substr(space))) {
        if (c != L':' && c != L' ') {
            digits.push_back(c);
        }
    }
    // Parts are cut by position, not at the colons: "12:30:00" becomes "123000", read as 12, 30
    // and 0. This relies on two-digit parts. The size checks matter because substr throws when its
    // start lies past the end.
    const std::wstring_view view = digits;
    const int hours = LeadingInt(view.substr(0, 2));
    const int minutes = view.size() > 2 ? LeadingInt(view.substr(2, 2)) : 0;
    const int seconds = view.size() >= 2 ? LeadingInt(view.substr(view.size() - 2)) : 0;
    return hours * 3600 + minutes * 60 + seconds;
}

std::wstring DateText(const ClockTime& time) {
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L"%4d-%02d-%02d", time.year, time.month, time.day);
    return buffer;
}

std::wstring TimeText(int hours, int minutes, int seconds) {
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L"%02d:%02d:%02d", hours, minutes, seconds);
    return buffer;
}

std::wstring LengthText(int lengthSeconds) {
    // 3725 seconds give 1, 2 and 5, so "01:02:05".
    return TimeText(lengthSeconds / 3600, lengthSeconds % 3600 / 60, lengthSeconds % 60);
}

std::wstring StartText(std::wstring_view dateText, std::wstring_view timeText) {
    std::wstring text(dateText);
    text += L"  ";
    text += timeText;
    return text;
}

std::wstring StateText(int state) {
    switch (state) {
    case 0:
        return L"未执行";
    case 1:
        return L"执行中";
    case 3:
        return L"有冲突";
    default:
        return L"已完成";
    }
}

std::wstring StateColor(int state) {
    return state == 3 ? L"#dd2421" : L"#555555";
}

std::wstring SourceText(int source) {
    switch (source) {
    case 0:
        return L"麦克风";
    case 1:
        return L"系统声音";
    default:
        return L"麦克风和系统声音";
    }
}

} // namespace tasktext

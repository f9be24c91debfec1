#pragma once
// Text rules of the task records: the section a start text belongs to, its second of the
// day, and the date, time and length texts the task file and the dialogs show.
#include "tasks/ClockTime.h"

#include <string>
#include <string_view>

namespace tasktext {

// The date text of daily tasks, which is also the name of their section in the task file.
inline constexpr std::wstring_view kDaily = L"每天";

// Leading decimal integer of a text: leading blanks skipped, optional sign, stops at the
// first non-digit; no digits give 0. Saturates instead of overflowing.
int LeadingInt(std::wstring_view text);

// Blanks (spaces and tabs) removed at both ends.
std::wstring Trim(std::wstring_view text);

// The part of a start text before its first space: the date text ("2024-05-01" or "每天").
std::wstring SectionOf(std::wstring_view startText);

// Seconds since midnight of the time written after the first space of a start text
// ("2024-05-01  12:30:00" gives 45000). Missing parts read as 0.
int SecondOfDay(std::wstring_view startText);

// "%4d-%02d-%02d" of the clock's date.
std::wstring DateText(const ClockTime& time);

// "%02d:%02d:%02d".
std::wstring TimeText(int hours, int minutes, int seconds);

// A length in seconds as "%02d:%02d:%02d" (hours may take more digits).
std::wstring LengthText(int lengthSeconds);

// The start text of a task: date text, two spaces, time text.
std::wstring StartText(std::wstring_view dateText, std::wstring_view timeText);

// What the task lists show for a state: 0 "未执行", 1 "执行中", 3 "有冲突", anything else
// "已完成"; in red (#dd2421) for a conflict, #555555 otherwise.
std::wstring StateText(int state);
std::wstring StateColor(int state);

// What the task lists and the task dialog show for a source: 0 "麦克风", 1 "系统声音",
// anything else "麦克风和系统声音".
std::wstring SourceText(int source);

} // namespace tasktext

// The dialog's input rules: time and date texts, spin stepping, typing limits and the
// proposed start time.
#include "tasks/TaskInputRules.h"
#include "tasks/TaskText.h"

#include <gtest/gtest.h>

using namespace taskinput;

// Checks the time and date text rules with literal inputs and expected results, so no test reads
// the real clock. The tests share no state and can run in any order. Start times are checked by
// turning the computed moment back into text, which covers the day, month and year carry together
// with the formatting.
TEST(TaskInputRules, StepTime) {
    struct Case {
        const wchar_t* held;
        int direction;
        const wchar_t* result;
    };
    // The two ends differ: stepping up from 23:59:59 wraps to 00:00:00, but stepping down from
    // 00:00:00 stays there. Direction 0 leaves the text unchanged.
    const Case cases[] = {
        {L"00:10:00", 1, L"00:10:01"},  {L"00:10:00", -1, L"00:09:59"},
        {L"00:00:01", -1, L"00:00:00"}, {L"00:00:00", -1, L"00:00:00"},
        {L"23:59:59", 1, L"00:00:00"},  {L"00:00:00", 1, L"00:00:01"},
        {L"09:59:59", 1, L"10:00:00"},  {L"15:05:20", 0, L"15:05:20"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StepTime(c.held, c.direction), c.result) << c.held << " " << c.direction;
    }
}

// Going from 100 to 0 counts as a step up and from 0 to 100 as a step down, because the value
// wraps. A jump such as 5 to 9 is neither a single step nor a wrap, so it gives 0.
TEST(TaskInputRules, SpinDirectionFollowsTheWrappingValue) {
    EXPECT_EQ(SpinDirection(2, 3), 1);
    EXPECT_EQ(SpinDirection(100, 0), 1);
    EXPECT_EQ(SpinDirection(3, 2), -1);
    EXPECT_EQ(SpinDirection(0, 100), -1);
    EXPECT_EQ(SpinDirection(5, 5), 0);
    EXPECT_EQ(SpinDirection(5, 9), 0);
}

TEST(TaskInputRules, ClampTimeText) {
    // Each field is limited on its own without a carry: 70 minutes become 59 and do not add an
    // hour.
    EXPECT_EQ(ClampTimeText(L"25:70:99"), L"23:59:59");
    EXPECT_EQ(ClampTimeText(L"257099"), L"23:59:59");
    EXPECT_EQ(ClampTimeText(L"12:75:00"), L"12:59:00");
    EXPECT_FALSE(ClampTimeText(L"12:30:00").has_value()); // nothing to limit
    EXPECT_FALSE(ClampTimeText(L"99:99").has_value());    // not six characters yet
    EXPECT_FALSE(ClampTimeText(L"ab:99:99").has_value()); // no number at the start
}

TEST(TaskInputRules, TimeAndDateTexts) {
    EXPECT_TRUE(IsTimeText(L"12:30:00"));
    EXPECT_TRUE(IsTimeText(L"123000"));
    EXPECT_FALSE(IsTimeText(L"12:30"));
    EXPECT_FALSE(IsTimeText(L"12:3a:00"));
    EXPECT_FALSE(IsTimeText(L""));
    const auto t = ParseTimeText(L"01:02:05");
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->TotalSeconds(), 3725);

    EXPECT_TRUE(IsRealDateText(L"2024-05-01"));
    EXPECT_TRUE(IsRealDateText(L"2024-02-29"));
    // The daily marker is accepted in place of a calendar date.
    EXPECT_TRUE(IsRealDateText(L"每天"));
    EXPECT_FALSE(IsRealDateText(L"2023-02-29"));
    EXPECT_FALSE(IsRealDateText(L"20240501"));
    EXPECT_FALSE(IsRealDateText(L"2024-04-31"));
    EXPECT_FALSE(IsRealDateText(L"2024-00-10"));
    EXPECT_FALSE(IsRealDateText(L"2024/05/01"));
}

TEST(TaskInputRules, ProposedStartTimeWrapsIntoTheNextDay) {
    const auto date = [](const ClockTime& t) {
        return tasktext::DateText(t) + L" " + tasktext::TimeText(t.hour, t.minute, t.second);
    };
    EXPECT_EQ(date(PlusSeconds({2024, 5, 1, 14, 55, 20}, 600)), L"2024-05-01 15:05:20");
    // 23:50:00 plus 600 seconds lands exactly on midnight, which already belongs to the next day.
    EXPECT_EQ(date(PlusSeconds({2024, 5, 1, 23, 50, 0}, 600)), L"2024-05-02 00:00:00");
    EXPECT_EQ(date(PlusSeconds({2024, 12, 31, 23, 55, 7}, 600)), L"2025-01-01 00:05:07");
    EXPECT_EQ(date(PlusSeconds({2024, 2, 28, 23, 59, 0}, 600)), L"2024-02-29 00:09:00");
}

TEST(TaskText, SecondOfDayAndSection) {
    EXPECT_EQ(tasktext::SecondOfDay(L"2024-05-01  12:30:00"), 45000);
    EXPECT_EQ(tasktext::SecondOfDay(L"每天  07:00:00"), 25200);
    // Unreadable text gives 0, the same value as midnight, so the result alone cannot reveal a bad
    // text.
    EXPECT_EQ(tasktext::SecondOfDay(L"garbage"), 0);
    EXPECT_EQ(tasktext::SectionOf(L"2024-05-01  12:30:00"), L"2024-05-01");
    EXPECT_EQ(tasktext::SectionOf(L"每天  07:00:00"), L"每天");
    EXPECT_EQ(tasktext::LengthText(3725), L"01:02:05");
}

/*
 * Pins down the exact texts for a recording's length, size and date, mostly at the values where
 * rounding or padding would show.
 */
#include "library/RecordingTexts.h"

#include <gtest/gtest.h>

// Parts are cut, not rounded: 3725.9 s is 1 h, 2 min and 5.9 s, so 01:02:05. Hours may grow past
// two digits, and a negative length reads as zero.
TEST(RecordingTexts, DurationTruncatesEachPart) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "00:00:00"},   {59.999, "00:00:59"},   {60.0, "00:01:00"},      {3725.9, "01:02:05"},
        {600.0, "00:10:00"}, {359999.0, "99:59:59"}, {360000.5, "100:00:00"}, {-1.0, "00:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordingTexts::DurationText(c.seconds).toStdString(), c.text) << c.seconds;
    }
}

TEST(RecordingTexts, SizeInMebibytesWithTwoDecimals) {
    // 1572864 / 1048576 is exactly 1.5.
    EXPECT_EQ(RecordingTexts::SizeText(1572864).toStdString(), "1.50M");
    EXPECT_EQ(RecordingTexts::SizeText(0).toStdString(), "0.00M");
    EXPECT_EQ(RecordingTexts::SizeText(9605000).toStdString(), "9.16M");
}

TEST(RecordingTexts, DateWithoutLeadingZerosAndTwoBlanks) {
    const QDateTime t(QDate(2024, 5, 1), QTime(9, 3, 7));
    EXPECT_EQ(RecordingTexts::DateText(t).toStdString(), "2024-5-1  09:03:07");
    const QDateTime u(QDate(2024, 12, 31), QTime(23, 59, 0));
    EXPECT_EQ(RecordingTexts::DateText(u).toStdString(), "2024-12-31  23:59:00");
}

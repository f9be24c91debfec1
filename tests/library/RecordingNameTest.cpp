#include "library/RecordingName.h"

#include <gtest/gtest.h>

TEST(RecordingName, KeepsTheExtensionAndRefusesBadNames) {
    const QString current = QStringLiteral("2024-05-01_123000.mp3");
    const struct {
        const char* typed;
        const char* expected; // nullptr: refused
    } cases[] = {
        {"meeting.wav", "meeting.mp3"},
        {"meeting", "meeting.mp3"},
        {"a.b.c", "a.b.mp3"},
        {"会议记录", "会议记录.mp3"},
        {"a:b", nullptr},
        {"a\\b", nullptr},
        {"a/b", nullptr},
        {"a*b", nullptr},
        {"a?b", nullptr},
        {"a\"b", nullptr},
        {"a<b", nullptr},
        {"a>b", nullptr},
        {"a|b", nullptr},
        {"x.y/z", nullptr}, // the dot is inside a folder part: no extension to drop
        {"", nullptr},      // nothing before the extension: a hidden ".mp3" file
        {".mp3", nullptr},
    };
    for (const auto& c : cases) {
        const auto result = RecordingName::ForRename(current, QString::fromUtf8(c.typed));
        if (c.expected == nullptr) {
            EXPECT_FALSE(result.has_value()) << c.typed;
        } else {
            ASSERT_TRUE(result.has_value()) << c.typed;
            EXPECT_EQ(result->toStdString(), c.expected) << c.typed;
        }
    }
}

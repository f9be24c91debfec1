#include "library/RecordingName.h"

#include "tests/support/TempDir.h"

#include <QFile>
#include <fstream>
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

TEST(RecordingName, NewPathIsNamedAfterTheStartAndNeverTakesAnExistingName) {
    testsupport::TempDir dir;
    const QString folder = QFile::decodeName(QByteArray::fromStdString(dir.Str()));
    const QDateTime start(QDate(2024, 5, 1), QTime(9, 30, 5));
    const QString first = RecordingName::NewRecordingPath(folder, start, QStringLiteral("mp3"));
    EXPECT_EQ(first, folder + QStringLiteral("/2024-05-01_093005.mp3"));

    // A second start within the same second, after the first file was written.
    std::ofstream(dir / "2024-05-01_093005.mp3").put('x');
    EXPECT_EQ(RecordingName::NewRecordingPath(folder, start, QStringLiteral("mp3")),
              folder + QStringLiteral("/2024-05-01_093005-2.mp3"));
    // A split recording of that name exists as its parts.
    std::ofstream(dir / "2024-05-01_093005-2_0.mp3").put('x');
    EXPECT_EQ(RecordingName::NewRecordingPath(folder, start, QStringLiteral("mp3")),
              folder + QStringLiteral("/2024-05-01_093005-3.mp3"));
    // Another format is another name.
    EXPECT_EQ(RecordingName::NewRecordingPath(folder, start, QStringLiteral("wav")),
              folder + QStringLiteral("/2024-05-01_093005.wav"));
}

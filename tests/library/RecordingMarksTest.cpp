#include "library/RecordingMarks.h"

#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class RecordingMarksTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    QString folder = QFile::decodeName(QByteArray::fromStdString((dir / "marks").string()));
    RecordingMarkStore store{folder};
    QString recording = QStringLiteral("/录音/会议 2024-05-01_123000.mp3");
};

TEST_F(RecordingMarksTest, WrittenMarksReadBackInTimeOrderWithTheirNames) {
    ASSERT_TRUE(store.Write(recording, {{83400, QStringLiteral("标记 2")},
                                        {1200, QStringLiteral("开场\t说明")},
                                        {5000, QStringLiteral("两行\n的名字")}}));
    const QList<RecordingMark> expected{{1200, QStringLiteral("开场\t说明")},
                                        {5000, QStringLiteral("两行 的名字")},
                                        {83400, QStringLiteral("标记 2")}};
    EXPECT_EQ(store.Read(recording), expected);
    // A second store on the same folder (the next start of the program) sees the same marks.
    EXPECT_EQ(RecordingMarkStore(folder).Read(recording), expected);
    EXPECT_TRUE(store.Read(QStringLiteral("/录音/other.mp3")).isEmpty());
}

TEST_F(RecordingMarksTest, AppendAddsToTheKeptMarks) {
    ASSERT_TRUE(store.Append(recording, {3000, QStringLiteral("标记 1")}));
    ASSERT_TRUE(store.Append(recording, {1000, QStringLiteral("标记 2")}));
    EXPECT_EQ(store.Read(recording), (QList<RecordingMark>{{1000, QStringLiteral("标记 2")},
                                                           {3000, QStringLiteral("标记 1")}}));
}

TEST_F(RecordingMarksTest, RenameMovesTheMarksAndRemoveForgetsThem) {
    const QList<RecordingMark> marks{{1500, QStringLiteral("标记 1")}};
    ASSERT_TRUE(store.Write(recording, marks));
    const QString renamed = QStringLiteral("/录音/新名字.mp3");
    ASSERT_TRUE(store.Rename(recording, renamed));
    EXPECT_TRUE(store.Read(recording).isEmpty());
    EXPECT_EQ(store.Read(renamed), marks);
    EXPECT_TRUE(store.Rename(QStringLiteral("/录音/no marks.mp3"), QStringLiteral("/x.mp3")));

    store.Remove(renamed);
    EXPECT_TRUE(store.Read(renamed).isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(RecordingMarksTest, EmptyListLeavesNoFile) {
    ASSERT_TRUE(store.Write(recording, {{10, QStringLiteral("a")}}));
    ASSERT_TRUE(store.Write(recording, {}));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(RecordingMarksTest, AFileOfAnotherRecordingUnderTheSameNameIsNotTaken) {
    // A file whose path line names another recording (copied by hand, say) gives no marks.
    ASSERT_TRUE(store.Write(QStringLiteral("/a.mp3"), {{10, QStringLiteral("a")}}));
    ASSERT_TRUE(QFile::copy(store.FileOf(QStringLiteral("/a.mp3")), store.FileOf(recording)));
    EXPECT_TRUE(store.Read(recording).isEmpty());
}

} // namespace

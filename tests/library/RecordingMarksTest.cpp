/*
 * Checks that a recording's time marks survive being written, read, renamed and removed, and that
 * they can be put with the recording itself. RecordingMarkStore keeps marks in a folder and finds
 * them by the recording's path; its tests never create the recordings, so the path text alone has
 * to do. WriteMarksIntoFile works on the audio file, so its test builds a real WAV and a file that
 * is not audio.
 */
#include "library/RecordingMarks.h"

#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

class RecordingMarksTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Nothing here creates this folder, so the first successful write has to. It is declared after
    // dir and before store because each is built from the one before.
    QString folder = QFile::decodeName(QByteArray::fromStdString((dir / "marks").string()));
    RecordingMarkStore store{folder};
    QString recording = QStringLiteral("/录音/会议 2024-05-01_123000.mp3");
};

TEST_F(RecordingMarksTest, WrittenMarksReadBackInTimeOrderWithTheirNames) {
    // Given out of time order, with a tab in one name and a line break in another. The tab comes
    // back unchanged, the line break as a blank, and the marks sorted by milliseconds.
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
    // Earlier in time but appended later: it must read back first, so Append sorts as Write does.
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
    // A recording without marks has nothing to move, and that counts as success.
    EXPECT_TRUE(store.Rename(QStringLiteral("/录音/no marks.mp3"), QStringLiteral("/x.mp3")));

    store.Remove(renamed);
    EXPECT_TRUE(store.Read(renamed).isEmpty());
    // Read would also be empty if a stale file were merely ignored, so the folder itself is
    // checked.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(RecordingMarksTest, EmptyListLeavesNoFile) {
    ASSERT_TRUE(store.Write(recording, {{10, QStringLiteral("a")}}));
    // Writing an empty list over kept marks deletes their file instead of leaving an empty one.
    ASSERT_TRUE(store.Write(recording, {}));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(RecordingMarksTest, AFileOfAnotherRecordingUnderTheSameNameIsNotTaken) {
    // A file whose path line names another recording (copied by hand, say) gives no marks.
    ASSERT_TRUE(store.Write(QStringLiteral("/a.mp3"), {{10, QStringLiteral("a")}}));
    // Puts the marks of /a.mp3 where the store looks for those of the other recording. QFile::copy
    // never overwrites, so that recording must have no marks file yet.
    ASSERT_TRUE(QFile::copy(store.FileOf(QStringLiteral("/a.mp3")), store.FileOf(recording)));
    EXPECT_TRUE(store.Read(recording).isEmpty());
}

} // namespace

namespace {

// A short WAV file of silence, as a recording of a kind without chapters.
void WriteSilentWav(const std::filesystem::path& path) {
    const uint32_t rate = 8000;
    const uint32_t bytes = rate * 2; // a second, mono, 16 bits
    std::string header = "RIFF";
    // Appends the lowest byte first, as WAV wants it whatever the machine's own order: 8000, or
    // 0x1F40, goes out as 40 1F 00 00.
    const auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            header.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    const auto le16 = [&](uint16_t v) {
        header.push_back(static_cast<char>(v & 0xFF));
        header.push_back(static_cast<char>(v >> 8));
    };
    // The RIFF size counts what follows this field: 36 more header bytes and 16000 of sound, 16036
    // in all.
    le32(36 + bytes);
    header += "WAVEfmt ";
    // The format part is 16 bytes long: PCM, one channel, the rate, bytes per second, bytes per
    // frame, bits per sample.
    le32(16);
    le16(1);
    le16(1);
    le32(rate);
    le32(rate * 2);
    le16(2);
    le16(16);
    header += "data";
    le32(bytes);
    std::ofstream out(path, std::ios::binary);
    out << header << std::string(bytes, '\0');
}

} // namespace

TEST(RecordingMarksIntoFile, AWavKeepsItsRenamedMarksInTheTextFileBesideIt) {
    testsupport::TempDir dir;
    const std::filesystem::path wav = dir / "通话.wav";
    WriteSilentWav(wav);
    const QString path = QFile::decodeName(QByteArray::fromStdString(wav.string()));
    ASSERT_TRUE(WriteMarksIntoFile(
        path, {{83400, QStringLiteral("客户报价")}, {1200, QStringLiteral("标记 1")}}));
    std::ifstream text(dir / "通话.wav.marks.txt");
    const std::string lines((std::istreambuf_iterator<char>(text)),
                            std::istreambuf_iterator<char>());
    // 83400 ms is 1 min 23 s and 400 ms, hence 00:01:23.400. It lies past the end of the
    // one-second recording and is written all the same.
    EXPECT_EQ(lines, "00:00:01.200  标记 1\n00:01:23.400  客户报价\n");

    // A file that is not audio at all takes no chapters and stays as it was.
    const std::filesystem::path broken = dir / "broken.mp3";
    std::ofstream(broken, std::ios::binary) << "not audio";
    QString failure;
    EXPECT_FALSE(WriteMarksIntoFile(QFile::decodeName(QByteArray::fromStdString(broken.string())),
                                    {{1000, QStringLiteral("标记 1")}}, &failure));
    EXPECT_FALSE(failure.isEmpty());
    std::ifstream in(broken, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "not audio");
}

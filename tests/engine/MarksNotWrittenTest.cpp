// A mark never harms a recording: when its file cannot take the marks (here the disk has no
// room left for the copy that carries them), the file stays exactly as recorded, still plays,
// no temporary file is left, and the engine says why.
#include "engine/FileChapters.h"
#include "tests/engine/FedRecording.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/ChapterProbe.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/ToneAnalysis.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

using Kind = testsupport::RecordEvent::Kind;

namespace {

// Fills the file system that holds `path` until `leaveBytes` are free (within a page).
bool FillLeaving(const std::filesystem::path& path, off_t leaveBytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const std::vector<char> block(64 * 1024, 'x');
    off_t written = 0;
    for (;;) {
        const ssize_t n = write(fd, block.data(), block.size());
        if (n <= 0) {
            break; // ENOSPC
        }
        written += n;
    }
    const bool cut = ftruncate(fd, written > leaveBytes ? written - leaveBytes : 0) == 0;
    return close(fd) == 0 && cut;
}

std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(RecordMarks, AFileWhoseChaptersCannotBeWrittenStaysAsRecorded) {
    testsupport::SmallDisk disk;
    if (!disk.Available()) {
        GTEST_SKIP() << disk.Why();
    }
    const std::filesystem::path file = disk.Path() / "marked.flac";
    enginetest::FedRecording recording(file.string());
    ASSERT_TRUE(recording.Begin());
    const auto tone = testsupport::MakeSine(1000.0, 48000, 2, 48000 * 4, 0.5);
    const long taken = enginetest::Push(recording.input, tone);
    ASSERT_TRUE(enginetest::WaitForWorker(recording.record));
    ASSERT_TRUE(enginetest::WaitForCounted(recording.record, taken, 48000));
    const std::optional<MarkPlace> place = recording.record.Mark("标记 1");
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->partPath, recording.params.outputPath);

    // Room for the rest of the recording, not for a copy of it.
    ASSERT_TRUE(FillLeaving(disk.Path() / "filler", 32 * 1024));
    recording.record.Stop();

    const std::vector<testsupport::RecordEvent> events = recording.events.Events();
    ASSERT_EQ(recording.events.Kinds(),
              (std::vector<Kind>{Kind::MarksNotWritten, Kind::FileFinished, Kind::RecordEnded}));
    EXPECT_EQ(events[0].path, recording.params.outputPath);
    EXPECT_FALSE(events[0].reason.empty());

    // As recorded: it plays whole, holds no chapters, and nothing else was left beside it.
    ASSERT_GT(std::filesystem::file_size(file), 64u * 1024u); // more than the room left
    const testsupport::DecodedAudio audio = testsupport::DecodeAudioFile(file.string());
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_NEAR(audio.Seconds(), 4.0, 0.1);
    EXPECT_TRUE(testsupport::ReadChapters(file.string()).empty());
    EXPECT_EQ(enginetest::FilesIn(disk.Path()),
              (std::vector<std::string>{"filler", "marked.flac"}));

    // A later try changes no byte of it.
    const std::string before = Bytes(file);
    std::string failure;
    EXPECT_FALSE(WriteChapters(file.string(), {{1.0, "标记 1"}}, failure));
    EXPECT_FALSE(failure.empty());
    EXPECT_EQ(Bytes(file), before);
    EXPECT_EQ(enginetest::FilesIn(disk.Path()),
              (std::vector<std::string>{"filler", "marked.flac"}));
}

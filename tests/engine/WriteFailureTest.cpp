// A write that fails with space left on the disk ends the recording as a full disk does: the
// file keeps what was written and is announced, then the cause is reported. Here the cause is
// the file-size limit of the process (as FAT32's 4 GiB limit on a stick), which the kernel
// would otherwise enforce by killing the program with SIGXFSZ.
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/FedRecording.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/RecordEvents.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sys/resource.h>
#include <thread>

extern "C" {
#include <libavutil/error.h>
}

using Kind = testsupport::RecordEvent::Kind;

namespace {

// Lowers this process's file-size limit for the life of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        applied_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Applied() const { return applied_; }

private:
    rlimit saved_{};
    bool applied_ = false;
};

struct LimitCase {
    const char* extension;
    rlim_t limitBytes;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.extension;
}

class RecordFileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(RecordFileSizeLimit, EndsTheRecordingKeepsTheFileAndNamesTheCause) {
    testsupport::TempDir dir;
    const std::string file = (dir / (std::string("limited.") + GetParam().extension)).string();

    enginetest::FedRecording fed(file);
    ASSERT_TRUE(fed.Begin());
    Record& record = fed.record;
    PcmCaptureInput& input = fed.input;
    testsupport::RecordEvents& events = fed.events;
    const RecordParams& params = fed.params;
    double pushed = 0.0;
    {
        FileSizeLimit limit(GetParam().limitBytes);
        ASSERT_TRUE(limit.Applied());
        const auto second = testsupport::MakeSine(1000.0, 48000, 2, 48000, 0.5);
        while (record.IsRecording() && pushed < 600.0) {
            if (enginetest::Push(input, second) > 0) {
                pushed += 1.0;
            }
            enginetest::WaitFor(
                [&] { return !record.IsRecording() || record.TotalSeconds() >= pushed - 0.05; });
        }
        ASSERT_TRUE(events.WaitForEnd());
    }
    record.Stop();

    ASSERT_EQ(events.Kinds(),
              (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded, Kind::WriteFailed}));
    const auto all = events.Events();
    EXPECT_EQ(all[0].path, params.outputPath);
    EXPECT_EQ(all[2].cause, WriteFailure::FileTooLarge);
    EXPECT_LT(pushed, 600.0);
    // Recording stopped at the limit, not long after.
    EXPECT_LT(all[0].seconds, pushed + 1.0);

    const auto audio = testsupport::DecodeAudioFile(file);
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_GT(audio.Seconds(), 2.0);
    EXPECT_LE(audio.Seconds(), all[0].seconds + 0.1);
    EXPECT_GT(audio.Seconds(), all[0].seconds - 1.5);
}

INSTANTIATE_TEST_SUITE_P(Formats, RecordFileSizeLimit,
                         ::testing::Values(LimitCase{"wav", 1 << 20}, LimitCase{"mp3", 256 << 10},
                                           LimitCase{"m4a", 256 << 10}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) {
                             return std::string(info.param.extension);
                         });

// The limit is reached only by what the end of the recording writes at Stop: the rest of the
// mix, the encoder's last packets, the last fragment and the trailer. The file keeps what was
// written and is announced, and the cause is reported as for a failed write while recording.
class FinishFileSizeLimit : public ::testing::TestWithParam<const char*> {};

TEST_P(FinishFileSizeLimit, AFailedWriteAtStopIsReportedWithItsCause) {
    testsupport::TempDir dir;
    const std::string file = (dir / (std::string("tail.") + GetParam())).string();

    enginetest::FedRecording fed(file);
    ASSERT_TRUE(fed.Begin());
    Record& record = fed.record;
    PcmCaptureInput& input = fed.input;
    testsupport::RecordEvents& events = fed.events;
    const RecordParams& params = fed.params;
    // Not a whole number of frames: part of it waits in the mixer for the end.
    ASSERT_GT(enginetest::Push(input, testsupport::MakeSine(1000.0, 48000, 2, 48000 * 5 / 2, 0.5)),
              0);
    ASSERT_TRUE(enginetest::WaitForWorker(record));
    // Nothing more arrives: once the worker is done with its last pass the file stands still.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto written = std::filesystem::file_size(file);
    {
        FileSizeLimit limit(written);
        ASSERT_TRUE(limit.Applied());
        record.Stop();
    }

    ASSERT_EQ(events.Kinds(),
              (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded, Kind::WriteFailed}));
    const auto all = events.Events();
    EXPECT_EQ(all[0].path, params.outputPath);
    EXPECT_EQ(all[2].cause, WriteFailure::FileTooLarge);
    EXPECT_LE(std::filesystem::file_size(file), written);
    const auto audio = testsupport::DecodeAudioFile(file);
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_GT(audio.Seconds(), 0.9);
    EXPECT_LE(audio.Seconds(), 2.6);
}

INSTANTIATE_TEST_SUITE_P(Formats, FinishFileSizeLimit,
                         ::testing::Values("wav", "mp3", "flac", "m4a"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// With track files, whichever of the three files reaches the limit first ends the recording:
// all three finish as far as they were written, the mix alone is announced, and the cause is
// named.
TEST(RecordFileSizeLimitWithTracks, AllThreeFilesKeepWhatWasWrittenAndTheCauseIsNamed) {
    testsupport::TempDir dir;
    const std::string file = (dir / "limited.wav").string();
    enginetest::FedRecording fed(file);
    fed.params.source = RecordSource::Both;
    fed.params.tracks = true;
    ASSERT_TRUE(fed.Begin());
    Record& record = fed.record;
    double pushed = 0.0;
    {
        FileSizeLimit limit(1 << 20);
        ASSERT_TRUE(limit.Applied());
        const auto mic = testsupport::MakeSine(440.0, 48000, 2, 48000, 0.3);
        const auto system = testsupport::MakeSine(1000.0, 48000, 2, 48000, 0.5);
        while (record.IsRecording() && pushed < 600.0) {
            enginetest::Push(fed.input, mic, CaptureLane::Microphone);
            if (enginetest::Push(fed.input, system, CaptureLane::System) > 0) {
                pushed += 1.0;
            }
            enginetest::WaitFor(
                [&] { return !record.IsRecording() || record.TotalSeconds() >= pushed - 0.05; });
        }
        ASSERT_TRUE(fed.events.WaitForEnd());
    }
    record.Stop();

    ASSERT_EQ(fed.events.Kinds(),
              (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded, Kind::WriteFailed}));
    const auto all = fed.events.Events();
    EXPECT_EQ(all[0].path, fed.params.outputPath);
    EXPECT_EQ(all[2].cause, WriteFailure::FileTooLarge);
    for (const std::string name : {"limited.wav", "limited.mic.wav", "limited.system.wav"}) {
        const auto audio = testsupport::DecodeAudioFile((dir / name).string());
        ASSERT_TRUE(audio.ok) << name << ": " << audio.error;
        EXPECT_GT(audio.Seconds(), 2.0) << name;
        EXPECT_LE(audio.Seconds(), all[0].seconds + 0.1) << name;
    }
}

TEST(WriteFailure, CausesAsTheUserIsToldThem) {
    EXPECT_EQ(WriteFailureFor(AVERROR(ENOSPC)), WriteFailure::DiskFull);
    EXPECT_EQ(WriteFailureFor(AVERROR(EDQUOT)), WriteFailure::DiskFull);
    EXPECT_EQ(WriteFailureFor(AVERROR(EACCES)), WriteFailure::NoPermission);
    EXPECT_EQ(WriteFailureFor(AVERROR(EROFS)), WriteFailure::NoPermission);
    EXPECT_EQ(WriteFailureFor(AVERROR(EFBIG)), WriteFailure::FileTooLarge);
    EXPECT_EQ(WriteFailureFor(AVERROR(EIO)), WriteFailure::Other);
}

} // namespace

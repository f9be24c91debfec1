// A full disk, for real: the export folder is a small tmpfs of the test's own that the recording
// fills.
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/RecordEvents.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <filesystem>

using Kind = testsupport::RecordEvent::Kind;

TEST(RecordDiskFull, RecordingEndsKeepingWhatWasWrittenThenSaysTheDiskIsFull) {
    testsupport::SmallDisk disk;
    if (!disk.Available()) {
        GTEST_SKIP() << disk.Why();
    }
    const std::filesystem::path file = disk.Path() / "full.wav";

    PcmCaptureInput input(2, 48000);
    testsupport::RecordEvents events;
    Record record;
    RecordingPlan plan; // of the next start
    record.SetCaptureDevices(&input);
    record.SetListener(&events);
    RecordParams params;
    params.source = RecordSource::SystemSound;
    params.outputPath = enginetest::Wide(file.string());
    params.channels = 2;
    plan.params = params;
    ASSERT_EQ(record.Start(plan), StartResult::Ok);
    ASSERT_TRUE(record.StartCapture());

    // Uncompressed stereo fills the few MiB within seconds; feed a second at a time until the
    // engine ends the recording by itself.
    const auto second = testsupport::MakeSine(1000.0, 48000, 2, 48000, 0.5);
    double pushed = 0.0;
    while (record.IsRecording() && pushed < 600.0) {
        if (enginetest::Push(input, second) > 0) {
            pushed += 1.0;
        }
        enginetest::WaitFor(
            [&] { return !record.IsRecording() || record.TotalSeconds() >= pushed - 0.05; });
    }
    ASSERT_TRUE(events.WaitForEnd());
    record.Stop();

    ASSERT_EQ(events.Kinds(),
              (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded, Kind::DiskFull}));
    const auto all = events.Events();
    EXPECT_EQ(all[0].path, params.outputPath);
    EXPECT_FALSE(all[1].autoStopArmed);
    EXPECT_LT(pushed, 600.0);

    const auto audio = testsupport::DecodeAudioFile(file.string());
    ASSERT_TRUE(audio.ok) << audio.error;
    // What fitted is kept: a few seconds of the tone, up to what the announcement says.
    EXPECT_GT(audio.Seconds(), 2.0);
    EXPECT_LE(audio.Seconds(), all[0].seconds + 1e-9);
    EXPECT_GT(audio.Seconds(), all[0].seconds - 1.5);
    const auto mono = testsupport::ChannelOf(audio.samples, 2, 0);
    EXPECT_NEAR(testsupport::ToneAmplitude(mono, 48000, 1000.0), 0.25, 0.03);
}

// With track files the disk fills three times as fast; the recording ends the same way, and the
// mix and both track files keep what fitted.
TEST(RecordDiskFull, WithTrackFilesAllThreeKeepWhatWasWritten) {
    testsupport::SmallDisk disk;
    if (!disk.Available()) {
        GTEST_SKIP() << disk.Why();
    }
    const std::filesystem::path file = disk.Path() / "full.wav";

    PcmCaptureInput input(2, 48000);
    testsupport::RecordEvents events;
    Record record;
    RecordingPlan plan; // of the next start
    record.SetCaptureDevices(&input);
    record.SetListener(&events);
    RecordParams params;
    params.source = RecordSource::Both;
    params.tracks = true;
    params.outputPath = enginetest::Wide(file.string());
    plan.params = params;
    ASSERT_EQ(record.Start(plan), StartResult::Ok);
    ASSERT_TRUE(record.StartCapture());

    const auto mic = testsupport::MakeSine(440.0, 48000, 2, 48000, 0.3);
    const auto system = testsupport::MakeSine(1000.0, 48000, 2, 48000, 0.5);
    double pushed = 0.0;
    while (record.IsRecording() && pushed < 600.0) {
        enginetest::Push(input, mic, CaptureLane::Microphone);
        if (enginetest::Push(input, system, CaptureLane::System) > 0) {
            pushed += 1.0;
        }
        enginetest::WaitFor(
            [&] { return !record.IsRecording() || record.TotalSeconds() >= pushed - 0.05; });
    }
    ASSERT_TRUE(events.WaitForEnd());
    record.Stop();

    ASSERT_EQ(events.Kinds(),
              (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded, Kind::DiskFull}));
    const auto all = events.Events();
    EXPECT_EQ(all[0].path, params.outputPath);
    for (const char* name : {"full.wav", "full.mic.wav", "full.system.wav"}) {
        const auto audio = testsupport::DecodeAudioFile((disk.Path() / name).string());
        ASSERT_TRUE(audio.ok) << name << ": " << audio.error;
        EXPECT_GT(audio.Seconds(), 0.5) << name;
        EXPECT_LE(audio.Seconds(), all[0].seconds + 1e-9) << name;
    }
    const auto micTrack = testsupport::DecodeAudioFile((disk.Path() / "full.mic.wav").string());
    EXPECT_NEAR(
        testsupport::ToneAmplitude(testsupport::ChannelOf(micTrack.samples, 2, 0), 48000, 440.0),
        0.3 * 255 / 256, 0.03);
}

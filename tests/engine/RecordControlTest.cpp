// The recording control: splitting and its seams, automatic stop, pause, the start failures,
// a split file that cannot be opened, and Stop meeting an ending by the worker.
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/RecordEvents.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

using enginetest::FilesIn;
using enginetest::Utf8;
using enginetest::Wide;
using testsupport::RecordEvent;
using Kind = testsupport::RecordEvent::Kind;

namespace {

// The fixture's input and its recordings both run at this rate, so no resampling comes between and
// a lossless file can be compared sample by sample. The resampler test pushes at 44100 Hz on
// purpose.
constexpr int kRate = 48000;

// Interleaved pseudo-random samples, all even, so halving them in the mix is exact.
std::vector<int16_t> EvenNoise(long frames, int channels, unsigned seed) {
    // The fixed seed makes the noise the same on each run. Draws of -8000 to 8000, doubled below,
    // span -16000 to 16000 and so fit 16 bits.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-8000, 8000);
    std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
    for (auto& sample : samples) {
        sample = static_cast<int16_t>(2 * value(random));
    }
    return samples;
}

// What the file holds for one source pushed at unity slider: the gain of 255/256, then the
// two-input mix's halving, rounded to the nearest (ties to even) 16-bit value.
std::vector<int16_t> Expected(std::vector<int16_t> input) {
    // The gain works in place on the by-value copy, so the caller's samples stay as pushed. It has
    // to come before the halving, because each of the two steps rounds.
    ApplyGain(input.data(), static_cast<long>(input.size()), kUnityGain);
    for (auto& sample : input) {
        // Under the default rounding mode ties go to the even neighbour: 5 gives 2.5 and becomes
        // 2, 7 gives 3.5 and becomes 4. A plain cast would cut towards zero instead.
        sample = static_cast<int16_t>(std::nearbyint(sample * 0.5));
    }
    return input;
}

// Turns decoded floats back into the 16-bit values the file held. A sample of -8000 decodes to
// -0.244140625, which a float holds exactly, and times 32768 is -8000 again. Full scale 1.0 would
// give 32768 and not fit, but the pushed noise is halved to at most about 8000.
std::vector<int16_t> ToInt16(const std::vector<float>& samples) {
    std::vector<int16_t> result(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        result[i] = static_cast<int16_t>(std::lrint(samples[i] * 32768.0f));
    }
    return result;
}

// The order of the members matters. The recorder is given pointers to the input and the event
// list, so it is declared after them and destroyed before them; the folder comes first and so
// outlives them all.
class RecordControl : public ::testing::Test {
protected:
    RecordControl() {
        record.SetCaptureDevices(&input);
        record.SetListener(&events);
    }

    // Builds the parameters without touching the plan, so a test can change the plan and the
    // parameters separately.
    RecordParams Params(const std::string& fileName, RecordSource source = RecordSource::Microphone,
                        int channels = 2) const {
        RecordParams params;
        params.source = source;
        params.outputPath = Wide((dir / fileName).string());
        // The path must be set before this line, because the same list item means a quality level
        // or kbps depending on the extension.
        params.bitrateValue = BitrateValueFor(1, ExtensionOf(params.outputPath));
        params.sampleRate = kRate;
        params.channels = channels;
        return params;
    }

    // Starts a recording of `params`; false when it did not start.
    bool Begin(const RecordParams& params) {
        // Only the parameters are replaced. Split settings that a test put into the plan
        // beforehand stay in force, also for later starts in the same test.
        plan.params = params;
        // Capture is started only when Start gave Ok. Tests that check a particular Start result
        // call the two steps themselves.
        return record.Start(plan) == StartResult::Ok && record.StartCapture();
    }

    testsupport::TempDir dir;
    PcmCaptureInput input{2, kRate};
    testsupport::RecordEvents events;
    Record record;
    RecordingPlan plan; // of the next start
};

// ---- Splitting -------------------------------------------------------------------------------

class RecordSplitSeams : public RecordControl, public ::testing::WithParamInterface<const char*> {};

// A sample lost or doubled at a seam would shift all that follow it, so the parts are joined in
// order and compared with the whole input. This needs lossless formats, hence wav and flac.
TEST_P(RecordSplitSeams, PartsJoinedGiveBackEverySampleOnce) {
    plan.split = true;
    plan.splitMinutes = 0.05; // three seconds
    const RecordParams params = Params(std::string("2024-05-01_093000.") + GetParam());
    ASSERT_TRUE(Begin(params));
    const long frames = kRate * 15 / 2; // 7.5 s: two full parts and a half
    const auto pushed = EvenNoise(frames, 2, 7);
    // Push gives the number of frames taken. Fewer than offered would make the comparison below
    // fail for a reason that has nothing to do with the seams.
    EXPECT_EQ(enginetest::Push(input, pushed), frames);
    // Splits happen while recording; what is left at Stop only goes into the last part.
    ASSERT_TRUE(enginetest::WaitForWorker(record));
    record.Stop();

    // Stops the test on a mismatch, because the loop below reads the first three events as the
    // finished parts.
    ASSERT_EQ(events.Kinds(), (std::vector<Kind>{Kind::FileFinished, Kind::FileFinished,
                                                 Kind::FileFinished, Kind::RecordEnded}));
    const auto all = events.Events();
    std::vector<int16_t> joined;
    for (int part = 0; part < 3; ++part) {
        const std::string name =
            "2024-05-01_093000_" + std::to_string(part) + "." + std::string(GetParam());
        EXPECT_EQ(all[part].path, Wide((dir / name).string()));
        const auto audio = testsupport::DecodeAudioFile((dir / name).string());
        ASSERT_TRUE(audio.ok) << name << ": " << audio.error;
        // The announced length is the file's length.
        EXPECT_NEAR(all[part].seconds, audio.Seconds(), 1e-9) << name;
        // The last part is left out: it ends where Stop finds it, after about 1.5 s, not at the
        // interval.
        if (part < 2) {
            // A part ends at the first frame that reaches the interval.
            const double frameSeconds =
                static_cast<double>(record.CurrentEncoder().frameSize) / kRate;
            EXPECT_GE(audio.Seconds(), 3.0) << name;
            EXPECT_LT(audio.Seconds(), 3.0 + frameSeconds + 1e-9) << name;
        }
        const auto samples = ToInt16(audio.samples);
        joined.insert(joined.end(), samples.begin(), samples.end());
    }
    const auto expected = Expected(pushed);
    // Must hold before the loop, which uses one index for both vectors.
    ASSERT_EQ(joined.size(), expected.size());
    // The size stands for "no difference" and also keeps the loop going. Reporting one index
    // avoids printing two vectors of 720000 samples when they differ.
    size_t firstDifference = joined.size();
    for (size_t i = 0; i < joined.size() && firstDifference == joined.size(); ++i) {
        if (joined[i] != expected[i]) {
            firstDifference = i;
        }
    }
    EXPECT_EQ(firstDifference, joined.size()) << "first differing sample";
}

INSTANTIATE_TEST_SUITE_P(Lossless, RecordSplitSeams, ::testing::Values("wav", "flac"));

// Splitting is switched on in both rounds, yet the file keeps its plain name without a number. The
// second round records over the first one's file, so the folder still holds a single file.
TEST_F(RecordControl, SplitIntervalNotAboveZeroMeansNoSplitting) {
    for (const double minutes : {0.0, -1.0}) {
        // The event list lives as long as the fixture, so without this the second round would also
        // see the first round's events.
        events.Clear();
        plan.split = true;
        plan.splitMinutes = minutes;
        const RecordParams params = Params("unsplit.wav");
        ASSERT_TRUE(Begin(params));
        enginetest::Push(input, EvenNoise(kRate, 2, 1));
        record.Stop();
        ASSERT_EQ(events.Kinds(), (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded}));
        EXPECT_EQ(events.Events()[0].path, params.outputPath);
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"unsplit.wav"});
    }
}

// Two failed starts use up the numbers 0 and 1, so the recording that succeeds writes number 2.
TEST_F(RecordControl, FailedStartsAdvanceTheSplitNumber) {
    plan.split = true;
    plan.splitMinutes = 1.0;
    // The first argument is the microphone, the second the loopback device.
    input.SetDevicesPresent(false, true);
    plan.params = Params("numbered.wav");
    EXPECT_EQ(record.Start(plan), StartResult::NoMicrophone);
    EXPECT_EQ(record.Start(plan), StartResult::NoMicrophone);
    input.SetDevicesPresent(true, true);
    ASSERT_EQ(record.Start(plan), StartResult::Ok);
    ASSERT_TRUE(record.StartCapture());
    EXPECT_EQ(record.CurrentPath(), Wide((dir / "numbered_2.wav").string()));
    record.Stop();
    // Only the successful start left a file; the two failed ones created none under their numbers.
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"numbered_2.wav"});
    // A new recording numbers from 0 again.
    ASSERT_TRUE(Begin(Params("numbered.wav")));
    EXPECT_EQ(record.CurrentPath(), Wide((dir / "numbered_0.wav").string()));
    record.Stop();
}

TEST_F(RecordControl, SplitFileThatCannotBeOpenedEndsTheRecordingAndSaysSo) {
    // A folder where the second part should go makes opening it fail.
    std::filesystem::create_directory(dir / "blocked_1.wav");
    plan.split = true;
    plan.splitMinutes = 0.05;
    ASSERT_TRUE(Begin(Params("blocked.wav")));
    // Seven seconds reach well past the three-second split. The count taken is not checked, as the
    // worker may end the recording while the push is still going on.
    enginetest::Push(input, EvenNoise(kRate * 7, 2, 3));
    // Nobody has called Stop yet, so this end can only come from the worker.
    ASSERT_TRUE(events.WaitForEnd());
    // The end may be announced shortly before the recorder's state changes, so the state is polled
    // instead of read once.
    EXPECT_TRUE(enginetest::WaitFor([this] { return !record.IsRecording(); }));
    record.Stop(); // nothing left to do

    // The failure is reported after the end, and the first part is still finished and announced
    // properly.
    ASSERT_EQ(events.Kinds(),
              (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded, Kind::OutputFailed}));
    const auto all = events.Events();
    EXPECT_EQ(all[0].path, Wide((dir / "blocked_0.wav").string()));
    EXPECT_FALSE(all[1].autoStopArmed);
    // The failure names the file that could not be opened, not the last one written.
    EXPECT_EQ(all[2].path, Wide((dir / "blocked_1.wav").string()));
    const auto audio = testsupport::DecodeAudioFile((dir / "blocked_0.wav").string());
    ASSERT_TRUE(audio.ok) << audio.error;
    // The tolerance of 0.03 s is 1440 frames, room for the part to run over the interval by the
    // rest of an encoder frame.
    EXPECT_NEAR(audio.Seconds(), 3.0, 0.03);
    EXPECT_NEAR(all[0].seconds, audio.Seconds(), 1e-9);
}

// ---- Automatic stop --------------------------------------------------------------------------

TEST_F(RecordControl, AutoStopEndsAtTheFirstPassAtOrAfterTheLimit) {
    // Armed before the start, in seconds. It counts for one recording only, as the second half of
    // the test shows.
    record.ArmAutoStop(2.0);
    ASSERT_TRUE(Begin(Params("auto.wav", RecordSource::Microphone, 1)));
    // Three times the limit is offered, so the end must come from the limit and not from running
    // out of input.
    enginetest::Push(input, EvenNoise(kRate * 6, 2, 5));
    ASSERT_TRUE(events.WaitForEnd());
    EXPECT_TRUE(enginetest::WaitFor([this] { return !record.IsRecording(); }));

    ASSERT_EQ(events.Kinds(), (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded}));
    const auto all = events.Events();
    EXPECT_TRUE(all[1].autoStopArmed);
    const auto audio = testsupport::DecodeAudioFile((dir / "auto.wav").string());
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_EQ(audio.channels, 1);
    // The length grows by whole encoder frames, so the file may pass the limit by less than one of
    // them.
    const double frameSeconds = static_cast<double>(OutputFile::kDefaultFrameSize) / kRate;
    EXPECT_GE(audio.Seconds(), 2.0);
    EXPECT_LT(audio.Seconds(), 2.0 + frameSeconds);
    EXPECT_NEAR(all[0].seconds, audio.Seconds(), 1e-9);

    // Stop after the worker ended it does nothing more.
    record.Stop();
    EXPECT_EQ(events.Events().size(), 2u);

    // The next recording is not armed any more.
    events.Clear();
    ASSERT_TRUE(Begin(Params("after.wav")));
    enginetest::Push(input, EvenNoise(kRate * 3, 2, 6));
    record.Stop();
    ASSERT_EQ(events.Kinds(), (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded}));
    EXPECT_FALSE(events.Events()[1].autoStopArmed);
    // A limit of 2.0 s still in force would have cut this recording short of the three seconds
    // pushed.
    EXPECT_NEAR(events.Events()[0].seconds, 3.0, 1e-9);
}

// The worker's automatic end and Stop are made to meet. Whichever comes first, there must be one
// finished file and one end, never two of either.
TEST_F(RecordControl, StopMeetingAnAutoStopEndsTheRecordingOnce) {
    for (int round = 0; round < 12; ++round) {
        events.Clear();
        const std::string name = "race" + std::to_string(round) + ".wav";
        // The limits run from 0.2 s to 0.42 s, below the half second pushed, so each round can
        // reach its limit. Moving the limit shifts the moment at which the two endings meet.
        record.ArmAutoStop(0.2 + 0.02 * round);
        ASSERT_TRUE(Begin(Params(name)));
        enginetest::Push(input, EvenNoise(kRate / 2, 2, round));
        record.Stop();
        // Stop returned: the last file is finished and announced, the end is announced.
        EXPECT_FALSE(record.IsRecording());
        // Read without waiting: once Stop has returned, nothing may still be outstanding, even if
        // the worker did the ending.
        const auto kinds = events.Kinds();
        ASSERT_EQ(kinds, (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded}))
            << "round " << round;
        const auto audio = testsupport::DecodeAudioFile((dir / name).string());
        ASSERT_TRUE(audio.ok) << audio.error;
        // The length itself is not fixed, since either side may have ended the recording. Only the
        // announced and the written length must agree.
        EXPECT_NEAR(events.Events()[0].seconds, audio.Seconds(), 1e-9);
    }
}

// ---- Pause -----------------------------------------------------------------------------------

TEST_F(RecordControl, PauseTakesNothingAndTheClocksStandStill) {
    plan.split = true;
    plan.splitMinutes = 0.05;
    ASSERT_TRUE(Begin(Params("paused.wav")));
    // Two seconds before the pause and half a second after it stay below the three-second split,
    // so a second part could only come from counting the paused time.
    const auto first = EvenNoise(kRate * 2, 2, 11);
    EXPECT_EQ(enginetest::Push(input, first), kRate * 2);
    ASSERT_TRUE(enginetest::WaitForWorker(record));
    // The clocks are read after the pause; the worker's last pass before it, which took its
    // frames before the pause, may still be counting them until then.
    ASSERT_TRUE(enginetest::WaitForCounted(
        record, kRate * 2 - record.Context().microphone.fifo.Size(), kRate));

    record.Pause();
    EXPECT_TRUE(record.IsPaused());
    const double total = record.TotalSeconds();
    const double file = record.FileSeconds();
    // Five seconds offered while paused: none is taken, no part is split off.
    EXPECT_EQ(enginetest::Push(input, EvenNoise(kRate * 5, 2, 12)), 0);
    // Gives the worker real time to move the clocks if it still counted. The exact comparisons
    // below are meant: nothing at all may be added.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(record.TotalSeconds(), total);
    EXPECT_EQ(record.FileSeconds(), file);

    record.Resume();
    EXPECT_FALSE(record.IsPaused());
    const auto second = EvenNoise(kRate / 2, 2, 13);
    EXPECT_EQ(enginetest::Push(input, second), kRate / 2);
    record.Stop();

    ASSERT_EQ(events.Kinds(), (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded}));
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"paused_0.wav"});
    const auto audio = testsupport::DecodeAudioFile((dir / "paused_0.wav").string());
    ASSERT_TRUE(audio.ok) << audio.error;
    // The file must go straight from the last frame before the pause to the first one after it,
    // without silence or a gap.
    auto pushed = first;
    pushed.insert(pushed.end(), second.begin(), second.end());
    EXPECT_EQ(ToInt16(audio.samples), Expected(pushed));
    EXPECT_NEAR(events.Events()[0].seconds, 2.5, 1e-9);
}

// ---- Stop --------------------------------------------------------------------------------------

TEST_F(RecordControl, StopKeepsWhatTheResamplerStillHeld) {
    // A second at 44100 Hz recorded at 48000 Hz: the resampler holds back the last frames of
    // what it was given until its input ends; Stop writes them too.
    ASSERT_TRUE(Begin(Params("resampled.wav")));
    const auto noise = EvenNoise(44100, 2, 21);
    // A hundred pushes of 441 frames, 10 ms each. The position counts frames, hence the factor 2
    // for interleaved stereo.
    for (long at = 0; at < 44100; at += 441) {
        ASSERT_TRUE(input.Push(CaptureLane::Microphone, noise.data() + at * 2, 441, 2, 44100));
    }
    record.Stop();
    const auto audio = testsupport::DecodeAudioFile((dir / "resampled.wav").string());
    ASSERT_TRUE(audio.ok) << audio.error;
    // Seconds times the rate gives frames: 48000 are expected, and two either way are allowed for
    // the resampler's rounding.
    EXPECT_NEAR(audio.Seconds() * kRate, kRate, 2.0);
}

// ---- Start failures --------------------------------------------------------------------------

TEST_F(RecordControl, OutputThatCannotBeCreatedLeavesNoFile) {
    // One name lies in a folder that does not exist, the other has an extension that belongs to no
    // format.
    for (const std::string& name : {std::string("missing/x.mp3"), std::string("x.unknownext")}) {
        plan.params = Params(name);
        EXPECT_EQ(record.Start(plan), StartResult::OutputFailed) << name;
        // After a failed Start, capture must refuse to begin as well.
        EXPECT_FALSE(record.StartCapture()) << name;
        EXPECT_TRUE(FilesIn(dir.Path()).empty()) << name;
    }
    // Stopping when nothing was started must announce nothing and leave the state idle.
    record.Stop();
    EXPECT_TRUE(events.Events().empty());
    EXPECT_EQ(record.State(), RecordState::Idle);
    // The engine is usable afterwards.
    ASSERT_TRUE(Begin(Params("fine.mp3")));
    record.Stop();
    EXPECT_EQ(events.Count(Kind::RecordEnded), 1);
}

// One row of the device table: what is to be recorded, which of the two devices is present, and
// what Start must answer.
struct DeviceCase {
    RecordSource source;
    bool microphone;
    bool loopback;
    StartResult expected;
};

// GoogleTest finds this by argument type and uses it in its messages; without it a row would be
// shown as raw bytes.
void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << "source " << static_cast<int>(c.source) << (c.microphone ? " mic" : " no-mic")
        << (c.loopback ? " loopback" : " no-loopback");
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RecordDevices : public RecordControl, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(RecordDevices, MissingDeviceIsNamedAndNoFileStays) {
    const DeviceCase& c = GetParam();
    input.SetDevicesPresent(c.microphone, c.loopback);
    plan.params = Params("devices.mp3", c.source);
    EXPECT_EQ(record.Start(plan), c.expected);
    if (c.expected == StartResult::Ok) {
        ASSERT_TRUE(record.StartCapture());
        record.Stop();
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"devices.mp3"});
    } else {
        // A refused start is told by its result alone: no file and no event may come of it.
        EXPECT_FALSE(record.StartCapture());
        EXPECT_TRUE(FilesIn(dir.Path()).empty());
        EXPECT_TRUE(events.Events().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordDevices,
    ::testing::Values(DeviceCase{RecordSource::Microphone, false, true, StartResult::NoMicrophone},
                      DeviceCase{RecordSource::Microphone, true, false, StartResult::Ok},
                      DeviceCase{RecordSource::SystemSound, true, false, StartResult::NoSpeaker},
                      DeviceCase{RecordSource::SystemSound, false, true, StartResult::Ok},
                      // Recording both names the device that is really missing.
                      DeviceCase{RecordSource::Both, true, false, StartResult::NoSpeaker},
                      DeviceCase{RecordSource::Both, false, true, StartResult::NoMicrophone},
                      DeviceCase{RecordSource::Both, true, true, StartResult::Ok}));

TEST_F(RecordControl, StreamsThatCannotBeOpenedLeaveNothingBehind) {
    // The devices still count as present, so Start succeeds and the failure shows only in
    // StartCapture. The output prepared by then must be gone again.
    input.SetOpenFails(true);
    plan.params = Params("capture.ogg");
    ASSERT_EQ(record.Start(plan), StartResult::Ok);
    EXPECT_FALSE(record.StartCapture());
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
    EXPECT_TRUE(events.Events().empty());
    EXPECT_FALSE(record.IsRecording());
    input.SetOpenFails(false);
    // The same name is used again, so anything the failed attempt still held on to would show
    // here.
    ASSERT_TRUE(Begin(Params("capture.ogg")));
    record.Stop();
    EXPECT_EQ(events.Count(Kind::FileFinished), 1);
}

// ---- Both sources ----------------------------------------------------------------------------

TEST_F(RecordControl, BothSourcesAreMixedIntoOneTrack) {
    ASSERT_TRUE(Begin(Params("both.flac", RecordSource::Both)));
    const long frames = kRate * 2;
    const auto system = testsupport::MakeSine(700.0, kRate, 2, frames, 0.4);
    const auto voice = testsupport::MakeSine(1900.0, kRate, 2, frames, 0.4);
    // The two lanes are fed in turn, so neither runs ahead of the other by more than one push. The
    // frame count must be a multiple of the push size, because a full push is read each time.
    for (long at = 0; at < frames; at += enginetest::kPushFrames) {
        ASSERT_TRUE(
            input.Push(CaptureLane::System, system.data() + at * 2, enginetest::kPushFrames));
        ASSERT_TRUE(
            input.Push(CaptureLane::Microphone, voice.data() + at * 2, enginetest::kPushFrames));
    }
    record.Stop();
    const auto audio = testsupport::DecodeAudioFile((dir / "both.flac").string());
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_NEAR(audio.Seconds(), 2.0, 0.01);
    const auto mono = testsupport::ChannelOf(audio.samples, 2, 0);
    // The mix halves each source: 0.4 times 255/256 times 0.5 is about 0.199. A source that was
    // missing or not halved would fall outside the tolerance.
    EXPECT_NEAR(testsupport::ToneAmplitude(mono, kRate, 700.0), 0.2, 0.02);
    EXPECT_NEAR(testsupport::ToneAmplitude(mono, kRate, 1900.0), 0.2, 0.02);
}

} // namespace

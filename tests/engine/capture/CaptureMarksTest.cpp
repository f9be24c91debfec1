// Marks set during a real recording (tones played into a PulseAudio server of the test's own,
// captured through libpulse) come out as the finished file's chapters, read back with FFmpeg's
// demuxers, at the recorded time the test measured on its own clock: paused time left out,
// each split part holding the marks that fall in it at their times within that part.
#include "engine/FileChapters.h"
#include "tests/engine/capture/LiveRecording.h"
#include "tests/support/ChapterProbe.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

using namespace capturetest;
using testsupport::ProbedChapter;
using testsupport::ReadChapters;
using Clock = std::chrono::steady_clock;

namespace {

// How far a chapter may lie from the moment its mark was set.
constexpr double kTolerance = 0.1;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A recording of the rig's system sound, with the bounds of each mark's recorded time as the
// test's own clock sees them: the engine's clock starts inside StartCapture and stands still
// inside Pause until inside Resume.
class MarkedRecording {
public:
    struct SetMark {
        std::string name;
        double earliest = 0.0; // recorded seconds, at least
        double latest = 0.0;   // and at most
        MarkPlace place;
    };

    explicit MarkedRecording(LiveRig& rig) : rig_(rig) {}

    bool Begin(const std::string& fileName) {
        RecordParams params = Params(RecordSource::SystemSound);
        params.outputPath = Utf8ToWide(rig_.PathFor(fileName));
        rig_.Plan().params = params;
        if (rig_.Engine().Start(rig_.Plan()) != StartResult::Ok) {
            return false;
        }
        startBefore_ = Clock::now();
        const bool started = rig_.Engine().StartCapture();
        startAfter_ = Clock::now();
        return started;
    }
    bool Mark(const std::string& name) {
        const Clock::time_point before = Clock::now();
        const std::optional<MarkPlace> place = rig_.Engine().Mark(name);
        const Clock::time_point after = Clock::now();
        if (!place) {
            return false;
        }
        SetMark mark{name, 0.0, 0.0, *place};
        if (pausedAfter_) {
            // Set while paused: where the recording paused.
            mark.earliest = Seconds(pauseBefore_ - startAfter_) - pausedMost_;
            mark.latest = Seconds(pauseAfter_ - startBefore_) - pausedLeast_;
        } else {
            mark.earliest = Seconds(before - startAfter_) - pausedMost_;
            mark.latest = Seconds(after - startBefore_) - pausedLeast_;
        }
        marks_.push_back(mark);
        return true;
    }
    void Pause() {
        pauseBefore_ = Clock::now();
        rig_.Engine().Pause();
        pauseAfter_ = Clock::now();
        pausedAfter_ = true;
    }
    void Resume() {
        const Clock::time_point before = Clock::now();
        rig_.Engine().Resume();
        const Clock::time_point after = Clock::now();
        pausedLeast_ += Seconds(before - pauseAfter_);
        pausedMost_ += Seconds(after - pauseBefore_);
        pausedAfter_ = false;
    }
    const std::vector<SetMark>& Marks() const { return marks_; }

private:
    LiveRig& rig_;
    Clock::time_point startBefore_, startAfter_, pauseBefore_, pauseAfter_;
    bool pausedAfter_ = false;
    double pausedLeast_ = 0.0;
    double pausedMost_ = 0.0;
    std::vector<SetMark> marks_;
};

// The chapters that stand for marks: an MP4 chapter track begins with an untitled chapter at 0
// when the first mark comes later.
std::vector<ProbedChapter> MarkChapters(const std::string& path) {
    std::vector<ProbedChapter> chapters = ReadChapters(path);
    if (!chapters.empty() && chapters.front().title.empty() &&
        chapters.front().startSeconds == 0.0) {
        chapters.erase(chapters.begin());
    }
    return chapters;
}

void ExpectAt(const ProbedChapter& chapter, const MarkedRecording::SetMark& mark,
              double partStart) {
    EXPECT_EQ(chapter.title, mark.name);
    EXPECT_GE(chapter.startSeconds, mark.earliest - partStart - kTolerance) << mark.name;
    EXPECT_LE(chapter.startSeconds, mark.latest - partStart + kTolerance) << mark.name;
    // The engine told the same moment when the mark was set.
    EXPECT_NEAR(mark.place.partSeconds, chapter.startSeconds, kTolerance) << mark.name;
}

struct FormatCase {
    const char* name;
    const char* extension;
};
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureMarksFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CaptureMarksFormatTest, MarksBecomeTheFilesChaptersAtTheirTimes) {
    const FormatCase c = GetParam();
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));
    const std::string file = std::string("marked.") + c.extension;
    MarkedRecording recording(rig);
    ASSERT_TRUE(recording.Begin(file));
    Sleep(0.7);
    ASSERT_TRUE(recording.Mark("标记 1"));
    Sleep(0.9);
    ASSERT_TRUE(recording.Mark("Second mark"));
    Sleep(0.6);
    rig.Engine().Stop();

    const std::string path = rig.PathFor(file);
    EXPECT_EQ(rig.Events().Count(testsupport::RecordEvent::Kind::MarksNotWritten), 0);
    const std::vector<ProbedChapter> chapters = MarkChapters(path);
    ASSERT_EQ(chapters.size(), 2u);
    for (size_t i = 0; i < chapters.size(); ++i) {
        const MarkedRecording::SetMark& mark = recording.Marks()[i];
        EXPECT_EQ(WideToUtf8(mark.place.partPath), path);
        EXPECT_DOUBLE_EQ(mark.place.recordedSeconds, mark.place.partSeconds);
        ExpectAt(chapters[i], mark, 0.0);
    }
    // The file still plays whole, with the tone.
    const testsupport::DecodedAudio audio = testsupport::DecodeAudioFile(path);
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_GT(audio.Seconds(), 2.0);
    EXPECT_GT(Level(Steady(audio, 0.5, 0.3), audio.sampleRate, kSystemHz), 0.1);
}

INSTANTIATE_TEST_SUITE_P(Formats, CaptureMarksFormatTest,
                         ::testing::Values(FormatCase{"MP3", "mp3"}, FormatCase{"M4A", "m4a"},
                                           FormatCase{"OGG", "ogg"}, FormatCase{"FLAC", "flac"},
                                           FormatCase{"WMA", "wma"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureMarks, AKindWithoutChaptersKeepsTheMarksInATextFileBesideIt) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));
    MarkedRecording recording(rig);
    ASSERT_TRUE(recording.Begin("marked.wav"));
    Sleep(0.8);
    ASSERT_TRUE(recording.Mark("标记 1"));
    Sleep(0.5);
    rig.Engine().Stop();

    std::ifstream text(rig.PathFor("marked.wav.marks.txt"));
    ASSERT_TRUE(text.good());
    std::string line;
    ASSERT_TRUE(std::getline(text, line));
    // "00:00:00.800  标记 1": a time and the name, two spaces apart.
    int h = -1, m = -1, s = -1, ms = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d:%d:%d.%d", &h, &m, &s, &ms), 4) << line;
    const double seconds = h * 3600 + m * 60 + s + ms / 1000.0;
    const MarkedRecording::SetMark& mark = recording.Marks()[0];
    EXPECT_GE(seconds, mark.earliest - kTolerance);
    EXPECT_LE(seconds, mark.latest + kTolerance);
    EXPECT_EQ(line.substr(12), "  标记 1");
    EXPECT_FALSE(std::getline(text, line));
    EXPECT_TRUE(ReadChapters(rig.PathFor("marked.wav")).empty());
}

TEST(CaptureMarks, PausedTimeDoesNotCount) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));
    MarkedRecording recording(rig);
    ASSERT_TRUE(recording.Begin("paused.mp3"));
    Sleep(0.6);
    ASSERT_TRUE(recording.Mark("before the pause"));
    Sleep(0.4);
    recording.Pause();
    Sleep(0.5);
    ASSERT_TRUE(recording.Mark("while paused"));
    Sleep(0.7);
    recording.Resume();
    Sleep(0.6);
    ASSERT_TRUE(recording.Mark("after the pause"));
    Sleep(0.4);
    rig.Engine().Stop();

    const std::vector<ProbedChapter> chapters = MarkChapters(rig.PathFor("paused.mp3"));
    ASSERT_EQ(chapters.size(), 3u);
    for (size_t i = 0; i < chapters.size(); ++i) {
        ExpectAt(chapters[i], recording.Marks()[i], 0.0);
    }
    // The pause (1.2 s) is not in the file: the last mark lies about 1.6 s in, not 2.8 s.
    EXPECT_LT(chapters[2].startSeconds, 2.4);
}

TEST(CaptureMarks, EachSplitPartHoldsTheMarksThatFallInIt) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));
    rig.Plan().split = true;
    rig.Plan().splitMinutes = 2.0 / 60.0; // parts of two seconds
    MarkedRecording recording(rig);
    ASSERT_TRUE(recording.Begin("split.flac"));
    Sleep(0.7);
    ASSERT_TRUE(recording.Mark("标记 1"));
    Sleep(1.0);
    ASSERT_TRUE(recording.Mark("标记 2")); // about 1.7 s: still the first part
    Sleep(0.8);
    ASSERT_TRUE(recording.Mark("标记 3")); // about 2.5 s: the second part
    Sleep(2.2);
    ASSERT_TRUE(recording.Mark("标记 4")); // about 4.7 s: the third part
    Sleep(0.6);
    rig.Engine().Stop();

    // The parts in order as the engine finished them, each one's length as decoded.
    std::vector<std::string> parts;
    std::vector<double> partStarts;
    double start = 0.0;
    for (const testsupport::RecordEvent& event : rig.Events().Events()) {
        if (event.kind == testsupport::RecordEvent::Kind::FileFinished) {
            parts.push_back(WideToUtf8(event.path));
            partStarts.push_back(start);
            const testsupport::DecodedAudio audio = testsupport::DecodeAudioFile(parts.back());
            ASSERT_TRUE(audio.ok) << audio.error;
            start += audio.Seconds();
        }
    }
    ASSERT_GE(parts.size(), 3u);

    // Each mark is in the part the engine named when it was set, at its time within that part.
    std::map<std::string, std::vector<ProbedChapter>> chaptersOf;
    for (const std::string& part : parts) {
        chaptersOf[part] = MarkChapters(part);
    }
    size_t found = 0;
    for (const MarkedRecording::SetMark& mark : recording.Marks()) {
        const std::string part = WideToUtf8(mark.place.partPath);
        const auto at = std::find(parts.begin(), parts.end(), part);
        ASSERT_NE(at, parts.end()) << part;
        const double partStart = partStarts[static_cast<size_t>(at - parts.begin())];
        const double partEnd =
            at + 1 == parts.end() ? start : partStarts[static_cast<size_t>(at - parts.begin()) + 1];
        const std::vector<ProbedChapter>& chapters = chaptersOf[part];
        const auto chapter =
            std::find_if(chapters.begin(), chapters.end(),
                         [&](const ProbedChapter& c) { return c.title == mark.name; });
        ASSERT_NE(chapter, chapters.end()) << mark.name << " in " << part;
        ExpectAt(*chapter, mark, partStart);
        EXPECT_LT(chapter->startSeconds, partEnd - partStart) << mark.name;
        ++found;
    }
    EXPECT_EQ(found, 4u);
    // The marks span more than two parts' length: they cannot all be in one part.
    std::set<std::wstring> partsMarked;
    for (const MarkedRecording::SetMark& mark : recording.Marks()) {
        partsMarked.insert(mark.place.partPath);
    }
    EXPECT_GE(partsMarked.size(), 3u);
    size_t total = 0;
    for (const auto& [part, chapters] : chaptersOf) {
        total += chapters.size();
    }
    EXPECT_EQ(total, 4u);
}

} // namespace

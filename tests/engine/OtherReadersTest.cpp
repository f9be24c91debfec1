// Recordings as other programs read them: the length that ffprobe, GStreamer (the desktop's
// music and video players) and mutagen (the tag library of several music players) report,
// and the tags mutagen finds. M4A files, written in fragments while recording, must be
// standard MP4 files once finished, split parts included.
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/FedRecording.h"
#include "tests/support/RecordEvents.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

using enginetest::Utf8;

namespace {

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Standard output of a shell command (its errors are dropped).
std::string Run(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    pclose(pipe);
    return output;
}

double FfprobeSeconds(const std::string& path) {
    const std::string out = Run("ffprobe -v error -show_entries format=duration -of "
                                "default=noprint_wrappers=1:nokey=1 " +
                                Quoted(path));
    return out.empty() ? -1.0 : std::stod(out);
}

// "Duration: 0:00:03.094000000" of gst-discoverer-1.0; -1 when it reports none.
double GstreamerSeconds(const std::string& path) {
    const std::string out = Run("gst-discoverer-1.0 " + Quoted(path));
    const size_t at = out.find("Duration: ");
    int hours = 0;
    int minutes = 0;
    double seconds = 0.0;
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + at, "Duration: %d:%d:%lf", &hours, &minutes, &seconds) != 3) {
        return -1.0;
    }
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

// "key=value" lines of the mutagen probe: length, title, artist, album.
std::map<std::string, std::string> MutagenReading(const std::string& path) {
    std::map<std::string, std::string> values;
    std::istringstream lines(Run("/usr/bin/python3 " + Quoted(MUTAGEN_PROBE) + " " + Quoted(path)));
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return values;
}

// Counts the top-level boxes of an MP4 file by type.
std::map<std::string, int> TopLevelBoxes(const std::string& path) {
    std::map<std::string, int> counts;
    std::ifstream file(path, std::ios::binary);
    for (;;) {
        unsigned char header[16];
        if (!file.read(reinterpret_cast<char*>(header), 8)) {
            break;
        }
        uint64_t size = (uint64_t{header[0]} << 24) | (uint64_t{header[1]} << 16) |
                        (uint64_t{header[2]} << 8) | header[3];
        const std::string type(reinterpret_cast<const char*>(header + 4), 4);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (!file.read(reinterpret_cast<char*>(header + 8), 8)) {
                break;
            }
            size = 0;
            for (int i = 8; i < 16; ++i) {
                size = (size << 8) | header[i];
            }
            headerSize = 16;
        }
        ++counts[type];
        if (size == 0) {
            break; // the box runs to the end of the file
        }
        if (size < headerSize) {
            ++counts["<broken>"];
            break;
        }
        file.seekg(static_cast<std::streamoff>(size - headerSize), std::ios::cur);
    }
    return counts;
}

const std::map<std::wstring, std::wstring> kTags = {
    {L"TITLE", L"周一例会 录音"}, {L"ARTIST", L"岚音"}, {L"ALBUM", L"Calls"}};

// Records `seconds` of a tone into `path` (split every `splitMinutes` when above zero) and
// returns the files announced.
std::vector<testsupport::RecordEvent> RecordTone(const std::string& path, double seconds,
                                                 double splitMinutes = 0.0) {
    enginetest::FedRecording fed(path);
    fed.params.sampleRate = 44100;
    fed.params.tags = kTags;
    Record& record = fed.record;
    fed.plan.split = splitMinutes > 0.0;
    fed.plan.splitMinutes = splitMinutes;
    if (!fed.Begin()) {
        return {};
    }
    const int frames = static_cast<int>(seconds * 48000);
    enginetest::Push(fed.input, testsupport::MakeSine(1000.0, 48000, 2, frames, 0.5));
    // Splitting happens while recording, not in the drain at the stop: let the worker take
    // all but its last pass.
    enginetest::WaitFor([&record, seconds] { return record.TotalSeconds() >= seconds - 0.1; });
    record.Stop();
    std::vector<testsupport::RecordEvent> files;
    for (const auto& event : fed.events.Events()) {
        if (event.kind == testsupport::RecordEvent::Kind::FileFinished) {
            files.push_back(event);
        }
    }
    return files;
}

class OtherReaders : public ::testing::TestWithParam<OutputFormat> {};

TEST_P(OtherReaders, ReadTheLengthFfprobeReadsAndTheTags) {
    const FormatInfo& info = FormatInfoFor(GetParam());
    testsupport::TempDir dir;
    const std::string file = (dir / ("2024-05-01_093000." + Utf8(info.extension))).string();
    ASSERT_EQ(RecordTone(file, 3.07).size(), 1U);

    const double ffprobe = FfprobeSeconds(file);
    EXPECT_NEAR(ffprobe, 3.07, 0.1);
    const auto tags = MutagenReading(file);
    ASSERT_TRUE(tags.count("length")) << "mutagen cannot read " << file;
    EXPECT_NEAR(std::stod(tags.at("length")), ffprobe, 0.05) << "mutagen";
    EXPECT_EQ(tags.at("title"), Utf8(kTags.at(L"TITLE")));
    EXPECT_EQ(tags.at("artist"), Utf8(kTags.at(L"ARTIST")));
    EXPECT_EQ(tags.at("album"), Utf8(kTags.at(L"ALBUM")));
    if (GetParam() != OutputFormat::Wma) { // GStreamer reads ASF only with the "ugly" plugins
        EXPECT_NEAR(GstreamerSeconds(file), ffprobe, 0.05) << "gst-discoverer-1.0";
    }
}

INSTANTIATE_TEST_SUITE_P(TaggedFormats, OtherReaders,
                         ::testing::Values(OutputFormat::Mp3, OutputFormat::Ogg, OutputFormat::Flac,
                                           OutputFormat::M4a, OutputFormat::Wma),
                         [](const ::testing::TestParamInfo<OutputFormat>& info) {
                             return Utf8(FormatInfoFor(info.param).listText);
                         });

TEST(OtherReaders, FinishedM4aPartsAreStandardMp4WithOneIndex) {
    testsupport::TempDir dir;
    // Parts of 1.2 s: two whole parts and the rest in a third.
    const auto files = RecordTone((dir / "split.m4a").string(), 3.0, 0.02);
    ASSERT_EQ(files.size(), 3U);
    for (const auto& part : files) {
        const std::string path = Utf8(part.path);
        const auto boxes = TopLevelBoxes(path);
        EXPECT_EQ(boxes.count("moov") ? boxes.at("moov") : 0, 1) << path;
        EXPECT_EQ(boxes.count("moof"), 0U) << path;
        EXPECT_EQ(boxes.count("<broken>"), 0U) << path;
        const double ffprobe = FfprobeSeconds(path);
        EXPECT_NEAR(ffprobe, part.seconds, 0.1) << path;
        EXPECT_NEAR(GstreamerSeconds(path), ffprobe, 0.05) << path;
        const auto tags = MutagenReading(path);
        ASSERT_TRUE(tags.count("length")) << path;
        EXPECT_NEAR(std::stod(tags.at("length")), ffprobe, 0.05) << path;
        EXPECT_EQ(tags.at("title"), Utf8(kTags.at(L"TITLE"))) << path;
    }
    // Nothing but the parts is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              3);
}

} // namespace

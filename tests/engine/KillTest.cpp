// Never lose a recording: a recording process killed in the middle of its work leaves a file
// that opens and decodes up to at most two seconds before the kill, in every format; with
// track files, the mix and both track files do.
#include "engine/TrackFileName.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a separate recording process, kills it without warning and checks how much of its output
// still decodes. The helper returns the last progress value read from the child's standard output,
// and both parameterized tests use that value as the yardstick for the decoded length. The child
// has to be reaped before decoding, so that nothing writes to the files any more.
extern char** environ;

namespace {

// Runs the recording process on `file`, reads its progress lines and kills it with SIGKILL
// once it reports `killAtSeconds` of encoded audio (with `tracks`: recording both sources with
// their track files). Returns the last seconds it reported.
double RecordAndKill(const std::string& file, double killAtSeconds, bool tracks = false) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return -1.0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, which carries its "T <seconds>"
    // lines here.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string program = ENGINE_RECORD_CHILD;
    std::string tracksFlag = "--tracks";
    // The array only points into `program`, `tracksFlag` and `file`, so these must outlive the
    // spawn call. The output file goes last, where the child looks for it.
    std::vector<char*> argv = {program.data()};
    if (tracks) {
        argv.push_back(tracksFlag.data());
    }
    argv.push_back(const_cast<char*>(file.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end open, `fgets` would never see end of file if the child
    // exited early.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return -1.0;
    }
    FILE* progress = fdopen(pipeFds[0], "r");
    double reported = -1.0;
    char line[128];
    while (progress != nullptr && std::fgets(line, sizeof line, progress) != nullptr) {
        double seconds = 0.0;
        if (std::sscanf(line, "T %lf", &seconds) == 1) {
            reported = seconds;
            // The first report at or past the limit ends the loop: with 6.0, a report of 5.9 reads
            // on and 6.15 stops.
            if (seconds >= killAtSeconds) {
                break;
            }
        }
    }
    // SIGKILL cannot be caught, so the child gets no chance to finish its file. A child that
    // already exited remains a zombie until `waitpid`, so its pid cannot have been reused.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (progress != nullptr) {
        std::fclose(progress);
    }
    return reported;
}

} // namespace

// GoogleTest finds this through argument-dependent lookup, so it stays outside the unnamed
// namespace.
void PrintTo(OutputFormat format, std::ostream* os) {
    *os << enginetest::Utf8(FormatInfoFor(format).listText);
}

namespace {

class RecordKilled : public ::testing::TestWithParam<OutputFormat> {};

TEST_P(RecordKilled, FileDecodesUpToTwoSecondsBeforeTheKill) {
    testsupport::TempDir dir;
    const std::string file =
        (dir / ("killed." + enginetest::Utf8(FormatInfoFor(GetParam()).extension))).string();
    const double reported = RecordAndKill(file, 6.0);
    // Also catches the -1.0 of a failed start, which would turn the limit below into -3.0 and let
    // any decodable file pass.
    ASSERT_GE(reported, 6.0) << "the recording process did not get going";
    const auto audio = testsupport::DecodeAudioFile(file);
    ASSERT_TRUE(audio.ok) << audio.error;
    // A last report of 6.2 s demands at least 4.2 s of decoded audio.
    EXPECT_GE(audio.Seconds(), reported - 2.0);
}

INSTANTIATE_TEST_SUITE_P(EightFormats, RecordKilled,
                         ::testing::Values(OutputFormat::Mp3, OutputFormat::Wav, OutputFormat::Ogg,
                                           OutputFormat::Flac, OutputFormat::Mp2, OutputFormat::M4a,
                                           OutputFormat::Ac3, OutputFormat::Wma),
                         [](const ::testing::TestParamInfo<OutputFormat>& info) {
                             // The text becomes part of the test name, so it must be unique per
                             // format and hold only letters, digits and underscores.
                             return enginetest::Utf8(FormatInfoFor(info.param).listText);
                         });

class RecordKilledWithTracks : public ::testing::TestWithParam<OutputFormat> {};

TEST_P(RecordKilledWithTracks, MixAndTrackFilesDecodeUpToTwoSecondsBeforeTheKill) {
    testsupport::TempDir dir;
    const std::string file =
        (dir / ("killed." + enginetest::Utf8(FormatInfoFor(GetParam()).extension))).string();
    const double reported = RecordAndKill(file, 6.0, true);
    ASSERT_GE(reported, 6.0) << "the recording process did not get going";
    std::vector<std::string> files = {file};
    // The track paths are derived from the mix path, so a track file missing on disk fails at
    // decoding.
    for (const std::wstring& track : TrackFileNames(enginetest::Wide(file))) {
        files.push_back(enginetest::Utf8(track));
    }
    for (const std::string& path : files) {
        const auto audio = testsupport::DecodeAudioFile(path);
        ASSERT_TRUE(audio.ok) << path << ": " << audio.error;
        EXPECT_GE(audio.Seconds(), reported - 2.0) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(FourFormats, RecordKilledWithTracks,
                         ::testing::Values(OutputFormat::Mp3, OutputFormat::Wav, OutputFormat::Flac,
                                           OutputFormat::M4a),
                         [](const ::testing::TestParamInfo<OutputFormat>& info) {
                             return enginetest::Utf8(FormatInfoFor(info.param).listText);
                         });

} // namespace

// A finished M4A recording is rewritten through a hidden temporary copy beside it. When the
// program dies during that copy the copy stays behind; the next recording into the folder
// removes it, and only it: other hidden files, links, folders and a copy still being written
// (by another instance of the program) stay.
#include "engine/Mp4Remux.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/FedRecording.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/RecordEvents.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Records `seconds` of a tone into `file` and stops; true when it was recorded.
bool RecordTone(const std::string& file, double seconds) {
    enginetest::FedRecording fed(file);
    if (!fed.Begin()) {
        return false;
    }
    enginetest::Push(
        fed.input, testsupport::MakeSine(440.0, 48000, 2, static_cast<int>(seconds * 48000), 0.5));
    enginetest::WaitForWorker(fed.record);
    fed.record.Stop();
    return fed.events.Count(testsupport::RecordEvent::Kind::FileFinished) == 1;
}

// Rewrites `file` in a process of its own whose files may not grow past `limitBytes`: the
// kernel ends it (SIGXFSZ) in the middle of writing the copy. Returns the child's status.
int RemuxKilledDuringTheCopy(const std::string& file, rlim_t limitBytes) {
    std::string program = ENGINE_RECORD_CHILD;
    std::string mode = "--remux";
    std::string target = file;
    std::vector<char*> argv = {program.data(), mode.data(), target.data(), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = limitBytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_DFL); // this test's process ignores it (the engine does)
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return -1;
    }
    return status;
}

std::vector<std::string> HiddenNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] == '.') {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

void MakeOld(const fs::path& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST(RemuxLeftover, ACopyLeftByAKilledRemuxIsRemovedAtTheNextRecordingAndNothingElse) {
    testsupport::TempDir dir;
    const fs::path folder = dir.Path();
    const std::string first = (folder / "call.m4a").string();
    ASSERT_TRUE(RecordTone(first, 8.0));
    const auto originalSize = fs::file_size(first);
    ASSERT_GT(originalSize, 48u << 10);

    const int status = RemuxKilledDuringTheCopy(first, 32 << 10);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    // The original is untouched; its copy is left behind.
    EXPECT_EQ(fs::file_size(first), originalSize);
    const std::vector<std::string> left = HiddenNames(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(IsRemuxTemporaryName(left[0])) << left[0];
    EXPECT_EQ(left[0].rfind(".call.m4a.sonaverk-remux.", 0), 0u) << left[0];
    MakeOld(folder / left[0]);

    // What is not ours, or is still being written, stays.
    const std::vector<std::string> kept = {
        ".call.m4a.Ab3dE9.m4a",                 // a name of the same shape without our mark
        ".call.m4a.sonaverk-remux.Ab3.m4a",     // too few letters
        ".call.m4a.sonaverk-remux.Ab3dE9.m4a~", // another extension's shape
        ".sonaverk-remux.Ab3dE9.m4a",           // no original name
        ".notes.txt",
    };
    for (const std::string& name : kept) {
        Write(folder / name, "user data");
        MakeOld(folder / name);
    }
    const std::string fresh = ".other.m4a.sonaverk-remux.Zz9Yy8.m4a"; // a remux under way
    Write(folder / fresh, "copy in progress");
    const std::string folderName = ".old.m4a.sonaverk-remux.Qq1Ww2.m4a";
    fs::create_directory(folder / folderName);
    Write(folder / "user.m4a", "the user's own file");
    const std::string link = ".link.m4a.sonaverk-remux.Ee4Rr5.m4a";
    fs::create_symlink(folder / "user.m4a", folder / link);

    const std::string second = (folder / "next.m4a").string();
    ASSERT_TRUE(RecordTone(second, 1.0));

    std::vector<std::string> expected = kept;
    expected.push_back(fresh);
    expected.push_back(folderName);
    expected.push_back(link);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(HiddenNames(folder), expected);
    EXPECT_TRUE(fs::exists(folder / "user.m4a"));
    for (const std::string& file : {first, second}) {
        const auto audio = testsupport::DecodeAudioFile(file);
        EXPECT_TRUE(audio.ok) << file << ": " << audio.error;
    }
}

} // namespace

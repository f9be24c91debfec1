/*
 * Runs a copy of pacat as a child process, under a name the test chooses. Play and Record only
 * build the arguments; Spawn ends any earlier child and starts the new one. The shared state is
 * pid_, positive while there is a child to wait for and -1 otherwise, and both Stop and Running
 * reset it once the child has been collected.
 */
#include "tests/support/AppPlayer.h"

#include "tests/support/ToneAnalysis.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

AppPlayer::AppPlayer(std::string binary) : binary_(std::move(binary)) {
    // With an error code the copy does not throw; if it fails, Spawn finds no program to start and
    // returns false.
    std::error_code error;
    std::filesystem::copy_file("/usr/bin/pacat", dir_ / binary_,
                               std::filesystem::copy_options::overwrite_existing, error);
}

AppPlayer::~AppPlayer() {
    Stop();
}

bool AppPlayer::Spawn(const std::vector<std::string>& arguments) {
    Stop();
    std::vector<std::string> all{(dir_ / binary_).string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of all, which must not change or go away until
    // posix_spawn has returned.
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its output would hold a test runner's pipe open.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int result = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        // After a failed spawn the content of pid_ is not specified, and Stop must not signal a
        // stray number.
        pid_ = -1;
        return false;
    }
    return true;
}

bool AppPlayer::Play(const std::string& sink, double frequencyHz, double seconds, double amplitude,
                     int latencyMs) {
    constexpr int kRate = 48000;
    const std::string tone = (dir_ / "tone.raw").string();
    {
        const auto pcm =
            MakeSine(frequencyHz, kRate, 2, static_cast<int>(seconds * kRate), amplitude);
        // The inner block closes the file, and so flushes it, before pacat opens it.
        std::ofstream file(tone, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(pcm.data()),
                   static_cast<std::streamsize>(pcm.size() * sizeof(int16_t)));
        if (!file) {
            return false;
        }
    }
    return Spawn({"--playback", "--raw", "--device=" + sink, "--format=s16le",
                  "--rate=" + std::to_string(kRate), "--channels=2",
                  "--latency-msec=" + std::to_string(latencyMs), tone});
}

bool AppPlayer::Record(const std::string& source) {
    std::vector<std::string> arguments{"--record",     "--raw",        "--format=s16le",
                                       "--rate=48000", "--channels=2", "--latency-msec=40"};
    // Without a device argument pacat records from the server's default source.
    if (!source.empty()) {
        arguments.push_back("--device=" + source);
    }
    return Spawn(arguments);
}

void AppPlayer::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Waiting collects the child, so no zombie is left and its stream's process is gone when
        // Stop returns.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

bool AppPlayer::Running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    // WNOHANG gives 0 while the child runs. Once it has ended, this call collects it, and the
    // number may then be reused, so pid_ is cleared.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

} // namespace testsupport

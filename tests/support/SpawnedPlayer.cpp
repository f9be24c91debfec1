/*
 * Starts a player with posix_spawnp and ends it in the destructor, and has sox write the tone
 * files through the shell.
 */
#include "tests/support/SpawnedPlayer.h"

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace testsupport {

SpawnedPlayer::SpawnedPlayer(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // The closing null is always present, so a size below 2 means no program was given. The -1
    // keeps the destructor from signalling a pid that was never started.
    if (argv.size() < 2 ||
        posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
}

std::vector<std::string> SpawnedPlayer::Paplay(const std::string& sink, const std::string& file) {
    return {"paplay", "--device=" + sink, file};
}

SpawnedPlayer::~SpawnedPlayer() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        // Reaps the killed child, which would otherwise stay a zombie.
        waitpid(pid_, nullptr, 0);
    }
}

bool WriteSoxTone(const std::string& path, double hz, double seconds) {
    const std::string command = "sox -n -r 48000 -c 2 -b 16 '" + path + "' synth " +
                                std::to_string(seconds) + " sine " + std::to_string(hz) +
                                " vol 0.3 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

} // namespace testsupport

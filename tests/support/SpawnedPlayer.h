#pragma once
// A player program (paplay, pacat, ...) started for a test with posix_spawnp and killed when it
// goes, as a music or call program plays beside the recorder; and tone files written with sox
// for such players.
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class SpawnedPlayer {
public:
    // `arguments[0]` is looked up on PATH.
    explicit SpawnedPlayer(std::vector<std::string> arguments);
    // paplay at its default latency (the server's two-second buffer) playing `file` into `sink`.
    static std::vector<std::string> Paplay(const std::string& sink, const std::string& file);
    ~SpawnedPlayer();
    SpawnedPlayer(const SpawnedPlayer&) = delete;
    SpawnedPlayer& operator=(const SpawnedPlayer&) = delete;
    bool Ok() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// A sine of `hz` at 0.3 of full scale, `seconds` long, 48 kHz 16-bit stereo, written by sox to
// `path`; false when sox failed.
bool WriteSoxTone(const std::string& path, double hz, double seconds);

} // namespace testsupport

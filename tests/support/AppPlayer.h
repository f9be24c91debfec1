#pragma once
// A program of a name of its own that plays a tone into a sink, or records from a source, on
// the test's sound server: a copy of pacat under that name, so that the server reports the
// name as the stream's `application.process.binary` (libpulse takes it from the running
// file). pacat picks its mode from its own name, so a name holds neither "play" nor "rec".
// Each Play or Record is one process with one stream; two of the same name are one
// application's two streams. The process ends with the object.
#include "tests/support/TempDir.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class AppPlayer {
public:
    explicit AppPlayer(std::string binary);
    ~AppPlayer();
    AppPlayer(const AppPlayer&) = delete;
    AppPlayer& operator=(const AppPlayer&) = delete;

    // Plays a sine of `frequencyHz` for `seconds` into `sink` with a short latency, as a
    // call's program does; false when the program could not be started.
    bool Play(const std::string& sink, double frequencyHz, double seconds, double amplitude = 0.5,
              int latencyMs = 20);
    // Records from `source` (the default source when empty) and throws the sound away.
    bool Record(const std::string& source = {});
    // Ends the program (SIGTERM) and waits for it.
    void Stop();
    bool Running();
    pid_t Pid() const { return pid_; }
    const std::string& Binary() const { return binary_; }

private:
    bool Spawn(const std::vector<std::string>& arguments);

    std::string binary_;
    TempDir dir_;
    pid_t pid_ = -1;
};

} // namespace testsupport

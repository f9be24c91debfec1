#pragma once
// The rule by which a call is told from the sound server's streams. A program is in a call
// when it holds a running record stream on an input source and a running playback stream, both
// for at least kHoldMs. A program is known by its process binary (application.process.binary;
// its application.name when it gives none), so a browser counts like any other program, its
// call tabs and its videos alike. Never a call:
//   - this program's own streams;
//   - level meters and mixers (the desktop's volume control): their record streams are
//     peak-detect or monitor streams;
//   - a record stream on the monitor of a sink (it takes what is played, not a voice), unless
//     that monitor is the server's default source, which always counts as the microphone;
//   - a program on the ignore list (programs that keep the microphone open outside calls).
// A call ends when its program has released the microphone (no such record stream) for
// kReleaseMs.
//
// Fed with the streams as they are now and a time in milliseconds on a steady clock, as
// often as its owner likes (each change is found at the next look). Qt-free; one owner.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CallDetector {
public:
    // How long both streams must run before it counts as a call.
    static constexpr int64_t kHoldMs = 3000;
    // How long the microphone must be released before the call counts as ended.
    static constexpr int64_t kReleaseMs = 10000;

    // One stream of another program, as far as the rule needs it.
    struct Stream {
        bool record = false;     // a record stream (else a playback stream)
        std::string binary;      // application.process.binary
        std::string name;        // application.name
        bool corked = false;     // paused by its program
        bool ours = false;       // a stream of this program
        bool peakDetect = false; // a level meter's (peak-detect or monitor) stream
        // Record: its source is the monitor of a sink, and not the server's default source.
        bool onMonitor = false;
    };

    struct Event {
        enum class Kind { Started, Ended };
        Kind kind = Kind::Started;
        std::string program; // the program's key (its binary)
        std::string name;    // what to call it (application.name, else the binary)
    };

    // Binaries never treated as calls.
    void SetIgnored(std::vector<std::string> binaries);
    // One look at the server's streams at `nowMs`; what began or ended since the last look.
    std::vector<Event> Look(const std::vector<Stream>& streams, int64_t nowMs);
    // Programs in a call now.
    std::vector<std::string> Calls() const;
    // Forgets everything (the server went away: its streams are gone).
    void Reset() { programs_.clear(); }

private:
    struct Program {
        std::string name;
        int64_t recordingSince = -1; // holds a qualifying record stream since
        int64_t playingSince = -1;   // holds a running playback stream since
        int64_t releasedSince = -1;  // in a call, without a record stream since
        bool call = false;
    };
    static std::string KeyOf(const Stream& stream);
    bool Ignored(const std::string& key) const;

    std::vector<std::string> ignored_;
    std::map<std::string, Program> programs_;
};

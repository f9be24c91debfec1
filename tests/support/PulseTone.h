#pragma once
// Plays and records sound on the test environment's PulseAudio server, so tests can feed
// real devices: a tone into "speakers" is system sound, a tone into "micsink" is the microphone.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Plays a sine into a sink on its own thread until stopped or destroyed.
class PulseTone {
public:
    // `sink` is a sink name ("speakers", "micsink"); amplitude is a fraction of full scale.
    PulseTone(std::string sink, double frequencyHz, double amplitude = 0.5, int rate = 48000,
              int channels = 2);
    ~PulseTone();
    PulseTone(const PulseTone&) = delete;
    PulseTone& operator=(const PulseTone&) = delete;

    bool Start(); // false when the server refused the stream
    void Stop();  // returns once the thread has ended
    bool Running() const { return running_.load(); }

private:
    void Loop();

    std::string sink_;
    double frequencyHz_;
    double amplitude_;
    int rate_;
    int channels_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::atomic<int> started_{0}; // 0 waiting, 1 ok, -1 failed
    std::thread thread_;
};

// Records `seconds` from a source ("speakers.monitor", "micsink.monitor") as interleaved
// floats. Returns an empty buffer when the server refused.
std::vector<float> RecordFromSource(const std::string& source, double seconds, int rate = 48000,
                                    int channels = 2);

// A mono sound for a sink, played as two equal channels.
struct SinkSound {
    std::string sink;
    std::vector<float> mono;
};
// Plays each sound into its sink at `rate` Hz, all together (in step to within one 10 ms
// chunk plus the sinks' latencies, 40 ms each), and returns when all have played.
bool PlayTogether(const std::vector<SinkSound>& sounds, int rate = 48000);

// Runs a pactl command line (arguments after "pactl"); returns its exit status.
int Pactl(const std::string& arguments);

} // namespace testsupport

// The player against a PulseAudio server of the test's own: files written with FFmpeg are
// played on the server's default sink ("speakers"), and what reaches the sink's monitor is
// checked.
#include "engine/MusicPlay.h"
#include "engine/ServerStreamWatch.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/PulseTone.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToneAnalysis.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testsupport;

namespace {

constexpr int kMonitorRate = 48000;
// Generous bound for waiting on things that must happen; only a hang reaches it.
constexpr std::chrono::seconds kHangLimit{30};

// Counts end-of-playback reports.
class DoneCounter : public IPlaybackListener {
public:
    void OnPlaybackDone() override {
        std::lock_guard<std::mutex> guard(lock_);
        ++count_;
        changed_.notify_all();
    }
    // Waits until at least `count` reports came; false when none came before the limit.
    bool WaitFor(int count) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, kHangLimit, [&] { return count_ >= count; });
    }
    int Count() {
        std::lock_guard<std::mutex> guard(lock_);
        return count_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int count_ = 0;
};

// Writes a sine of `seconds` with the ffmpeg command line; the codec follows the extension.
std::string MakeToneFile(const TempDir& dir, const std::string& name, double frequencyHz, int rate,
                         int channels, double seconds, double amplitude = 0.5) {
    const std::string path = (dir / name).string();
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=" + std::to_string(amplitude) +
        "*sin(2*PI*" + std::to_string(frequencyHz) + "*t):s=" + std::to_string(rate) +
        ":d=" + std::to_string(seconds) + "' -ac " + std::to_string(channels) + " '" + path + "'";
    return std::system(command.c_str()) == 0 ? path : std::string();
}

std::wstring Wide(const std::string& path) {
    return std::wstring(path.begin(), path.end());
}

// Records the monitor of "speakers" on a thread while a test plays.
class MonitorRecording {
public:
    explicit MonitorRecording(double seconds)
        : thread_([this, seconds] {
              samples_ = RecordFromSource("speakers.monitor", seconds, kMonitorRate, 1);
          }) {}
    ~MonitorRecording() { Join(); }
    const std::vector<float>& Samples() {
        Join();
        return samples_;
    }

private:
    void Join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    std::vector<float> samples_;
    std::thread thread_;
};

// Seconds of `mono` in which the tone is clearly present, in blocks of 50 ms.
double ToneSeconds(const std::vector<float>& mono, double frequencyHz, double threshold) {
    const size_t block = kMonitorRate / 20;
    int blocks = 0;
    for (size_t start = 0; start + block <= mono.size(); start += block) {
        const std::vector<float> part(mono.begin() + static_cast<long>(start),
                                      mono.begin() + static_cast<long>(start + block));
        if (ToneAmplitude(part, kMonitorRate, frequencyHz) > threshold) {
            ++blocks;
        }
    }
    return blocks / 20.0;
}

// The samples after the last block holding the tone.
std::vector<float> AfterTone(const std::vector<float>& mono, double frequencyHz) {
    const size_t block = kMonitorRate / 20;
    size_t end = 0;
    for (size_t start = 0; start + block <= mono.size(); start += block) {
        const std::vector<float> part(mono.begin() + static_cast<long>(start),
                                      mono.begin() + static_cast<long>(start + block));
        if (ToneAmplitude(part, kMonitorRate, frequencyHz) > 0.05) {
            end = start + block;
        }
    }
    return std::vector<float>(mono.begin() + static_cast<long>(std::min(end + block, mono.size())),
                              mono.end());
}

// The value of `key` in one sink input's entry of `pactl list sink-inputs`
// (`key = "value"`); empty when the entry has no such property.
std::string PropertyOf(const std::string& entry, const std::string& key) {
    const std::string start = key + " = \"";
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find_first_not_of(" \t");
        if (at != std::string::npos && line.compare(at, start.size(), start) == 0 &&
            line.back() == '"') {
            return line.substr(at + start.size(), line.size() - at - start.size() - 1);
        }
    }
    return {};
}

// The entry of the server's sink input whose application.name is `application`; empty
// when there is none.
std::string SinkInputOf(const PrivatePulseServer& server, const std::string& application) {
    // Entries start at an unindented line ("Sink Input #12"); their lines are indented.
    std::istringstream lines(server.PactlOutput("list sink-inputs"));
    std::vector<std::string> entries;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != ' ' && line[0] != '\t') {
            entries.emplace_back();
        }
        if (!entries.empty()) {
            entries.back() += line + "\n";
        }
    }
    for (const std::string& entry : entries) {
        if (PropertyOf(entry, "application.name") == application) {
            return entry;
        }
    }
    return {};
}

// Waits until the server has (`present`) or no longer has a sink input of `application`,
// and returns its entry then (empty when it has none).
std::string AwaitSinkInput(const PrivatePulseServer& server, const std::string& application,
                           bool present) {
    const auto limit = std::chrono::steady_clock::now() + kHangLimit;
    std::string entry = SinkInputOf(server, application);
    while (entry.empty() == present && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        entry = SinkInputOf(server, application);
    }
    return entry;
}

class MusicPlayTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.Ok()); }
    PrivatePulseServer server_;
    TempDir dir_;
};

TEST_F(MusicPlayTest, PlaysTheRecordingIntoTheDefaultOutputAndReportsTheEndOnce) {
    const std::string file = MakeToneFile(dir_, "tone.mp3", 660.0, 48000, 2, 1.0);
    ASSERT_FALSE(file.empty());
    DoneCounter done;
    MusicPlay player;
    player.SetListener(&done);
    MonitorRecording monitor(4.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(player.Open(Wide(file)));
    EXPECT_EQ(player.Channels(), 2);
    EXPECT_EQ(player.SampleRate(), 48000);
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(done.WaitFor(1));
    const std::vector<float>& heard = monitor.Samples();
    ASSERT_FALSE(heard.empty());
    // The whole second of the tone is heard, at its level, and nothing after it: the tail
    // of the last buffer is silence, not a repeat of earlier samples.
    EXPECT_NEAR(ToneSeconds(heard, 660.0, 0.25), 1.0, 0.15);
    const std::vector<float> after = AfterTone(heard, 660.0);
    ASSERT_GT(after.size(), static_cast<size_t>(kMonitorRate / 4));
    EXPECT_LT(PeakAbs(after), 0.01);
    EXPECT_EQ(done.Count(), 1);
    EXPECT_EQ(player.State(), PlaybackState::Finished);
}

// The desktop's volume control lists the playback as the program's own stream (its name,
// its icon, and what it plays), not as an anonymous ALSA client, and it plays on the default
// sink, on the program's one session with the server: beside the watch of the server's
// streams, which sees it as the program's own, the process holds one connection. After Stop
// the stream is gone.
TEST_F(MusicPlayTest, TheStreamCarriesTheProgramsNameIconAndRole) {
    const std::string file = MakeToneFile(dir_, "long.ogg", 550.0, 48000, 2, 20.0);
    ASSERT_FALSE(file.empty());
    ServerStreamWatch watch;
    ASSERT_TRUE(watch.Start());
    MusicPlay player;
    ASSERT_TRUE(player.Open(Wide(file)));
    ASSERT_TRUE(player.Play());
    const std::string entry = AwaitSinkInput(server_, "Sonaverk", true);
    ASSERT_FALSE(entry.empty()) << server_.PactlOutput("list sink-inputs");
    EXPECT_EQ(PropertyOf(entry, "application.icon_name"), "sonaverk");
    EXPECT_EQ(PropertyOf(entry, "media.role"), "music");
    EXPECT_EQ(PropertyOf(entry, "media.name"), "Playback");
    EXPECT_EQ(server_.ClientsOf(static_cast<long>(getpid())), 1);
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
        for (const ServerStream& stream : watch.Snapshot()) {
            seen = seen || (stream.ours && stream.kind == ServerStream::Kind::Playback &&
                            stream.mediaRole == "music");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(seen);
    {
        // A monitor stream made while the sink already holds the playback's buffer gets the
        // sound from where the sink renders next: the first tenths of a second may be silent.
        MonitorRecording monitor(2.0);
        EXPECT_GT(ToneSeconds(monitor.Samples(), 550.0, 0.25), 1.0);
    }
    player.Stop();
    EXPECT_EQ(AwaitSinkInput(server_, "Sonaverk", false), "");
}

// With no sound server to play on, Play fails, as it does when the output cannot be opened,
// and the decoder it started ends with the next Stop.
TEST_F(MusicPlayTest, WithoutASoundServerPlayFails) {
    const std::string file = MakeToneFile(dir_, "tone.wav", 440.0, 8000, 1, 0.5);
    ASSERT_FALSE(file.empty());
    DoneCounter done;
    MusicPlay player;
    player.SetListener(&done);
    server_.Kill();
    ASSERT_TRUE(player.Open(Wide(file)));
    EXPECT_FALSE(player.Play());
    player.Stop();
    EXPECT_EQ(player.State(), PlaybackState::Finished);
    EXPECT_EQ(done.Count(), 0);
}

struct WholeFileCase {
    const char* name;
    int rate;
    int channels;
};
void PrintTo(const WholeFileCase& c, std::ostream* os) {
    *os << c.name;
}

class MusicPlayWholeFileTest : public MusicPlayTest,
                               public ::testing::WithParamInterface<WholeFileCase> {};

// Every decoded sample reaches the output, the last ones included: the decoder is drained
// at the end of the file (WMA's decoder holds its last samples back until then). The format
// is played as it is (no resampling in the player), five-point-one too.
TEST_P(MusicPlayWholeFileTest, PlaysEveryDecodedSample) {
    const WholeFileCase c = GetParam();
    const std::string file = MakeToneFile(dir_, c.name, 440.0, c.rate, c.channels, 0.7);
    ASSERT_FALSE(file.empty());
    const DecodedAudio decoded = DecodeAudioFile(file);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    DoneCounter done;
    MusicPlay player;
    player.SetListener(&done);
    ASSERT_TRUE(player.Open(Wide(file)));
    EXPECT_EQ(player.SampleRate(), c.rate);
    EXPECT_EQ(player.Channels(), c.channels);
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_EQ(player.FramesPlayed(),
              static_cast<long long>(decoded.samples.size()) / decoded.channels);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MusicPlayWholeFileTest,
    ::testing::Values(WholeFileCase{"tone.mp3", 44100, 2}, WholeFileCase{"tone.ogg", 48000, 2},
                      WholeFileCase{"tone.m4a", 48000, 2}, WholeFileCase{"tone.flac", 22050, 1},
                      WholeFileCase{"tone.wma", 44100, 2}, WholeFileCase{"tone.wav", 8000, 1},
                      WholeFileCase{"tone.aiff", 48000, 6}),
    [](const auto& info) {
        std::string name = info.param.name;
        return name.substr(name.find('.') + 1);
    });

TEST_F(MusicPlayTest, StopWhileTheDecoderWaitsForRoomEndsEverything) {
    // Longer than the queue holds (1048576 frames = 21.8 s at 48000 Hz).
    const std::string file = MakeToneFile(dir_, "long.flac", 440.0, 48000, 2, 40.0);
    ASSERT_FALSE(file.empty());
    DoneCounter done;
    MusicPlay player;
    player.SetListener(&done);
    ASSERT_TRUE(player.Open(Wide(file)));
    ASSERT_TRUE(player.Play());
    const auto limit = std::chrono::steady_clock::now() + kHangLimit;
    while (player.QueuedFrames() < PlaybackContext::kQueueFrames - 48000 &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(player.QueuedFrames(), PlaybackContext::kQueueFrames - 48000);
    ASSERT_EQ(player.State(), PlaybackState::Decoding);
    player.Stop();
    EXPECT_EQ(player.State(), PlaybackState::Finished);
    EXPECT_EQ(player.QueuedFrames(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(done.Count(), 0);
}

TEST_F(MusicPlayTest, SecondFileAfterTheFirstPlaysInItsOwnFormat) {
    const std::string first = MakeToneFile(dir_, "first.ogg", 440.0, 48000, 2, 0.6);
    const std::string second = MakeToneFile(dir_, "second.wav", 880.0, 8000, 1, 1.0);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    DoneCounter done;
    MusicPlay player;
    player.SetListener(&done);
    ASSERT_TRUE(player.Open(Wide(first)));
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(done.WaitFor(1));
    // The first playback ended by itself; the next Open releases it.
    MonitorRecording monitor(3.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(player.Open(Wide(second)));
    EXPECT_EQ(player.SampleRate(), 8000);
    EXPECT_EQ(player.Channels(), 1);
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(done.WaitFor(2));
    const std::vector<float>& heard = monitor.Samples();
    EXPECT_NEAR(ToneSeconds(heard, 880.0, 0.25), 1.0, 0.15);
    EXPECT_LT(ToneSeconds(heard, 440.0, 0.05), 0.1);
    EXPECT_EQ(done.Count(), 2);
}

TEST_F(MusicPlayTest, StoppingOneFileAndPlayingAnother) {
    const std::string first = MakeToneFile(dir_, "first.mp3", 440.0, 48000, 2, 10.0);
    const std::string second = MakeToneFile(dir_, "second.mp3", 880.0, 48000, 2, 0.5);
    DoneCounter done;
    MusicPlay player;
    player.SetListener(&done);
    ASSERT_TRUE(player.Open(Wide(first)));
    ASSERT_TRUE(player.Play());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    player.Stop();
    EXPECT_EQ(done.Count(), 0);
    ASSERT_TRUE(player.Open(Wide(second)));
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_GT(player.FramesPlayed(), 0);
    EXPECT_EQ(done.Count(), 1);
}

TEST_F(MusicPlayTest, AFileFFmpegCannotOpenIsRefused) {
    const std::string notAudio = (dir_ / "notes.mp3").string();
    std::ofstream(notAudio) << "this is not an audio file\n";
    const std::string missing = (dir_ / "missing.wav").string();
    MusicPlay player;
    EXPECT_FALSE(player.Open(Wide(notAudio)));
    EXPECT_FALSE(player.Play());
    EXPECT_FALSE(player.Open(Wide(missing)));
    EXPECT_FALSE(player.Play());
    player.Stop();
    EXPECT_EQ(player.State(), PlaybackState::Finished);
}

// A WAV file of `channels` channels holding 0.1 s of silence at 8000 Hz.
std::string SilentWav(const std::string& path, int channels) {
    auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return out;
    };
    const uint32_t rate = 8000;
    const uint32_t blockAlign = 2 * static_cast<uint32_t>(channels);
    const uint32_t dataBytes = blockAlign * 800;
    std::ofstream out(path, std::ios::binary);
    out << "RIFF" << le(36 + dataBytes, 4) << "WAVE"
        << "fmt " << le(16, 4) << le(1, 2) << le(static_cast<uint32_t>(channels), 2) << le(rate, 4)
        << le(rate * blockAlign, 4) << le(blockAlign, 2) << le(16, 2) << "data" << le(dataBytes, 4)
        << std::string(dataBytes, '\0');
    return path;
}

// What would cost too much is refused at once: a file claiming more than 8 channels (the
// queue grows with the count) and anything but a regular file (a named pipe would keep the
// open waiting for a writer forever).
TEST_F(MusicPlayTest, FilesThatWouldCostTooMuchOrHangAreRefused) {
    MusicPlay player;
    EXPECT_TRUE(player.Open(Wide(SilentWav((dir_ / "eight.wav").string(), 8))));
    player.Stop();
    EXPECT_FALSE(player.Open(Wide(SilentWav((dir_ / "nine.wav").string(), 9))));
    EXPECT_FALSE(player.Open(Wide(SilentWav((dir_ / "many.wav").string(), 300))));

    const std::string fifo = (dir_ / "pipe.wav").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto opened =
        std::async(std::launch::async, [&player, &fifo] { return player.Open(Wide(fifo)); });
    if (opened.wait_for(kHangLimit) != std::future_status::ready) {
        // Let the hanging open go on, so the test can end.
        const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ADD_FAILURE() << "opening a named pipe hangs";
        if (writer >= 0) {
            close(writer);
        }
    }
    EXPECT_FALSE(opened.get());
    EXPECT_FALSE(player.Play());
    player.Stop();
}

// ---- Seeking and pausing --------------------------------------------------------------------

// A file that tells its own time: second k holds a tone of 400 + 100 k Hz alone.
constexpr int kTimedSeconds = 10;
double TimedHz(int second) {
    return 400.0 + 100.0 * second;
}
std::string MakeTimedFile(const TempDir& dir, const std::string& name) {
    const std::string path = (dir / name).string();
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i "
                                "'aevalsrc=0.5*sin(2*PI*(400+100*floor(t))*t):s=44100:d=" +
                                std::to_string(kTimedSeconds) + "' -ac 2 '" + path + "'";
    return std::system(command.c_str()) == 0 ? path : std::string();
}

// For each 50 ms block of what was heard: the second of the timed file whose tone sounds in
// it, -1 for silence or a block across two seconds.
std::vector<int> HeardSeconds(const std::vector<float>& mono) {
    const size_t block = kMonitorRate / 20;
    std::vector<int> seconds;
    for (size_t start = 0; start + block <= mono.size(); start += block) {
        const std::vector<float> part(mono.begin() + static_cast<long>(start),
                                      mono.begin() + static_cast<long>(start + block));
        int heard = -1;
        for (int second = 0; second < kTimedSeconds; ++second) {
            if (ToneAmplitude(part, kMonitorRate, TimedHz(second)) > 0.3) {
                heard = second;
            }
        }
        seconds.push_back(heard);
    }
    return seconds;
}

struct SeekCase {
    const char* name;
};
void PrintTo(const SeekCase& c, std::ostream* os) {
    *os << c.name;
}
class MusicPlaySeekTest : public MusicPlayTest, public ::testing::WithParamInterface<SeekCase> {};

// What the speakers play after a seek is the file at the chosen moment: a second into the
// file the player goes to 6.5 s; the sink's monitor then carries the tone of second 6 for
// half a second, then that of second 7, and none of the seconds skipped. A pause holds the
// sound and goes on where it was.
TEST_P(MusicPlaySeekTest, AfterASeekTheFileIsHeardFromTheChosenMoment) {
    const std::string file = MakeTimedFile(dir_, GetParam().name);
    ASSERT_FALSE(file.empty());
    MusicPlay player;
    MonitorRecording monitor(6.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(player.Open(Wide(file)));
    ASSERT_TRUE(player.Play());
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    player.Seek(6500);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    player.SetPaused(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    player.SetPaused(false);
    const std::vector<int> heard = HeardSeconds(monitor.Samples());
    player.Stop();

    std::string shown;
    for (const int second : heard) {
        shown += second < 0 ? '.' : static_cast<char>('0' + second);
    }
    // Before the seek: the first seconds only.
    const auto seekHeard = std::find(heard.begin(), heard.end(), 6);
    ASSERT_NE(seekHeard, heard.end()) << shown;
    for (auto it = heard.begin(); it != seekHeard; ++it) {
        EXPECT_LE(*it, 2) << shown;
    }
    // From the seek on: half a second of second 6 (to a block either way), then the seconds
    // after it in order, none skipped; the pause is a silence of about a second somewhere in
    // them (where depends on how soon the seek was heard), after which the sound goes on where
    // it was held.
    int sixes = 0;
    int silentRun = 0;
    int pauseSilence = 0;
    std::vector<int> order;
    for (auto it = seekHeard; it != heard.end(); ++it) {
        if (*it < 0) {
            ++silentRun;
            continue;
        }
        pauseSilence = std::max(pauseSilence, silentRun);
        silentRun = 0;
        sixes += *it == 6 ? 1 : 0;
        if (order.empty() || order.back() != *it) {
            order.push_back(*it);
        }
    }
    EXPECT_NEAR(sixes, 10, 2) << shown;
    ASSERT_GE(order.size(), 2u) << shown;
    for (size_t i = 1; i < order.size(); ++i) {
        EXPECT_EQ(order[i], order[i - 1] + 1) << shown;
    }
    EXPECT_NEAR(pauseSilence, 20, 4) << shown;
}

INSTANTIATE_TEST_SUITE_P(Formats, MusicPlaySeekTest,
                         ::testing::Values(SeekCase{"timed.mp3"}, SeekCase{"timed.flac"}),
                         [](const ::testing::TestParamInfo<SeekCase>& info) {
                             return std::string(info.param.name).substr(6);
                         });

} // namespace

// Capture torn down while other threads are busy with the same libraries: the system sound
// opened, started, stopped and closed again and again while the default output switches back
// and forth (the server's answers about the new default sink and the moves of our stream run
// on the sound server connection's own thread), and the device list read on one thread while
// recordings stop by themselves on another (which closes their capture on the engine's
// worker). Under the sanitizer build any touch of a stream or a connection that is being torn down
// shows up as an error.
#include "engine/DeviceDiscovery.h"
#include "engine/InputDeviceList.h"
#include "engine/PulseConnection.h"
#include "engine/PulseMonitorCapture.h"
#include "tests/engine/capture/LiveRecording.h"

#include <gtest/gtest.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace capturetest;
using Clock = std::chrono::steady_clock;
using Kind = testsupport::RecordEvent::Kind;

namespace {

// Switches the server's default sink between "micsink" and "speakers" as fast as the server
// answers, on a connection of its own, until it goes; "speakers" is the default again then.
class DefaultSinkFlipper {
public:
    DefaultSinkFlipper() : thread_([this] { Run(); }) {}
    ~DefaultSinkFlipper() {
        quit_ = true;
        thread_.join();
    }
    DefaultSinkFlipper(const DefaultSinkFlipper&) = delete;
    DefaultSinkFlipper& operator=(const DefaultSinkFlipper&) = delete;

    int Flips() const { return flips_.load(); }

private:
    static void OnDone(pa_context*, int, void* user) {
        static_cast<PulseMainloop*>(user)->Signal();
    }

    bool SetDefault(PulseMainloop& loop, PulseContext& context, const char* sink) {
        PulseLock lock(loop);
        pa_operation* operation = pa_context_set_default_sink(context.Get(), sink, OnDone, &loop);
        if (!operation) {
            return false;
        }
        loop.WaitUntil([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
                       3000);
        const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
        if (!done) {
            pa_operation_cancel(operation);
        }
        pa_operation_unref(operation);
        return done;
    }

    void Run() {
        PulseMainloop loop;
        PulseContext context(loop);
        if (!context.Connect(3000)) {
            return;
        }
        const char* sinks[] = {"micsink", "speakers"};
        for (int i = 0; !quit_.load(); ++i) {
            if (!SetDefault(loop, context, sinks[i % 2])) {
                return;
            }
            ++flips_;
        }
        SetDefault(loop, context, "speakers");
    }

    std::atomic<bool> quit_{false};
    std::atomic<int> flips_{0};
    std::thread thread_; // declared last: starts once the flags above exist
};

void CountFrames(void* user, const int16_t*, unsigned long frames, int64_t) {
    static_cast<std::atomic<long>*>(user)->fetch_add(static_cast<long>(frames));
}

// One capture object opened, started, stopped and closed over and over, as a recording's
// devices do, with the stops falling at every point of a switch of the default output.
TEST(CaptureShutdownRaceTest, SystemSoundStopsAndClosesWhileTheDefaultOutputFlips) {
    LiveRig rig; // its sound server and tones; its engine stays idle
    ASSERT_TRUE(rig.ServerOk());
    const std::optional<PulseSourceInfo> monitor =
        DeviceDiscovery::DefaultSinkMonitor(DeviceDiscovery::kServerTimeoutMs);
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));

    std::atomic<long> frames{0};
    int opened = 0;
    int rounds = 0;
    int flips = 0;
    {
        PulseConnection connection;
        ASSERT_TRUE(connection.Ensure(PulseMonitorCapture::kServerTimeoutMs));
        PulseMonitorCapture capture;
        DefaultSinkFlipper flipper;
        const auto until = Clock::now() + std::chrono::seconds(8);
        while (Clock::now() < until) {
            if (capture.Open(connection.Context(), *monitor,
                             PulseCaptureDevices::FramesPerBuffer(monitor->sampleRate), CountFrames,
                             &frames)) {
                ++opened;
                capture.Start();
                std::this_thread::sleep_for(std::chrono::milliseconds(rounds % 7));
                capture.Stop();
                if (rounds % 2 == 0) {
                    capture.Close();
                }
            }
            ++rounds;
        }
        flips = flipper.Flips();
    }
    EXPECT_GT(flips, 20);
    EXPECT_GT(opened, 20);
    EXPECT_GT(frames.load(), 0);
}

// Whole recordings of the system sound started and stopped while the default output flips:
// each one ends with its file finished.
TEST(CaptureShutdownRaceTest, RecordingsOfTheSystemSoundStopWhileTheDefaultOutputFlips) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("speakers", kSystemHz, 0.3));
    DefaultSinkFlipper flipper;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "flip" + std::to_string(i) + ".wav";
        ASSERT_EQ(rig.Begin(Params(RecordSource::SystemSound), name), StartResult::Ok) << i;
        Sleep(0.05 * (i % 4));
        rig.Engine().Stop();
        ASSERT_EQ(rig.Events().Kinds(), (std::vector<Kind>{Kind::FileFinished, Kind::RecordEnded}))
            << i;
        rig.Events().Clear();
        const testsupport::DecodedAudio audio = testsupport::DecodeAudioFile(rig.PathFor(name));
        EXPECT_TRUE(audio.ok) << name << ": " << audio.error;
    }
    EXPECT_GT(flipper.Flips(), 5);
}

// The device list read over and over (as the settings dialog and the start of a recording
// do) while short recordings of the microphone end by themselves on the engine's worker,
// which stops and closes their streams and their connection to the sound server.
TEST(CaptureShutdownRaceTest, DevicesAreListedWhileRecordingsStopByThemselves) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3));
    std::atomic<bool> quit{false};
    std::atomic<int> listings{0};
    std::thread lister([&] {
        while (!quit.load()) {
            int inputs = static_cast<int>(ListInputDevices().size());
            if (listings % 8 == 0) {
                const DiscoveredDevices found = DeviceDiscovery::Discover();
                inputs += found.serverSource.has_value() ? 1 : 0;
            }
            if (inputs > 0) {
                ++listings;
            }
        }
    });
    int ended = 0;
    for (int i = 0; i < 15; ++i) {
        rig.Engine().ArmAutoStop(0.1 + 0.05 * (i % 3));
        const std::string name = "auto" + std::to_string(i) + ".wav";
        const StartResult result = rig.Begin(Params(RecordSource::Microphone), name);
        EXPECT_EQ(result, StartResult::Ok) << i;
        if (result != StartResult::Ok) {
            continue;
        }
        EXPECT_TRUE(rig.Events().WaitForEnd(20000)) << i;
        rig.Engine().Stop();
        ended += rig.Events().Count(Kind::RecordEnded);
        rig.Events().Clear();
    }
    quit = true;
    lister.join();
    EXPECT_EQ(ended, 15);
    EXPECT_GT(listings.load(), 15);
}

} // namespace

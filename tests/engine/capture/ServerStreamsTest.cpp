// The watch of the sound server's streams against a real server: programs of their own names
// play and record, and what the server says about them reaches the listener in order.
#include "engine/ServerStreams.h"
#include "engine/PulseConnection.h"
#include "engine/ServerStreamWatch.h"
#include "tests/support/AppPlayer.h"
#include "tests/support/PrivatePulseServer.h"

#include <gtest/gtest.h>

#include <pulse/stream.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::AppPlayer;
using testsupport::PrivatePulseServer;
constexpr int kTimeoutMs = 3000;

// Everything reported, in order.
class Recorder : public IServerStreamsListener {
public:
    enum class Event { Added, Changed, Removed };
    struct Report {
        Event event;
        ServerStream stream;
    };

    void StreamAdded(const ServerStream& stream) override { Keep(Event::Added, stream); }
    void StreamChanged(const ServerStream& stream) override { Keep(Event::Changed, stream); }
    void StreamRemoved(const ServerStream& stream) override { Keep(Event::Removed, stream); }

    std::vector<Report> Reports() const {
        const std::lock_guard<std::mutex> lock(lock_);
        return reports_;
    }
    // Waits up to `seconds` for a report that `match` accepts.
    bool WaitFor(const std::function<bool(const Report&)>& match, double seconds = 5.0) const {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (std::chrono::steady_clock::now() < end) {
            for (const Report& report : Reports()) {
                if (match(report)) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    void Keep(Event event, const ServerStream& stream) {
        const std::lock_guard<std::mutex> lock(lock_);
        reports_.push_back({event, stream});
    }
    mutable std::mutex lock_;
    std::vector<Report> reports_;
};

auto Of(Recorder::Event event, ServerStream::Kind kind, const std::string& binary) {
    return [=](const Recorder::Report& report) {
        return report.event == event && report.stream.kind == kind &&
               report.stream.processBinary == binary;
    };
}

// A level meter's stream of this process: peak detection on a monitor.
class PeakMeter {
public:
    explicit PeakMeter(PulseContext& context) : context_(context) {
        PulseLock lock(context_.Loop());
        pa_sample_spec peakFormat{PA_SAMPLE_FLOAT32NE, 25, 1};
        stream_ = pa_stream_new(context_.Get(), "peak meter", &peakFormat, nullptr);
        pa_stream_connect_record(
            stream_, "speakers.monitor", nullptr,
            static_cast<pa_stream_flags_t>(PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY));
    }
    ~PeakMeter() {
        PulseLock lock(context_.Loop());
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }

private:
    PulseContext& context_;
    pa_stream* stream_ = nullptr;
};

// Every stream's reports start with its addition, and nothing follows its removal.
void ExpectOrdered(const std::vector<Recorder::Report>& reports) {
    for (size_t i = 0; i < reports.size(); ++i) {
        const ServerStream& stream = reports[i].stream;
        bool seenBefore = false;
        for (size_t j = 0; j < i; ++j) {
            if (reports[j].stream.kind == stream.kind && reports[j].stream.index == stream.index) {
                seenBefore = reports[j].event != Recorder::Event::Removed;
                // A removed stream's index may come back only as a new addition.
            }
        }
        if (reports[i].event == Recorder::Event::Added) {
            EXPECT_FALSE(seenBefore) << "added twice: " << stream.index;
        } else {
            EXPECT_TRUE(seenBefore) << "reported before its addition: " << stream.index;
        }
    }
}

TEST(ServerStreamsTest, ReportsProgramsStreamsWithTheirDevicesAndProperties) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    AppPlayer before("tonebox");
    ASSERT_TRUE(before.Play("speakers", 500, 60));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    PulseConnection connection;
    ASSERT_TRUE(connection.Ensure(kTimeoutMs));
    Recorder recorder;
    ServerStreams streams(&recorder);
    ASSERT_TRUE(streams.Attach(connection.Context(), kTimeoutMs));
    // What already played is read at once, with its sink and that sink's monitor.
    std::vector<ServerStream> first;
    for (const ServerStream& stream : streams.Snapshot()) {
        if (stream.processBinary == "tonebox") {
            first.push_back(stream);
        }
    }
    ASSERT_EQ(first.size(), 1U);
    EXPECT_EQ(first[0].kind, ServerStream::Kind::Playback);
    EXPECT_EQ(first[0].processBinary, "tonebox");
    EXPECT_EQ(first[0].processId, std::to_string(before.Pid()));
    EXPECT_FALSE(first[0].applicationName.empty());
    EXPECT_EQ(first[0].deviceName, "speakers");
    EXPECT_EQ(first[0].monitorSource, "speakers.monitor");
    EXPECT_FALSE(first[0].ours);

    // A program that records from the default source (the monitor of "micsink" here).
    AppPlayer caller("callbox");
    ASSERT_TRUE(caller.Record());
    // Reported on its source once the server has linked it (PipeWire first reports it on no
    // source, then changes it).
    ASSERT_TRUE(recorder.WaitFor([](const Recorder::Report& report) {
        return report.stream.kind == ServerStream::Kind::Record &&
               report.stream.processBinary == "callbox" &&
               report.stream.deviceName == "micsink.monitor";
    }));
    const auto findRecord = [&](const std::string& binary) {
        for (const ServerStream& stream : streams.Snapshot()) {
            if (stream.kind == ServerStream::Kind::Record && stream.processBinary == binary) {
                return stream;
            }
        }
        return ServerStream{};
    };
    const ServerStream recording = findRecord("callbox");
    EXPECT_EQ(recording.deviceName, "micsink.monitor");
    EXPECT_TRUE(recording.onMonitor);
    EXPECT_FALSE(recording.peakDetect);
    EXPECT_FALSE(recording.ours);

    // A level meter (of this process) is told apart.
    {
        PeakMeter meter(connection.Context());
        ASSERT_TRUE(recorder.WaitFor([](const Recorder::Report& report) {
            return report.stream.ours && report.stream.kind == ServerStream::Kind::Record &&
                   report.stream.deviceName == "speakers.monitor";
        }));
        for (const ServerStream& stream : streams.Snapshot()) {
            if (stream.ours) {
                EXPECT_TRUE(stream.peakDetect);
                EXPECT_TRUE(stream.onMonitor);
            }
        }
    }

    // Moved to the other sink: changed, with the new sink and monitor.
    ASSERT_EQ(server.Pactl("move-sink-input " + std::to_string(first[0].index) + " micsink"), 0);
    EXPECT_TRUE(recorder.WaitFor([&](const Recorder::Report& report) {
        return report.event == Recorder::Event::Changed && report.stream.index == first[0].index &&
               report.stream.deviceName == "micsink" &&
               report.stream.monitorSource == "micsink.monitor";
    }));

    // Ended: removed, with its last state.
    before.Stop();
    EXPECT_TRUE(recorder.WaitFor([&](const Recorder::Report& report) {
        return report.event == Recorder::Event::Removed && report.stream.index == first[0].index &&
               report.stream.processBinary == "tonebox" && report.stream.deviceName == "micsink";
    }));

    // Detached: whatever was left is reported removed, and nothing comes after.
    streams.Detach();
    EXPECT_TRUE(streams.Snapshot().empty());
    EXPECT_TRUE(
        recorder.WaitFor(Of(Recorder::Event::Removed, ServerStream::Kind::Record, "callbox"), 0.1));
    const size_t count = recorder.Reports().size();
    AppPlayer late("latebox");
    ASSERT_TRUE(late.Play("speakers", 700, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(recorder.Reports().size(), count);
    ExpectOrdered(recorder.Reports());
}

TEST(ServerStreamsTest, WatchReadsEverythingAfreshAfterTheServerRestarts) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    Recorder recorder;
    ServerStreamWatch watch(&recorder);
    ASSERT_TRUE(watch.Start());
    AppPlayer player("tonebox");
    ASSERT_TRUE(player.Play("speakers", 500, 60));
    ASSERT_TRUE(
        recorder.WaitFor(Of(Recorder::Event::Added, ServerStream::Kind::Playback, "tonebox")));

    server.Kill();
    // The server's streams went with it.
    EXPECT_TRUE(
        recorder.WaitFor(Of(Recorder::Event::Removed, ServerStream::Kind::Playback, "tonebox")));
    EXPECT_TRUE(watch.Snapshot().empty());
    ASSERT_TRUE(server.Restart());
    AppPlayer again("secondbox");
    ASSERT_TRUE(again.Play("speakers", 600, 60));
    EXPECT_TRUE(recorder.WaitFor(
        Of(Recorder::Event::Added, ServerStream::Kind::Playback, "secondbox"), 10.0));
    EXPECT_TRUE(watch.Connected());
    watch.Stop();
    EXPECT_TRUE(watch.Snapshot().empty());
    ExpectOrdered(recorder.Reports());
}

} // namespace

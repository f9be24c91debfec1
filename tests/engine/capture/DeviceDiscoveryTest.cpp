// Finding the devices of a recording on a real PulseAudio server: the system sound is the
// monitor of the default sink, at its own rate and channel count; without a server or a
// default sink there is no system sound.
#include "engine/DeviceDiscovery.h"
#include "engine/PulseCaptureDevices.h"
#include "tests/support/PrivatePulseServer.h"

#include <cstdlib>
#include <gtest/gtest.h>

using testsupport::PrivatePulseServer;

namespace {

TEST(DeviceDiscoveryTest, SystemSoundIsTheMonitorOfTheDefaultSink) {
    PrivatePulseServer server({.speakersRate = 44100, .speakersChannels = 1});
    ASSERT_TRUE(server.Ok());
    PulseCaptureDevices devices;
    const FoundDevices found = devices.Discover(-1);
    EXPECT_TRUE(found.microphone);
    EXPECT_TRUE(found.loopback);
    ASSERT_TRUE(devices.Devices().monitor.has_value());
    EXPECT_EQ(devices.Devices().monitor->name, "speakers.monitor");
    EXPECT_EQ(devices.Devices().monitor->sampleRate, 44100);
    EXPECT_EQ(devices.Devices().monitor->channels, 1);
    EXPECT_EQ(devices.Devices().loopbackDevice, -1);
    // The microphone is the server's default source, read through the same connection.
    ASSERT_TRUE(devices.Devices().serverSource.has_value());
    EXPECT_EQ(devices.Devices().serverSource->name, "micsink.monitor");
    devices.Close();
}

TEST(DeviceDiscoveryTest, FollowsTheServersDefaultSink) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    ASSERT_EQ(server.Pactl("set-default-sink micsink"), 0);
    const auto monitor = DeviceDiscovery::DefaultSinkMonitor(DeviceDiscovery::kServerTimeoutMs);
    ASSERT_TRUE(monitor.has_value());
    EXPECT_EQ(monitor->name, "micsink.monitor");
}

TEST(DeviceDiscoveryTest, NoSinkMeansNoSystemSound) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    ASSERT_TRUE(server.UnloadSink("speakers"));
    ASSERT_TRUE(server.UnloadSink("micsink"));
    PulseCaptureDevices devices;
    EXPECT_FALSE(devices.Discover(-1).loopback);
    EXPECT_FALSE(devices.Devices().monitor.has_value());
}

TEST(DeviceDiscoveryTest, NoServerMeansNoSystemSound) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    server.Kill();
    PulseCaptureDevices devices;
    const FoundDevices found = devices.Discover(-1);
    EXPECT_FALSE(found.loopback);
}

TEST(DeviceDiscoveryTest, AChosenSourceThatIsGoneFallsBackToTheDefaultSource) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    PulseCaptureDevices devices;
    devices.SetMicrophoneSource("unplugged_headset_mic");
    EXPECT_TRUE(devices.Discover(100000).microphone);
    ASSERT_TRUE(devices.Devices().serverSource.has_value());
    EXPECT_EQ(devices.Devices().serverSource->name, "micsink.monitor");
    EXPECT_EQ(devices.Devices().microphoneSource, "");
}

} // namespace

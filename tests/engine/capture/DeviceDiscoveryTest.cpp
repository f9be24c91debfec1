// Finding the devices of a recording on a real PulseAudio server: the system sound is the
// monitor of the default sink, at its own rate and channel count; without a server or a
// default sink there is no system sound. The microphones on offer are the server's sources by
// description, the default first, each known by its source name; a chosen source that is gone
// gives way to the default source, and the record of the recording's devices says so.
#include "engine/DeviceDiscovery.h"
#include "engine/InputDeviceList.h"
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
    const FoundDevices found = devices.Discover({});
    EXPECT_TRUE(found.microphone);
    EXPECT_TRUE(found.loopback);
    ASSERT_TRUE(devices.Devices().monitor.has_value());
    EXPECT_EQ(devices.Devices().monitor->name, "speakers.monitor");
    EXPECT_EQ(devices.Devices().monitor->sampleRate, 44100);
    EXPECT_EQ(devices.Devices().monitor->channels, 1);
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
    // PipeWire puts a dummy output of its own in place of the last sink that goes away; the
    // system sound is then that output's monitor, like any other sink's. PulseAudio leaves
    // none.
    std::string left = server.PactlOutput("list short sinks");
    while (!left.empty() && (left.back() == '\n' || left.back() == ' ')) {
        left.pop_back();
    }
    PulseCaptureDevices devices;
    const bool found = devices.Discover({}).loopback;
    if (left.empty()) {
        EXPECT_FALSE(found);
        EXPECT_FALSE(devices.Devices().monitor.has_value());
    } else {
        ASSERT_EQ(left.find('\n'), std::string::npos) << left;
        ASSERT_TRUE(found) << left;
        ASSERT_TRUE(devices.Devices().monitor.has_value());
        EXPECT_NE(left.find(devices.Devices().monitor->name.substr(
                      0, devices.Devices().monitor->name.size() - std::string(".monitor").size())),
                  std::string::npos)
            << left;
    }
}

TEST(DeviceDiscoveryTest, NoServerMeansNoSystemSound) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    server.Kill();
    PulseCaptureDevices devices;
    const FoundDevices found = devices.Discover({});
    EXPECT_FALSE(found.loopback);
}

TEST(DeviceDiscoveryTest, AChosenSourceThatIsGoneFallsBackToTheDefaultSource) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    PulseCaptureDevices devices;
    CaptureRequest request;
    request.microphoneSource = "unplugged_headset_mic";
    EXPECT_TRUE(devices.Discover(request).microphone);
    ASSERT_TRUE(devices.Devices().serverSource.has_value());
    EXPECT_EQ(devices.Devices().serverSource->name, "micsink.monitor");
    EXPECT_EQ(devices.Devices().microphoneSource, "");
    EXPECT_EQ(devices.Devices().requestedSource, "unplugged_headset_mic");
    EXPECT_TRUE(devices.Devices().RequestedSourceGone());

    // The same rule when the devices are looked up over a connection of their own.
    const DiscoveredDevices found = DeviceDiscovery::Discover("unplugged_headset_mic");
    ASSERT_TRUE(found.serverSource.has_value());
    EXPECT_EQ(found.serverSource->name, "micsink.monitor");
    EXPECT_TRUE(found.RequestedSourceGone());
}

TEST(DeviceDiscoveryTest, AChosenSourceIsFoundByItsName) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    ASSERT_TRUE(server.PlugHeadset());
    const DiscoveredDevices found = DeviceDiscovery::Discover("headset_mic");
    ASSERT_TRUE(found.serverSource.has_value());
    EXPECT_EQ(found.serverSource->name, "headset_mic");
    EXPECT_EQ(found.microphoneSource, "headset_mic");
    EXPECT_FALSE(found.RequestedSourceGone());
    ASSERT_TRUE(found.monitor.has_value());
    EXPECT_EQ(found.monitor->name, "speakers.monitor");

    // No choice: the default source, and nothing is missing.
    const DiscoveredDevices byDefault = DeviceDiscovery::Discover();
    ASSERT_TRUE(byDefault.serverSource.has_value());
    EXPECT_EQ(byDefault.serverSource->name, "micsink.monitor");
    EXPECT_FALSE(byDefault.RequestedSourceGone());
}

TEST(DeviceDiscoveryTest, MicrophonesOnOfferAreTheServersSourcesWithTheDefaultFirst) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    ASSERT_TRUE(server.PlugHeadset());
    const std::vector<InputDeviceChoice> choices = ListInputDevices();
    ASSERT_EQ(choices.size(), 2U);
    // The default source ("micsink.monitor", what the microphone records) stays listed though
    // it is a monitor; the other monitors ("speakers.monitor") are left out.
    EXPECT_EQ(choices[0].sourceName, "micsink.monitor");
    EXPECT_EQ(choices[0].description, "Monitor of micsink");
    EXPECT_EQ(choices[1].sourceName, "headset_mic");
    EXPECT_EQ(choices[1].description, "USB headset");

    // A new default source moves to the front.
    ASSERT_EQ(server.Pactl("set-default-source headset_mic"), 0);
    const std::vector<InputDeviceChoice> again = ListInputDevices();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0].sourceName, "headset_mic");
}

TEST(DeviceDiscoveryTest, NoServerMeansNoMicrophonesOnOffer) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    server.Kill();
    EXPECT_TRUE(ListInputDevices().empty());
}

} // namespace

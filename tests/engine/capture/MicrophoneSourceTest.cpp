// The microphone as the sound server's sources: the list a user chooses from, and a chosen
// source recorded, found again by its name after re-plugging, and given up for the default
// source when it is gone. A "headset" null sink with a source remapped from its monitor
// stands for a plugged headset's microphone (a source that is no sink's monitor).
#include "engine/PulseSourceList.h"
#include "tests/engine/capture/LiveRecording.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace capturetest;
using testsupport::DecodeAudioFile;
using testsupport::DecodedAudio;

namespace {

constexpr int kTimeoutMs = 3000;
constexpr double kHeadsetHz = 660.0;

void UnplugHeadset(testsupport::PrivatePulseServer& server) {
    std::istringstream lines(server.PactlOutput("list short modules"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("module-remap-source") != std::string::npos &&
            line.find("headset_mic") != std::string::npos) {
            server.Pactl("unload-module " + line.substr(0, line.find('\t')));
        }
    }
    server.UnloadSink("headset");
}

std::vector<std::string> Names(const std::vector<PulseSourceInfo>& sources) {
    std::vector<std::string> names;
    for (const PulseSourceInfo& source : sources) {
        names.push_back(source.name);
    }
    return names;
}

// Records the microphone alone for a while; the levels of the headset's tone and of the
// default source's tone in the file.
struct MicLevels {
    double headset = 0.0;
    double defaultSource = 0.0;
};

MicLevels RecordMicrophone(LiveRig& rig, const std::string& fileName) {
    EXPECT_EQ(rig.Begin(Params(RecordSource::Microphone), fileName), StartResult::Ok);
    Sleep(2.5);
    rig.Engine().Stop();
    const DecodedAudio audio = DecodeAudioFile(rig.PathFor(fileName));
    EXPECT_TRUE(audio.ok) << audio.error;
    const std::vector<float> steady = Steady(audio, 0.5, 0.3);
    return {Level(steady, audio.sampleRate, kHeadsetHz), Level(steady, audio.sampleRate, kMicHz)};
}

} // namespace

TEST(MicrophoneSourceTest, ListsSourcesByDescriptionWithoutMonitorsDefaultFirst) {
    testsupport::PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    // The server's only sources are monitors; its default source ("micsink.monitor") is what
    // the microphone records, so it stays, and the other monitor goes.
    std::vector<PulseSourceInfo> sources = PulseSourceList::Take(kTimeoutMs);
    ASSERT_EQ(Names(sources), std::vector<std::string>{"micsink.monitor"});
    EXPECT_FALSE(sources[0].description.empty());
    EXPECT_NE(sources[0].description, sources[0].name);

    ASSERT_TRUE(server.PlugHeadset());
    sources = PulseSourceList::Take(kTimeoutMs);
    ASSERT_EQ(Names(sources), (std::vector<std::string>{"micsink.monitor", "headset_mic"}));
    EXPECT_EQ(sources[1].description, "USB headset");

    // With the headset as the default source, the monitors are all left out.
    ASSERT_EQ(server.Pactl("set-default-source headset_mic"), 0);
    sources = PulseSourceList::Take(kTimeoutMs);
    ASSERT_EQ(Names(sources), std::vector<std::string>{"headset_mic"});
}

TEST(MicrophoneSourceTest, NoServerMeansNoSources) {
    std::vector<PulseSourceInfo> sources;
    {
        testsupport::PrivatePulseServer server;
        ASSERT_TRUE(server.Ok());
        server.Kill();
        sources = PulseSourceList::Take(kTimeoutMs);
    }
    EXPECT_TRUE(sources.empty());
}

TEST(MicrophoneSourceTest, ChosenSourceIsRecordedFoundAgainAfterReplugAndGivenUpWhenGone) {
    LiveRig rig;
    ASSERT_TRUE(rig.ServerOk());
    ASSERT_TRUE(rig.Server().PlugHeadset());
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3));
    ASSERT_TRUE(rig.PlayTone("headset", kHeadsetHz, 0.3));
    rig.Plan().microphoneSource = "headset_mic";

    const MicLevels chosen = RecordMicrophone(rig, "chosen.flac");
    EXPECT_EQ(rig.Devices().Devices().microphoneSource, "headset_mic");
    EXPECT_GT(chosen.headset, 0.05);
    EXPECT_LT(chosen.defaultSource, chosen.headset / 10.0);

    // Re-plugged: the server gives the headset new indices; its name finds it again.
    rig.StopTones();
    UnplugHeadset(rig.Server());
    ASSERT_TRUE(rig.Server().PlugHeadset());
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3));
    ASSERT_TRUE(rig.PlayTone("headset", kHeadsetHz, 0.3));
    const MicLevels replugged = RecordMicrophone(rig, "replugged.flac");
    EXPECT_GT(replugged.headset, 0.05);
    EXPECT_LT(replugged.defaultSource, replugged.headset / 10.0);

    // Unplugged: the default source is recorded instead of failing the start.
    rig.StopTones();
    UnplugHeadset(rig.Server());
    ASSERT_TRUE(rig.PlayTone("micsink", kMicHz, 0.3));
    const MicLevels gone = RecordMicrophone(rig, "gone.flac");
    EXPECT_EQ(rig.Devices().Devices().microphoneSource, "");
    EXPECT_GT(gone.defaultSource, 0.05);
}

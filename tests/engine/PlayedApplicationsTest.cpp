// The applications that play or have played, from the server's stream reports: by process
// binary, with name, icon, whether they play now, and what tells apart the programs behind a
// shared binary.
#include "engine/PlayedApplications.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

ServerStream Playing(uint32_t index, const char* binary, const char* name, std::string pid,
                     const char* icon = "") {
    ServerStream stream;
    stream.kind = ServerStream::Kind::Playback;
    stream.index = index;
    stream.processBinary = binary;
    stream.applicationName = name;
    stream.applicationIconName = icon;
    stream.processId = std::move(pid);
    return stream;
}

TEST(PlayedApplicationsTest, KeepsEveryApplicationThatPlayedByItsBinary) {
    PlayedApplications apps;
    const std::string self = std::to_string(getpid());
    apps.StreamAdded(Playing(1, "callbox", "Call App", self, "call-icon"));
    apps.StreamAdded(Playing(2, "callbox", "Call App", self));
    apps.StreamAdded(Playing(3, "musicbox", "Music", "999999999"));
    // Neither a program's record stream nor one of ours is an application that plays.
    ServerStream recording = Playing(4, "recbox", "Recorder", self);
    recording.kind = ServerStream::Kind::Record;
    apps.StreamAdded(recording);
    ServerStream ours = Playing(5, "sonaverk", "Sonaverk", self);
    ours.ours = true;
    apps.StreamAdded(ours);

    std::vector<PlayedApplication> seen = apps.Snapshot();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].binary, "callbox");
    EXPECT_EQ(seen[0].name, "Call App");
    EXPECT_EQ(seen[0].iconName, "call-icon"); // a later stream without an icon keeps it
    EXPECT_EQ(seen[0].playingStreams, 2);
    EXPECT_FALSE(seen[0].lookAlike);
    // The program behind it, from its command line (this test's own process).
    ASSERT_EQ(seen[0].programs.size(), 1U);
    EXPECT_EQ(seen[1].playingStreams, 1);

    // Ended streams: still listed, no longer playing.
    apps.StreamRemoved(Playing(1, "callbox", "Call App", self));
    apps.StreamRemoved(Playing(2, "callbox", "Call App", self));
    seen = apps.Snapshot();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].playingStreams, 0);
}

TEST(PlayedApplicationsTest, TellsLookAlikesApart) {
    PlayedApplications apps;
    // Electron-based programs: one binary and name for all.
    apps.StreamAdded(Playing(1, "electron", "Chromium input", std::to_string(getpid())));
    const std::vector<PlayedApplication> seen = apps.Snapshot();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_TRUE(seen[0].lookAlike);
    EXPECT_TRUE(PlayedApplications::SharedBinary("electron", ""));
    EXPECT_TRUE(PlayedApplications::SharedBinary("slack", "Chromium input"));
    EXPECT_FALSE(PlayedApplications::SharedBinary("firefox", "Firefox"));

    const struct {
        const char* commandLine;
        const char* program;
    } cases[] = {
        {"/usr/lib/electron/electron --enable-features=X /usr/lib/slack/app.asar --flag",
         "/usr/lib/slack/app.asar"},
        {"/usr/bin/firefox", "/usr/bin/firefox"},
        {"electron --type=utility", "electron --type=utility"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlayedApplications::ProgramOf(c.commandLine), c.program) << c.commandLine;
    }
    EXPECT_FALSE(PlayedApplications::CommandLine(std::to_string(getpid())).empty());
    EXPECT_TRUE(PlayedApplications::CommandLine("../1").empty());
}

} // namespace

// The live levels beside the programs in the settings, against a real server: the meters
// attach to programs that start playing after they were started, show the loud one and not the
// silent one, and fall back to nothing when a program stops.
#include "engine/AppLevelMeters.h"
#include "tests/support/AppPlayer.h"
#include "tests/support/PrivatePulseServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using testsupport::AppPlayer;
using testsupport::PrivatePulseServer;

// True once `holds` does, within `seconds`.
bool Within(double seconds, const std::function<bool()>& holds) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (holds()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return holds();
}

TEST(AppLevelMetersTest, ShowTheProgramsThatPlayAndDropThoseThatStop) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    AppLevelMeters meters;
    meters.Start();
    AppPlayer call("callbox");
    AppPlayer quiet("quietbox");
    ASSERT_TRUE(call.Play("speakers", 440.0, 30.0, 0.5));
    ASSERT_TRUE(quiet.Play("speakers", 440.0, 30.0, 0.0));
    EXPECT_TRUE(Within(5.0, [&] { return meters.Level("callbox") > 0.3F; }));
    // The silent one beside it, measured over the same time: its own stream, not the sink's.
    for (int i = 0; i < 10; ++i) {
        EXPECT_LT(meters.Level("quietbox"), 0.01F);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(meters.Level("nobody"), 0.0F);
    call.Stop();
    EXPECT_TRUE(Within(3.0, [&] { return meters.Level("callbox") == 0.0F; }));
    meters.Stop();
    EXPECT_EQ(meters.Level("callbox"), 0.0F);
}

} // namespace

// The rule naming the loopback input of the default output device, over device lists as
// PortAudio's WASAPI host API reports them.
#include "engine/LoopbackRule.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct RuleCase {
    const char* title;
    std::string outputName;
    std::vector<LoopbackCandidate> devices;
    int current;
    int expected;
};

class LoopbackRuleTest : public ::testing::TestWithParam<RuleCase> {
protected:
    void SetUp() override {
        // Names are compared in the locale's narrow character set.
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(LoopbackRuleTest, PicksTheDevice) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(FindLoopbackDevice(c.outputName, c.devices, c.current), c.expected) << c.title;
}

const std::string kSpeakers = "Speakers (High Definition Audio)";

INSTANTIATE_TEST_SUITE_P(
    Cases, LoopbackRuleTest,
    ::testing::Values(
        RuleCase{"the output's loopback input matches by its first two bytes",
                 kSpeakers,
                 {{0, "Microphone (USB Audio)", 2},
                  {1, kSpeakers, 0},
                  {2, "Speakers (High Definition Audio) (loopback)", 2}},
                 -1,
                 2},
        RuleCase{
            "two matching devices: the later one in the list wins",
            kSpeakers,
            {{4, "Speakers (HDMI) (loopback)", 2}, {5, "Microphone", 1}, {7, "Sp loopback 2", 2}},
            -1,
            7},
        RuleCase{"a capital first letter does not match",
                 kSpeakers,
                 {{3, "Speakers (High Definition Audio) (Loopback)", 2}},
                 -1,
                 -1},
        RuleCase{"a device without input channels is skipped",
                 kSpeakers,
                 {{3, "Speakers (loopback)", 0}},
                 -1,
                 -1},
        RuleCase{"another output's loopback does not match",
                 kSpeakers,
                 {{3, "Headphones (loopback)", 2}},
                 -1,
                 -1},
        RuleCase{"no match keeps the current device", kSpeakers, {{3, "Microphone", 2}}, 9, 9},
        RuleCase{"no output device: nothing matches", "", {{3, "Speakers (loopback)", 2}}, -1, -1},
        RuleCase{"names that begin outside ASCII compare in the same character set",
                 "扬声器 (Realtek High Definition Audio)",
                 {{1, "耳机 (USB) [loopback]", 2},
                  {2, "扬声器 (Realtek High Definition Audio) [loopback]", 2}},
                 -1,
                 2},
        RuleCase{"a non-ASCII output with only another device's loopback",
                 "扬声器 (Realtek High Definition Audio)",
                 {{1, "耳机 (USB) [loopback]", 2}},
                 -1,
                 -1}));

} // namespace

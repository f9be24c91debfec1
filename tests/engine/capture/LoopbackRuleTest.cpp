// The rule naming the loopback input of the default output device, over device lists as
// PortAudio's WASAPI host API reports them.
#include "engine/LoopbackRule.h"

#include "common/TextHelpers.h"
#include "tests/support/TempDir.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <langinfo.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One call of the rule and its answer. The devices are numbered explicitly, and the numbers need
// not match their places in the list, so a result is the device's own number and not a position.
struct RuleCase {
    const char* title;
    std::string outputName;
    std::vector<LoopbackCandidate> devices;
    // The answer when no device matches: 9 stays 9 in the case that keeps the current device, and
    // -1 stands for having none.
    int current;
    int expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RuleCase; without it a failure would print the struct's raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.title;
}

class LoopbackRuleTest : public ::testing::TestWithParam<RuleCase> {
protected:
    // A fatal failure here skips the test body, so no case runs under a character set it was not
    // written for.
    void SetUp() override {
        // Names are compared in the locale's narrow character set.
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(LoopbackRuleTest, PicksTheDevice) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(FindLoopbackDevice(c.outputName, c.devices, c.current), c.expected) << c.title;
}

// Only the leading "Sp" has to agree with a candidate's name, which is why the much shorter "Sp
// loopback 2" matches too.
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
                 -1}),
    [](const ::testing::TestParamInfo<RuleCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique, so titles may not differ in punctuation alone. "no match keeps the current
        // device" becomes no_match_keeps_the_current_device.
        std::string name;
        for (const char* c = info.param.title; *c != '\0'; ++c) {
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char can hold.
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

} // namespace

namespace {

// Where the narrow character set is a double-byte one (GBK, as on Chinese Windows), the two
// bytes compared are the first character, and a name beginning in Chinese must still find
// its loopback input.
TEST(LoopbackRuleDoubleByteTest, ChineseNamesCompareTheirFirstCharacter) {
    testsupport::TempDir dir;
    // The output name has to equal the locale name passed to setlocale below, since the C library
    // looks for a directory of that name under LOCPATH.
    const std::string command =
        "localedef -i zh_CN -f GBK '" + (dir / "zh_CN.GBK").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        GTEST_SKIP() << "no GBK locale can be made here (localedef and its sources)";
    }
    // Must come before setlocale, which reads LOCPATH when it loads the locale.
    setenv("LOCPATH", dir.Str().c_str(), 1);
    if (std::setlocale(LC_ALL, "zh_CN.GBK") == nullptr) {
        GTEST_SKIP() << "the GBK locale did not load";
    }
    // Makes sure the conversions below really produce GBK.
    ASSERT_EQ(std::string(nl_langinfo(CODESET)), "GBK");
    const std::string speakers = "扬声器 (Realtek High Definition Audio)";
    // In UTF-8 the same character takes three bytes, E6 89 AC, so two bytes would cut it short.
    EXPECT_EQ(Utf8ToOem(speakers).substr(0, 2), "\xD1\xEF"); // one GBK character
    // Device 3 shares the hardware name in brackets with device 2 but is no loopback input.
    const std::vector<LoopbackCandidate> devices{
        {1, "耳机 (USB) [loopback]", 2},
        {2, "扬声器 (Realtek High Definition Audio) [loopback]", 2},
        {3, "麦克风 (Realtek High Definition Audio)", 2}};
    EXPECT_EQ(FindLoopbackDevice(speakers, devices, -1), 2);
    EXPECT_EQ(FindLoopbackDevice("耳机 (USB)", devices, -1), 1);
    // No listed name begins with this output's first character, so the current device, -1, comes
    // back.
    EXPECT_EQ(FindLoopbackDevice("显示器 (HDMI)", devices, -1), -1);
    // This test has no fixture to restore the locale for it.
    std::setlocale(LC_ALL, "C");
}

} // namespace

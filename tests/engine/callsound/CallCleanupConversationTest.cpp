// The echo canceller through a whole conversation, offline: the far side's turns, the user's
// turns with the speakers silent, pauses and double talk, fed block by block through the call's
// clean-up as the worker feeds it. The microphone hears the user plus the far side through a
// room (70 ms late, decaying over about 100 ms, about 6 dB under the user's voice).
#include "engine/CallCleanup.h"
#include "tests/engine/callsound/ConversationFigures.h"
#include "tests/support/CallSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using testsupport::Conversation;
using testsupport::ConversationTurn;
using testsupport::Db;
using namespace callsoundtest;

namespace conversationtest {

constexpr int kRate = 48000;

// The microphone as the stage hands it out, moved back by the stage's hold so that it lines up
// with its input.
std::vector<float> Clean(const std::vector<float>& microphone, const std::vector<float>& system,
                         int spanFrames) {
    CallCleanup cleanup;
    CallCleanupOptions options;
    options.echoCancel = true;
    EXPECT_TRUE(cleanup.Prepare(options, kRate, 1, true, true));
    std::vector<int16_t> mic = testsupport::ToInt16(microphone, 1);
    std::vector<int16_t> sys = testsupport::ToInt16(system, 1);
    for (size_t at = 0; at + static_cast<size_t>(spanFrames) <= mic.size(); at += spanFrames) {
        cleanup.Process(&mic[at], &sys[at], spanFrames);
    }
    const auto held = static_cast<size_t>(cleanup.HeldFrames());
    std::vector<float> out(microphone.size(), 0.0f);
    for (size_t i = held; i < mic.size(); ++i) {
        out[i - held] = static_cast<float>(mic[i]) / 32768.0f;
    }
    return out;
}

struct ConversationCase {
    const char* name;
    unsigned seed;
    int spanFrames; // how the worker hands spans in
};

class EchoThroughAConversation : public ::testing::TestWithParam<ConversationCase> {};

TEST_P(EchoThroughAConversation, EveryFarSideTurnHasItsEchoTakenOutFromItsStart) {
    const ConversationCase& c = GetParam();
    const Conversation talk = testsupport::MakeConversation(kRate, 120.0, c.seed, 0.12, 0.12);
    const std::vector<float> echo =
        testsupport::Convolve(talk.far, testsupport::RoomResponse(kRate, 70, c.seed, 0.45));
    std::vector<float> microphone = talk.near;
    for (size_t i = 0; i < microphone.size(); ++i) {
        microphone[i] += echo[i];
    }
    const std::vector<float> cleaned = Clean(microphone, talk.far, c.spanFrames);
    const TurnFigures f = Measure(talk, echo, cleaned);
    Print(c.name, f);
    ASSERT_GE(f.wholeTurn.size(), 4u);
    for (size_t i = 0; i < f.wholeTurn.size(); ++i) {
        EXPECT_GE(f.wholeTurn[i], 25.0) << "turn " << i;
        EXPECT_GE(f.firstPart[i], 20.0) << "turn " << i;
    }
    EXPECT_GE(Median(f.wholeTurn), 35.0);
    EXPECT_NEAR(f.voiceAlone, 0.0, 1.0);
    EXPECT_GE(f.voiceBothWorst, -3.0);
}

INSTANTIATE_TEST_SUITE_P(Calls, EchoThroughAConversation,
                         ::testing::Values(ConversationCase{"Seed1", 1, 480},
                                           ConversationCase{"Seed2", 2, 1024},
                                           ConversationCase{"Seed3", 3, 441}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace conversationtest

// The rule that tells a call from the server's streams, fed the streams at given times: what
// counts as a call and when, what never does, and when a call ends.
#include "app/CallDetector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Stream = CallDetector::Stream;

// The name differs from the binary on purpose: an expected "+caller" then also proves that the
// program is known by its binary and not by its name.
Stream Record(const std::string& binary) {
    Stream stream;
    stream.record = true;
    stream.binary = binary;
    stream.name = binary + " app";
    return stream;
}

// Leaves the record flag at its default, which is what makes this a playback stream for the
// detector.
Stream Play(const std::string& binary) {
    Stream stream;
    stream.binary = binary;
    stream.name = binary + " app";
    return stream;
}

// The events of looking at `streams` every 500 ms from `fromMs` up to `toMs`, as
// "+binary@ms" for a start and "-binary@ms" for an end.
std::vector<std::string> LookOver(CallDetector& detector, const std::vector<Stream>& streams,
                                  int64_t fromMs, int64_t toMs) {
    std::vector<std::string> seen;
    // The last time is included, so a following span starts 500 ms later to keep the rhythm. The
    // detector carries its counts from one span to the next.
    for (int64_t at = fromMs; at <= toMs; at += 500) {
        for (const CallDetector::Event& event : detector.Look(streams, at)) {
            seen.push_back((event.kind == CallDetector::Event::Kind::Started ? "+" : "-") +
                           event.program + "@" + std::to_string(at));
        }
    }
    return seen;
}

// An empty event list means the streams must never be told as a call.
struct Case {
    std::string name;
    std::vector<Stream> streams;
    std::vector<std::string> events; // over the first 10 s
};

class CallRule : public ::testing::TestWithParam<Case> {};

// Each case gets a fresh detector, so no count carries over. The ignore list is the same for all
// cases and matches only the case that uses that name.
TEST_P(CallRule, TellsACallFromItsStreams) {
    CallDetector detector;
    detector.SetIgnored({"ignored"});
    EXPECT_EQ(LookOver(detector, GetParam().streams, 0, 10000), GetParam().events);
}

// Works on its own copy of the stream. The lambdas passed in must capture nothing, since they
// convert to a plain function pointer.
Stream With(Stream stream, void (*change)(Stream&)) {
    change(stream);
    return stream;
}

// Most negative cases are the first case with one thing changed, so a failure points at the rule
// that broke. The names become test names and must be unique, with letters, digits or underscores
// only.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallRule,
    ::testing::Values(
        Case{"RecordAndPlayOfOneProgramForThreeSeconds",
             {Record("caller"), Play("caller")},
             {"+caller@3000"}},
        Case{"RecordingOnlyIsNoCall", {Record("recorder")}, {}},
        Case{"PlayingOnlyIsNoCall", {Play("player")}, {}},
        Case{"TwoProgramsAreNotOneCall", {Record("recorder"), Play("player")}, {}},
        Case{"ALevelMeterIsNoCall",
             {With(Record("meter"), [](Stream& s) { s.peakDetect = true; }), Play("meter")},
             {}},
        Case{"ARecordStreamOnASinksMonitorIsNoCall",
             {With(Record("mixer"), [](Stream& s) { s.onMonitor = true; }), Play("mixer")},
             {}},
        Case{"OurOwnStreamsAreNoCall",
             {With(Record("sonaverk"), [](Stream& s) { s.ours = true; }), Play("sonaverk")},
             {}},
        Case{"AnIgnoredProgramIsNoCall", {Record("ignored"), Play("ignored")}, {}},
        Case{"ACorkedRecordStreamIsNoCall",
             {With(Record("caller"), [](Stream& s) { s.corked = true; }), Play("caller")},
             {}},
        Case{"AProgramWithoutABinaryIsKnownByItsName",
             {With(Record(""), [](Stream& s) { s.name = "Caller"; }),
              With(Play(""), [](Stream& s) { s.name = "Caller"; })},
             {"+Caller@3000"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The ten seconds run from the first look without the record stream, at 5500, and not from the
// last look with it, at 5000: 5500 + 10000 gives 15500.
TEST(CallEnd, EndsTenSecondsAfterTheMicrophoneIsReleased) {
    CallDetector detector;
    EXPECT_EQ(LookOver(detector, {Record("caller"), Play("caller")}, 0, 5000),
              std::vector<std::string>{"+caller@3000"});
    EXPECT_EQ(detector.Calls(), std::vector<std::string>{"caller"});
    // Playing alone (the other side's voice still plays) does not hold the call.
    EXPECT_EQ(LookOver(detector, {Play("caller")}, 5500, 16000),
              std::vector<std::string>{"-caller@15500"});
    EXPECT_TRUE(detector.Calls().empty());
}

// Released at 5500, the call would end at 15500, but the microphone is back at 14500. That clears
// the count without a second start event. The next release, at 30500, gets its full ten seconds
// and ends the call at 40500.
TEST(CallEnd, AMicrophoneTakenBackWithinTheTenSecondsKeepsTheCall) {
    CallDetector detector;
    LookOver(detector, {Record("caller"), Play("caller")}, 0, 5000);
    EXPECT_TRUE(LookOver(detector, {Play("caller")}, 5500, 14000).empty());
    EXPECT_TRUE(LookOver(detector, {Record("caller"), Play("caller")}, 14500, 30000).empty());
    EXPECT_EQ(LookOver(detector, {}, 30500, 41000), std::vector<std::string>{"-caller@40500"});
}

// The playback stream is missing for the single look at 3000. The count begins anew at 3500 and is
// complete at 6500; a count kept from 0 would report the call at 3500 already.
TEST(CallStart, AStreamThatStopsBeforeThreeSecondsStartsTheCountAgain) {
    CallDetector detector;
    EXPECT_TRUE(LookOver(detector, {Record("caller"), Play("caller")}, 0, 2500).empty());
    EXPECT_TRUE(LookOver(detector, {Record("caller")}, 3000, 3000).empty());
    EXPECT_EQ(LookOver(detector, {Record("caller"), Play("caller")}, 3500, 7000),
              std::vector<std::string>{"+caller@6500"});
}

// 121 looks over one minute must give a single event, which also rules out an end while both
// streams last.
TEST(CallStart, ACallIsToldOnceWhileItLasts) {
    CallDetector detector;
    EXPECT_EQ(LookOver(detector, {Record("caller"), Play("caller")}, 0, 60000).size(), 1u);
}

} // namespace

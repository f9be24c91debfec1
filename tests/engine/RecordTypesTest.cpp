// The list rules: bitrate values, bitrate items, the encoders' sample rates and the rates
// offered per format and bitrate; split file names.
#include "engine/RecordTypes.h"
#include "engine/SplitFileName.h"

#include <gtest/gtest.h>

namespace {

// For ogg and flac the value is the list position plus one, so item 9 gives 10. Elsewhere the
// position picks a kbps step, and item 3 is 256. An extension that is not recognised, such as the
// capital one below, falls under the kbps rule.
TEST(RecordTypes, BitrateValueIsAQualityLevelForOggAndFlacAndKbpsOtherwise) {
    EXPECT_EQ(BitrateValueFor(0, L"ogg"), 1);
    EXPECT_EQ(BitrateValueFor(9, L"ogg"), 10);
    EXPECT_EQ(BitrateValueFor(9, L"flac"), 10);
    EXPECT_EQ(BitrateValueFor(3, L"mp3"), 256);
    // Wav gets a number too, although its list offers no bitrate to choose.
    EXPECT_EQ(BitrateValueFor(0, L"wav"), 64);
    EXPECT_EQ(BitrateValueFor(2, L"m4a"), 192);
    // The extension is compared exactly.
    EXPECT_EQ(BitrateValueFor(0, L"OGG"), 64);
}

TEST(RecordTypes, BitrateItemsFollowTheFormat) {
    EXPECT_EQ(
        BitrateItems(OutputFormat::Mp3),
        (std::vector<std::wstring>{L"64kbps", L"128kbps", L"192kbps", L"256kbps", L"320kbps"}));
    EXPECT_EQ(BitrateItems(OutputFormat::M4a),
              (std::vector<std::wstring>{L"64kbps", L"128kbps", L"192kbps"}));
    // The list is never empty: wav has one item that only carries a text.
    EXPECT_EQ(BitrateItems(OutputFormat::Wav), std::vector<std::wstring>{L"无可用设置"});
    const auto ogg = BitrateItems(OutputFormat::Ogg);
    ASSERT_EQ(ogg.size(), 10u);
    // The shown text is one less than the value behind it: item "0" stands for level 1, item "9"
    // for level 10.
    EXPECT_EQ(ogg.front(), L"0");
    EXPECT_EQ(ogg.back(), L"9");
    EXPECT_EQ(BitrateItems(OutputFormat::Flac), ogg);
}

// Code casts list positions to the enum, as the loop here does, so reordering the formats would
// make a position mean another format.
TEST(RecordTypes, FormatsKeepTheirListPositionsAndExtensions) {
    const std::vector<std::wstring> extensions = {L"mp3", L"wav", L"ogg", L"flac",
                                                  L"mp2", L"m4a", L"ac3", L"wma"};
    // Checked first, because the loop indexes the local extension list with the same count.
    ASSERT_EQ(AllFormats().size(), static_cast<size_t>(kOutputFormatCount));
    for (int i = 0; i < kOutputFormatCount; ++i) {
        const FormatInfo& info = FormatInfoFor(static_cast<OutputFormat>(i));
        EXPECT_EQ(static_cast<int>(info.format), i);
        EXPECT_EQ(info.extension, extensions[i]);
        OutputFormat found{};
        ASSERT_TRUE(FormatForExtension(extensions[i], found));
        EXPECT_EQ(found, info.format);
    }
    // The numeric values are pinned as well, so inserting an enumerator before these fails here.
    EXPECT_EQ(static_cast<int>(RecordSource::Both), 2);
    EXPECT_EQ(static_cast<int>(StartResult::Ok), 3);
    // The dot in the folder name must not be taken for the start of the extension.
    EXPECT_EQ(ExtensionOf(L"/a.b/c.mp3"), L"mp3");
    EXPECT_EQ(ChannelsForItem(0), 1);
    EXPECT_EQ(ChannelsForItem(1), 2);
}

TEST(RecordTypes, SupportedSampleRates) {
    // An unknown encoder gives an empty list, unlike a known one without a list of its own, which
    // gets the default rates.
    EXPECT_TRUE(SupportedSampleRates("no_such_encoder").empty());
    EXPECT_EQ(SupportedSampleRates("ac3"), (std::vector<int>{32000, 44100, 48000}));
    EXPECT_EQ(SupportedSampleRates("wmav2"), (std::vector<int>{8000, 11025, 16000, 22050, 44100}));
    // The encoder's own list, in its order.
    EXPECT_EQ(SupportedSampleRates("mp2"),
              (std::vector<int>{44100, 48000, 32000, 22050, 24000, 16000}));
    // An encoder that publishes no list gets the default one.
    EXPECT_EQ(SupportedSampleRates("pcm_s16le"),
              (std::vector<int>{8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000}));
}

// One row: a format, a position in its bitrate list and the exact rates to be offered, in order.
struct ChoiceCase {
    OutputFormat format;
    int bitrateIndex;
    std::vector<int> rates;
};

// Used by GoogleTest to name a row in its messages.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << static_cast<int>(c.format) << " item " << c.bitrateIndex;
}

class SampleRateChoicesTable : public ::testing::TestWithParam<ChoiceCase> {};

// The whole vector is compared, so a missing rate, an extra one or another order fails.
TEST_P(SampleRateChoicesTable, OffersWhatTheEncoderTakesAtThatBitrate) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(SampleRateChoices(c.format, c.bitrateIndex), c.rates);
}

// The rows sit where the offer changes. MP3 item 0 offers nine rates, item 1 only those from 32000
// Hz up. For M4A the range moves upwards with the bitrate, starting at 22050, 44100 and 64000 Hz.
// WMA loses 22050 Hz between items 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Formats, SampleRateChoicesTable,
    ::testing::Values(
        ChoiceCase{OutputFormat::Mp2, 0, {24000}}, ChoiceCase{OutputFormat::Mp2, 1, {24000}},
        ChoiceCase{OutputFormat::Mp2, 2, {48000}}, ChoiceCase{OutputFormat::Mp2, 4, {48000}},
        ChoiceCase{
            OutputFormat::Mp3, 0, {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}},
        ChoiceCase{OutputFormat::Mp3, 1, {32000, 44100, 48000}},
        ChoiceCase{OutputFormat::M4a, 0, {22050, 24000, 32000, 44100, 48000, 64000}},
        ChoiceCase{OutputFormat::M4a, 1, {44100, 48000, 64000, 88200, 96000}},
        ChoiceCase{OutputFormat::M4a, 2, {64000, 88200, 96000}},
        ChoiceCase{OutputFormat::Wma, 1, {8000, 11025, 16000, 22050, 44100}},
        ChoiceCase{OutputFormat::Wma, 2, {8000, 11025, 16000, 44100}},
        ChoiceCase{OutputFormat::Ac3, 0, {32000, 44100, 48000}},
        ChoiceCase{OutputFormat::Wav, 0, {8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000}}));

// The number is written without padding, so 12 follows as "_12". Without an extension it goes at
// the very end of the name.
TEST(SplitFileName, NumbersGoBeforeTheExtension) {
    EXPECT_EQ(SplitFileName(L"/music/2024-05-01_093000.mp3", 0), L"/music/2024-05-01_093000_0.mp3");
    EXPECT_EQ(SplitFileName(L"/music/2024-05-01_093000.mp3", 12),
              L"/music/2024-05-01_093000_12.mp3");
    // A dot in a folder name is not an extension.
    EXPECT_EQ(SplitFileName(L"/a.b/name", 1), L"/a.b/name_1");
}

} // namespace

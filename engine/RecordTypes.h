#pragma once
// The vocabulary of one recording: what is recorded, in which output format, with which
// encoder settings, and how the main window's list choices turn into those values.
// Qt-free; the enumeration values are the item positions of the main window's lists.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// What is captured; values are the positions in the source list "source_cb".
enum class RecordSource : int32_t {
    Microphone = 0,  // "麦克风"
    SystemSound = 1, // "系统声音"
    Both = 2,        // "麦克风和系统声音"
};

// The eight output formats; values are the positions in the format list "type_cb".
enum class OutputFormat : int32_t {
    Mp3 = 0,
    Wav = 1,
    Ogg = 2,
    Flac = 3,
    Mp2 = 4,
    M4a = 5,
    Ac3 = 6,
    Wma = 7,
};
inline constexpr int kOutputFormatCount = 8;

// Outcome of Record::Start.
enum class StartResult : int32_t {
    NoMicrophone = 0,
    NoSpeaker = 1,
    OutputFailed = 2,
    Ok = 3,
};

// Fixed facts of one output format.
struct FormatInfo {
    OutputFormat format;
    const wchar_t* listText;  // text in "type_cb", e.g. L"MP3"
    const wchar_t* extension; // lower case, without the dot, e.g. L"mp3"
    const char* encoderName;  // FFmpeg encoder whose sample rates the rate list offers
    const char* codecName;    // FFmpeg codec the file's audio stream carries
};

// The facts of `format` (every value of OutputFormat has an entry).
const FormatInfo& FormatInfoFor(OutputFormat format);
// All eight formats in list order.
const std::vector<FormatInfo>& AllFormats();
// The format whose extension is `extension` (exact, lower case); false when none.
bool FormatForExtension(std::wstring_view extension, OutputFormat& format);
// The text after the last "." of `path` (empty when there is none).
std::wstring ExtensionOf(std::wstring_view path);

// Items of the bitrate list "quality_cb" for `format`: "%dkbps" of 64 x (i + 1) (five items,
// three for M4A), "%d" of i for OGG and FLAC (ten items), one item "无可用设置" for WAV.
std::vector<std::wstring> BitrateItems(OutputFormat format);

// Parameters of one recording, held by value.
struct RecordParams {
    RecordSource source = RecordSource::SystemSound;
    std::wstring outputPath;  // full path; its extension decides container and encoder
    int32_t bitrateValue = 0; // kbps, or quality level 1..10 for OGG and FLAC
    int32_t sampleRate = 48000;
    int32_t bitsPerSample = 16; // always 16
    int32_t channels = 2;       // 1 or 2
    // Tag key ("TITLE", "ARTIST", "ALBUM", "DATE", "GENRE") to text; ascending key order.
    std::map<std::wstring, std::wstring> tags;
    // Recording both sources: beside the mix, one file per side with what that side put into
    // the mix ("<name>.mic.<ext>", "<name>.system.<ext>", see TrackFileName.h).
    bool tracks = false;
    // Recording both sources in two channels: the microphone (down-mixed to mono) on the left,
    // the system sound (down-mixed to mono) on the right, instead of mixing them.
    bool stereoSplit = false;
    // The call's sound clean-up (CallCleanup): the system sound's echo taken out of the
    // microphone, both sides led to one loudness, hum and steady noise taken out of the
    // microphone.
    bool echoCancel = false;
    bool levelSides = false;
    bool noiseReduce = false;
};

// bitrateValue for bitrate list position `index` (from 0): index + 1 for "ogg" and "flac"
// (compared exactly), (index + 1) x 64 otherwise.
int32_t BitrateValueFor(int index, std::wstring_view extension);

// Channel count for the channel list "channel_cb": item 0 "单声道" 1, item 1 "立体声" 2.
int32_t ChannelsForItem(int item);

// Sample rates of the FFmpeg encoder `encoderName`: empty when the build lacks it; fixed lists
// for "ac3" and "wmav2"; otherwise the encoder's published list in its order, or a default
// list when it publishes none.
std::vector<int> SupportedSampleRates(std::string_view encoderName);

// The rate of `offered` nearest to `rate` (the lower one of two as near); `rate` itself when
// it is offered or nothing is.
int NearestSampleRate(int rate, const std::vector<int>& offered);

// Rates offered in "hz_cb" for `format` at bitrate list position `bitrateIndex`, ascending,
// trimmed to what the encoder accepts at that bitrate.
std::vector<int> SampleRateChoices(OutputFormat format, int bitrateIndex);

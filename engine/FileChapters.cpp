#include "engine/FileChapters.h"

#include "common/AtomicFile.h"
#include "common/TextHelpers.h"
#include "engine/FfmpegPtr.h"
#include "engine/Mp4Remux.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

extern "C" {
#include <libavutil/mem.h>
}

namespace {

constexpr AVRational kMilliseconds{1, 1000};

bool FormatOf(const std::string& pathUtf8, OutputFormat& format) {
    return FormatForExtension(ExtensionOf(Utf8ToWide(pathUtf8)), format);
}

// Xiph comments (OGG, FLAC) carry chapters as CHAPTERxxx / CHAPTERxxxNAME pairs, which FFmpeg's
// demuxers read back as chapters but its muxers do not write from the container's chapter
// list: the pairs are written here as the comments they are.
bool CommentsHoldChapters(OutputFormat format) {
    return format == OutputFormat::Ogg || format == OutputFormat::Flac;
}

int64_t ToMilliseconds(double seconds) {
    return seconds > 0.0 ? static_cast<int64_t>(std::llround(seconds * 1000.0)) : 0;
}

std::vector<FileMark> InTimeOrder(std::vector<FileMark> marks) {
    std::stable_sort(marks.begin(), marks.end(),
                     [](const FileMark& a, const FileMark& b) { return a.seconds < b.seconds; });
    return marks;
}

// The file's length in milliseconds, as its demuxer tells it (0 when unknown).
int64_t LengthOf(const AVFormatContext& input) {
    return input.duration > 0 ? av_rescale(input.duration, 1000, AV_TIME_BASE) : 0;
}

// The new chapter pairs in order, then the other comments without any earlier pairs: a demuxer
// takes a CHAPTERxxxNAME only after its CHAPTERxxx, and a muxer that drops a comment of its own
// ("encoder") moves the dictionary's last entry into its place.
bool AddChapterComments(AVDictionary** metadata, const std::vector<FileMark>& marks) {
    AVDictionary* comments = nullptr;
    const auto failed = [&comments] {
        av_dict_free(&comments);
        return false;
    };
    for (size_t i = 0; i < marks.size(); ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "CHAPTER%03zu", i + 1);
        const std::string nameKey = std::string(key) + "NAME";
        if (av_dict_set(&comments, key, MarkTimeText(marks[i].seconds).c_str(), 0) < 0 ||
            av_dict_set(&comments, nameKey.c_str(), marks[i].titleUtf8.c_str(), 0) < 0) {
            return failed();
        }
    }
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(*metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        if (strncasecmp(entry->key, "CHAPTER", 7) != 0 && strcasecmp(entry->key, "encoder") != 0 &&
            av_dict_set(&comments, entry->key, entry->value, 0) < 0) {
            return failed();
        }
    }
    av_dict_free(metadata);
    *metadata = comments;
    return true;
}

void FreeChapters(AVFormatContext& output) {
    for (unsigned i = 0; i < output.nb_chapters; ++i) {
        av_dict_free(&output.chapters[i]->metadata);
        av_freep(&output.chapters[i]);
    }
    av_freep(&output.chapters);
    output.nb_chapters = 0;
}

// The container's chapter list, which the MP3 (ID3v2 CHAP and CTOC frames), MP4 and ASF muxers
// write in the header. The context frees the list with itself.
bool AddChapterList(AVFormatContext& output, const std::vector<FileMark>& marks, int64_t lengthMs) {
    FreeChapters(output);
    auto** list = static_cast<AVChapter**>(av_calloc(marks.size(), sizeof(AVChapter*)));
    if (list == nullptr) {
        return false;
    }
    output.chapters = list;
    for (size_t i = 0; i < marks.size(); ++i) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (chapter == nullptr) {
            return false;
        }
        list[i] = chapter;
        output.nb_chapters = static_cast<unsigned>(i + 1);
        chapter->id = static_cast<int64_t>(i + 1);
        chapter->time_base = kMilliseconds;
        chapter->start = ToMilliseconds(marks[i].seconds);
        const int64_t next = i + 1 < marks.size() ? ToMilliseconds(marks[i + 1].seconds) : lengthMs;
        chapter->end = std::max(next, chapter->start);
        if (av_dict_set(&chapter->metadata, "title", marks[i].titleUtf8.c_str(), 0) < 0) {
            return false;
        }
    }
    return true;
}

} // namespace

bool HoldsChapters(OutputFormat format) {
    switch (format) {
    case OutputFormat::Mp3:
    case OutputFormat::M4a:
    case OutputFormat::Ogg:
    case OutputFormat::Flac:
    case OutputFormat::Wma:
        return true;
    case OutputFormat::Wav:
    case OutputFormat::Mp2:
    case OutputFormat::Ac3:
        return false;
    }
    return false;
}

bool HoldsChapters(const std::string& pathUtf8) {
    OutputFormat format{};
    return FormatOf(pathUtf8, format) && HoldsChapters(format);
}

std::string MarksTextPath(const std::string& pathUtf8) {
    return pathUtf8 + ".marks.txt";
}

std::wstring MarksTextPath(const std::wstring& path) {
    return path + L".marks.txt";
}

std::string MarkTimeText(double seconds) {
    const int64_t ms = ToMilliseconds(seconds);
    char text[40];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld",
                  static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

bool WriteChapters(const std::string& pathUtf8, const std::vector<FileMark>& marks,
                   std::string& failure) {
    OutputFormat format{};
    if (!FormatOf(pathUtf8, format) || !HoldsChapters(format)) {
        failure = "the file's kind holds no chapters";
        return false;
    }
    const std::vector<FileMark> ordered = InTimeOrder(marks);
    const auto adjust = [&](const AVFormatContext& input, AVFormatContext& output) {
        if (CommentsHoldChapters(format)) {
            // The Ogg muxer writes the stream's comments, the FLAC muxer the file's.
            if (!AddChapterComments(&output.metadata, ordered)) {
                return false;
            }
            for (unsigned i = 0; i < output.nb_streams; ++i) {
                if (!AddChapterComments(&output.streams[i]->metadata, ordered)) {
                    return false;
                }
            }
            return true;
        }
        std::vector<FileMark> chapters = ordered;
        if (format == OutputFormat::M4a && !chapters.empty() && chapters.front().seconds > 0.0) {
            // An MP4 chapter track covers the file from its start: a demuxer reads its first
            // chapter as starting at 0 whatever time it was given. An untitled chapter before
            // the first mark keeps each mark at its own time.
            chapters.insert(chapters.begin(), FileMark{0.0, std::string()});
        }
        return AddChapterList(output, chapters, LengthOf(input));
    };
    return RemuxInPlace(pathUtf8, adjust, &failure);
}

bool WriteMarksText(const std::string& pathUtf8, const std::vector<FileMark>& marks,
                    std::string& failure) {
    const std::filesystem::path textPath(MarksTextPath(pathUtf8));
    if (marks.empty()) {
        std::error_code ignored;
        std::filesystem::remove(textPath, ignored);
        return true;
    }
    std::string text;
    for (const FileMark& mark : InTimeOrder(marks)) {
        std::string name = mark.titleUtf8;
        std::replace(name.begin(), name.end(), '\n', ' ');
        std::replace(name.begin(), name.end(), '\r', ' ');
        text += MarkTimeText(mark.seconds) + "  " + name + "\n";
    }
    if (!WriteFileAtomically(textPath, text)) {
        failure = "the text file beside it cannot be written";
        return false;
    }
    return true;
}

bool StoreMarksWithFile(const std::string& pathUtf8, const std::vector<FileMark>& marks,
                        std::string& failure) {
    if (HoldsChapters(pathUtf8)) {
        return WriteChapters(pathUtf8, marks, failure);
    }
    return WriteMarksText(pathUtf8, marks, failure);
}

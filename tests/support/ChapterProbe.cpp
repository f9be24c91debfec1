/*
 * Opens the file with libavformat, turns each chapter's start and end into seconds and sorts the
 * chapters by start. Success and failure share one way out, which closes the context.
 */
#include "tests/support/ChapterProbe.h"

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
}

namespace testsupport {

std::vector<ProbedChapter> ReadChapters(const std::string& path, bool* ok) {
    std::vector<ProbedChapter> chapters;
    AVFormatContext* context = nullptr;
    const bool opened = avformat_open_input(&context, path.c_str(), nullptr, nullptr) >= 0 &&
                        avformat_find_stream_info(context, nullptr) >= 0;
    if (ok != nullptr) {
        *ok = opened;
    }
    if (opened) {
        for (unsigned i = 0; i < context->nb_chapters; ++i) {
            const AVChapter* chapter = context->chapters[i];
            ProbedChapter probed;
            // Each chapter has its own time base: a start of 90000 at 1/1000 is 90 seconds.
            probed.startSeconds = static_cast<double>(chapter->start) * av_q2d(chapter->time_base);
            probed.endSeconds = static_cast<double>(chapter->end) * av_q2d(chapter->time_base);
            if (const AVDictionaryEntry* title =
                    av_dict_get(chapter->metadata, "title", nullptr, 0)) {
                probed.title = title->value;
            }
            chapters.push_back(probed);
        }
    }
    // This runs after a failed open too: avformat_open_input then leaves context null, which this
    // call accepts.
    avformat_close_input(&context);
    // Chapters with the same start keep the file's order.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const ProbedChapter& a, const ProbedChapter& b) {
                         return a.startSeconds < b.startSeconds;
                     });
    return chapters;
}

} // namespace testsupport

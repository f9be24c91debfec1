#pragma once
// Reads the chapters of a media file back with FFmpeg's demuxers (as ffprobe -show_chapters
// shows them), for checking where a recording's marks ended up.
#include <string>
#include <vector>

namespace testsupport {

struct ProbedChapter {
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    std::string title; // empty when the chapter has none
};

// The file's chapters in time order; `ok` false (and no chapters) when it cannot be opened.
std::vector<ProbedChapter> ReadChapters(const std::string& path, bool* ok = nullptr);

} // namespace testsupport

#pragma once
// A recording's marks carried by its file, so that other players see them: as chapters inside
// the file where its kind holds them (MP3: ID3v2 chapter frames; M4A: a chapter track; OGG and
// FLAC: CHAPTERxxx comments; WMA: the ASF markers), otherwise in a small text file beside it,
// one readable line per mark ("00:01:23.400  标记 1"). Qt-free; any thread, one file at a time.
#include "engine/RecordTypes.h"

#include <string>
#include <vector>

struct FileMark {
    double seconds = 0.0;  // from the start of the file
    std::string titleUtf8; // the mark's name
};

// Whether a file of this kind holds chapters (WAV, MP2 and AC3 do not).
bool HoldsChapters(OutputFormat format);
// The same, decided from the file name's extension; false for an unknown kind.
bool HoldsChapters(const std::string& pathUtf8);

// The text file that keeps the marks of a file whose kind holds no chapters: the file's full
// name with ".marks.txt" added ("call.wav" -> "call.wav.marks.txt").
std::string MarksTextPath(const std::string& pathUtf8);
std::wstring MarksTextPath(const std::wstring& path);

// "HH:MM:SS.mmm" of a time in seconds (negative times count as 0).
std::string MarkTimeText(double seconds);

// Rewrites the file with `marks` as its chapters (replacing any it had; each chapter runs to the
// next mark, the last to the file's end), stream copy into a temporary file renamed over the
// original. False with `failure` saying why when that cannot be done: the file is then left
// exactly as it was.
bool WriteChapters(const std::string& pathUtf8, const std::vector<FileMark>& marks,
                   std::string& failure);

// Writes the text file beside the file (MarksTextPath), replacing it atomically; with no marks
// the text file is removed. False with `failure` set when it cannot be written.
bool WriteMarksText(const std::string& pathUtf8, const std::vector<FileMark>& marks,
                    std::string& failure);

// Puts `marks` where the file's kind keeps them: WriteChapters or WriteMarksText.
bool StoreMarksWithFile(const std::string& pathUtf8, const std::vector<FileMark>& marks,
                        std::string& failure);

#pragma once
// Turns a finished fragmented MP4 file (an empty index up front and one fragment per second,
// which keeps a killed recording readable) into a standard MP4 with one index, which every
// player reads with its full length and tags.
#include <functional>
#include <string>

struct AVFormatContext;

// Rewrites the file at `pathUtf8` in place without re-encoding: its streams and tags are
// copied into a temporary file in the same folder (of the same kind, chosen from the name),
// `adjust` may change the new file's container (chapters, tags) before its header is written,
// the file is written to the disk and renamed over the original. False when any step failed,
// with `failure` (when given) saying which: the original is then left as it was and the
// temporary file removed. The temporary file is named as below.
bool RemuxInPlace(
    const std::string& pathUtf8,
    const std::function<bool(const AVFormatContext& input, AVFormatContext& output)>& adjust,
    std::string* failure = nullptr);

// Copies the streams and tags of the fragmented file at `pathUtf8` without re-encoding into a
// temporary file in the same folder, writes it to the disk and renames it over the original.
// False when any step failed: the original file is then left as it was and the temporary file
// is removed. The temporary file is hidden and named ".<name>.sonaverk-remux.XXXXXX<ext>"
// (six random letters or digits, the original's extension).
bool RemuxToStandardMp4(const std::string& pathUtf8);

// True for a file name the remux gives its temporary files.
bool IsRemuxTemporaryName(const std::string& fileName);

// Removes the temporary files of remuxes that never finished (the program was killed during
// the copy) from `folderUtf8`: regular files named as the remux names them and not written
// to for `minAgeSeconds`, so that a remux still running in another process is left alone.
// Nothing else is touched. Returns how many were removed.
int RemoveStaleRemuxFiles(const std::string& folderUtf8, int minAgeSeconds = 300);

// Cuts a fragmented MP4 file back to its last whole fragment, for a file whose last write
// failed part-way (a demuxer refuses the whole file when a fragment is cut short). False when
// the file could not be read or cut.
bool DropIncompleteFragment(const std::string& pathUtf8);

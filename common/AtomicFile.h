#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Whole-file reads and crash-safe whole-file writes.

enum class ReadResult { Ok, Missing, Failed };

// Reads every byte of the file. A file of more than `maxBytes` bytes is not read (Failed).
ReadResult ReadWholeFile(const std::filesystem::path& path, std::string& bytes,
                         size_t maxBytes = std::string::npos);

// Replaces the file's content atomically: the bytes go to a new file in the same folder, are
// flushed to the disk, and that file is renamed over the old one, so a reader or a crash sees
// either the old or the new content, never a part. The old file's permissions are kept; a
// symbolic link is followed and its target replaced. False when any step fails (the old file
// is then unchanged and the temporary file removed).
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

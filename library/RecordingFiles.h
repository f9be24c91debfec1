#pragma once
// File operations on recordings: existence, renaming without overwriting, deletion.
#include <QString>
#include <cstdint>
#include <optional>

namespace RecordingFiles {

bool Exists(const QString& path);
// Size in bytes as the file system reports it; no value when the file cannot be read.
std::optional<std::uintmax_t> SizeOf(const QString& path);
// Moves `from` to `to`; fails (and changes nothing) when a file already exists at `to`.
bool MoveNoReplace(const QString& from, const QString& to);
// Deletes the file; false when it could not be deleted.
bool Delete(const QString& path);

} // namespace RecordingFiles

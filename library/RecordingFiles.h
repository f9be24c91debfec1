#pragma once
// File operations on recordings: existence, renaming without overwriting, deletion. A
// recording may have track files beside it (TrackFileName.h); they go along when it is renamed
// or deleted. A track file that is missing is simply left out. So does the text file that keeps
// the marks of a recording whose kind holds no chapters (FileChapters.h).
#include <QString>
#include <QStringList>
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

// The track files of the recording at `path` that exist now.
QStringList TracksOf(const QString& path);
// Moves the recording at `from` to `to`, and its track files `tracks` (some of TracksOf(from))
// to the names that go with `to`. Fails, changing nothing, when a file already exists at any
// of the new names or the recording itself cannot be moved.
bool MoveWithTracks(const QString& from, const QString& to, const QStringList& tracks);
// Deletes the recording and its track files `tracks`; false when the recording itself could
// not be deleted.
bool DeleteWithTracks(const QString& path, const QStringList& tracks);

} // namespace RecordingFiles

#pragma once
// The naming rule for giving a recording a new name in place.
#include <QDateTime>
#include <QString>
#include <optional>

namespace RecordingName {

// The nine characters that may not appear in a new name: \ / : * ? " < > |
bool HasForbiddenCharacter(const QString& text);

// The new file name for an entry shown as `currentName` after the user typed `typed`: the typed
// text without its own extension, a dot, and the current extension (a recording's extension never
// changes). No value when the name is refused: a forbidden character, or nothing left before the
// extension (such a name would make the file hidden here).
std::optional<QString> ForRename(const QString& currentName, const QString& typed);

// The path of a new recording started at `start` in `folder`: year-month-day, an underscore and
// the time digits, then "." and `extension`. When a file of that name, or the first part of a
// split recording of that name ("_0"), already exists, as after a stop and a new start within
// the same second, "-2", "-3", ... is added to the name, so no earlier recording is overwritten.
QString NewRecordingPath(const QString& folder, const QDateTime& start, const QString& extension);

} // namespace RecordingName

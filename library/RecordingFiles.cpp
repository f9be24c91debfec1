/*
 * Keeps a recording and the files beside it together on disk. MoveNoReplace and Delete handle one
 * file, and MoveWithTracks and DeleteWithTracks apply them to the recording, its marks text and
 * the tracks the caller lists, usually taken from TracksOf. The names of the companions are worked
 * out from the recording's path each time, so nothing is remembered between calls. Failures come
 * back as return values, and the result of a set follows the recording itself.
 */
#include "library/RecordingFiles.h"

#include "engine/FileChapters.h"
#include "engine/TrackFileName.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace RecordingFiles {

namespace {
std::filesystem::path ToPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}
} // namespace

bool Exists(const QString& path) {
    // With an error_code the call does not throw; a path that cannot be examined counts as not
    // existing.
    std::error_code ec;
    return !path.isEmpty() && std::filesystem::exists(ToPath(path), ec);
}

std::optional<std::uintmax_t> SizeOf(const QString& path) {
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(ToPath(path), ec);
    // On failure file_size returns the largest uintmax_t, which must not pass for a size.
    if (ec) {
        return std::nullopt;
    }
    return bytes;
}

bool MoveNoReplace(const QString& from, const QString& to) {
    const QByteArray fromBytes = QFile::encodeName(from);
    const QByteArray toBytes = QFile::encodeName(to);
    // The kernel checks the target and renames in one step, so no file can appear at the new name
    // in between, as it could after a separate Exists.
    if (renameat2(AT_FDCWD, fromBytes.constData(), AT_FDCWD, toBytes.constData(),
                  RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL comes from a file system that does not know the flag and ENOSYS from a kernel without
    // the call; only these two are worth the second way.
    if (errno != EINVAL && errno != ENOSYS) {
        return false; // EEXIST among others
    }
    // A file system without RENAME_NOREPLACE: a hard link fails on an existing target too.
    if (link(fromBytes.constData(), toBytes.constData()) != 0) {
        return false;
    }
    // Until this call the file has both names, so its content is reachable throughout.
    return unlink(fromBytes.constData()) == 0;
}

bool Delete(const QString& path) {
    std::error_code ec;
    return std::filesystem::remove(ToPath(path), ec);
}

namespace {
QString TrackOf(const QString& path, TrackSide side) {
    return QString::fromStdWString(TrackFileName(path.toStdWString(), side));
}
constexpr TrackSide kSides[] = {TrackSide::Microphone, TrackSide::System};
QString MarksTextOf(const QString& path) {
    return QString::fromStdWString(MarksTextPath(path.toStdWString()));
}
} // namespace

QStringList TracksOf(const QString& path) {
    QStringList tracks;
    for (const TrackSide side : kSides) {
        const QString track = TrackOf(path, side);
        if (Exists(track)) {
            tracks.append(track);
        }
    }
    return tracks;
}

bool MoveWithTracks(const QString& from, const QString& to, const QStringList& tracks) {
    // Checked first, so that a name taken by another file leaves the set together.
    for (const TrackSide side : kSides) {
        // Looks only at sides that will move: with just a microphone track listed, a file at the
        // new system name does not matter. The paths are compared as text, so `tracks` must hold
        // them as TracksOf built them.
        if (tracks.contains(TrackOf(from, side)) && Exists(TrackOf(to, side))) {
            return false;
        }
    }
    if (!MoveNoReplace(from, to)) {
        return false;
    }
    // The text file that keeps the marks of a kind without chapters goes along too.
    const QString marksText = MarksTextOf(from);
    if (Exists(marksText)) {
        MoveNoReplace(marksText, MarksTextOf(to));
    }
    for (const TrackSide side : kSides) {
        const QString track = TrackOf(from, side);
        if (tracks.contains(track)) {
            MoveNoReplace(track, TrackOf(to, side));
        }
    }
    return true;
}

bool DeleteWithTracks(const QString& path, const QStringList& tracks) {
    // The recording's own result is kept as the answer; its companions are deleted whatever it
    // was.
    const bool deleted = Delete(path);
    Delete(MarksTextOf(path));
    for (const QString& track : tracks) {
        Delete(track);
    }
    return deleted;
}

} // namespace RecordingFiles

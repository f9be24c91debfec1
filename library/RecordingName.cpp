/*
 * Turns typed text into a file name that keeps the current extension, and picks a free path for a
 * new recording by testing candidates with RecordingFiles::Exists, without creating or renaming a
 * file.
 */
#include "library/RecordingName.h"

#include "library/RecordingFiles.h"

#include <QDir>

#include <algorithm>

namespace RecordingName {

bool HasForbiddenCharacter(const QString& text) {
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : text) {
        if (forbidden.contains(c)) {
            return true;
        }
    }
    return false;
}

std::optional<QString> ForRename(const QString& currentName, const QString& typed) {
    const qsizetype extDot = currentName.lastIndexOf(QLatin1Char('.'));
    const QString extension = extDot < 0 ? QString() : currentName.mid(extDot + 1);

    // A dot before a folder separator does not start an extension.
    const qsizetype typedDot = typed.lastIndexOf(QLatin1Char('.'));
    // Both searches give -1 when nothing is found, so "talk" has -1 <= -1 and stays whole, while
    // "a.b.mp3" loses its last part and leaves "a.b".
    const qsizetype lastSeparator =
        std::max(typed.lastIndexOf(QLatin1Char('/')), typed.lastIndexOf(QLatin1Char('\\')));
    const QString stem = typedDot <= lastSeparator ? typed : typed.left(typedDot);
    if (HasForbiddenCharacter(stem) || stem.isEmpty()) {
        return std::nullopt;
    }
    return extDot < 0 ? stem : stem + QLatin1Char('.') + extension;
}

QString NewRecordingPath(const QString& folder, const QDateTime& start, const QString& extension) {
    const QDate d = start.date();
    const QTime t = start.time();
    const QString stem = QString::asprintf("%d-%02d-%02d_%02d%02d%02d", d.year(), d.month(),
                                           d.day(), t.hour(), t.minute(), t.second());
    const QDir dir(folder);
    // Leaves the loop only with a name for which neither form exists. Nothing is reserved here: a
    // name counts as taken once its file is there.
    for (int attempt = 1;; ++attempt) {
        const QString name = attempt == 1 ? stem : stem + QStringLiteral("-%1").arg(attempt);
        const QString path = dir.filePath(name + QLatin1Char('.') + extension);
        const QString firstPart = dir.filePath(name + QStringLiteral("_0.") + extension);
        if (!RecordingFiles::Exists(path) && !RecordingFiles::Exists(firstPart)) {
            return path;
        }
    }
}

} // namespace RecordingName

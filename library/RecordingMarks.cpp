/*
 * Keeps the marks of recordings in two ways: WriteMarksIntoFile hands them to the recording's own
 * file, and RecordingMarkStore holds them in one small text file per recording in its folder. Such
 * a text file starts with a "path=" line, followed by one line per mark with the milliseconds, a
 * tab and the name. Append and Rename go through Read and Write, which handle the whole list each
 * time.
 */
#include "library/RecordingMarks.h"

#include "common/AtomicFile.h"
#include "engine/FileChapters.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <string>

namespace {

constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;
// Mark lines start with a number, so this key cannot be confused with one.
const QString kPathKey = QStringLiteral("path=");

std::filesystem::path FsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// A line break within a name would split its mark over two lines; "a\nb" is stored as "a b".
QString OneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

void SortByTime(QList<RecordingMark>& marks) {
    // Stable, so marks at the same millisecond keep the order in which they were added.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const RecordingMark& a, const RecordingMark& b) {
                         return a.milliseconds < b.milliseconds;
                     });
}

} // namespace

bool WriteMarksIntoFile(const QString& recordingPath, const QList<RecordingMark>& marks,
                        QString* failure) {
    std::vector<FileMark> fileMarks;
    for (const RecordingMark& mark : marks) {
        // The file takes seconds: 83500 milliseconds become 83.5.
        fileMarks.push_back(
            {static_cast<double>(mark.milliseconds) / 1000.0, mark.name.toStdString()});
    }
    std::string why;
    const bool written =
        StoreMarksWithFile(QFile::encodeName(recordingPath).toStdString(), fileMarks, why);
    if (!written && failure != nullptr) {
        *failure = QString::fromStdString(why);
    }
    return written;
}

RecordingMarkStore::RecordingMarkStore(QString folder) : folder_(std::move(folder)) {}

QString RecordingMarkStore::FileOf(const QString& recordingPath) const {
    // The hash turns a path of any length, slashes included, into a flat name of 40 hex digits. It
    // cannot be turned back into the path, which is why the file states the path inside.
    const QByteArray hash =
        QCryptographicHash::hash(recordingPath.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(folder_).filePath(QString::fromLatin1(hash) + QStringLiteral(".marks"));
}

QList<RecordingMark> RecordingMarkStore::Read(const QString& recordingPath) const {
    QList<RecordingMark> marks;
    std::string bytes;
    if (recordingPath.isEmpty() ||
        ReadWholeFile(FsPath(FileOf(recordingPath)), bytes, kMaxFileBytes) != ReadResult::Ok) {
        return marks;
    }
    const QStringList lines = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                                  .split(QLatin1Char('\n'));
    bool ownFile = false;
    for (const QString& line : lines) {
        if (line.startsWith(kPathKey)) {
            // The marks count only if the file names this very recording; without a matching line
            // the result is empty.
            ownFile = line.mid(kPathKey.size()) == recordingPath;
            continue;
        }
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // Skips the empty piece after the last line break (-1) and lines without a number before
        // the tab (0). Only the first tab separates, so a name may hold tabs: "83500\tBudget"
        // gives 83500 and "Budget".
        if (tab <= 0) {
            continue;
        }
        bool ok = false;
        const qint64 milliseconds = line.left(tab).toLongLong(&ok);
        if (ok && milliseconds >= 0) {
            marks.append({milliseconds, line.mid(tab + 1)});
        }
    }
    if (!ownFile) {
        return {};
    }
    SortByTime(marks);
    return marks;
}

bool RecordingMarkStore::Write(const QString& recordingPath, const QList<RecordingMark>& marks) {
    if (recordingPath.isEmpty()) {
        return false;
    }
    // A recording without marks has no file, so storing an empty list deletes the old one.
    if (marks.isEmpty()) {
        Remove(recordingPath);
        return true;
    }
    if (!QDir().mkpath(folder_)) {
        return false;
    }
    QList<RecordingMark> sorted = marks;
    SortByTime(sorted);
    QString text = kPathKey + OneLine(recordingPath) + QLatin1Char('\n');
    for (const RecordingMark& mark : sorted) {
        // Read drops negative times, so they are stored as 0 to keep the mark.
        text += QString::number(std::max<qint64>(mark.milliseconds, 0)) + QLatin1Char('\t') +
                OneLine(mark.name) + QLatin1Char('\n');
    }
    const QByteArray bytes = text.toUtf8();
    return WriteFileAtomically(FsPath(FileOf(recordingPath)),
                               std::string_view(bytes.constData(), bytes.size()));
}

bool RecordingMarkStore::Append(const QString& recordingPath, const RecordingMark& mark) {
    QList<RecordingMark> marks = Read(recordingPath);
    marks.append(mark);
    return Write(recordingPath, marks);
}

bool RecordingMarkStore::Rename(const QString& oldPath, const QString& newPath) {
    // Without this, the Remove at the end would delete the file just written under the same name.
    if (oldPath == newPath) {
        return true;
    }
    const QList<RecordingMark> marks = Read(oldPath);
    if (marks.isEmpty()) {
        return true;
    }
    // The old file goes only after the new one is written, so a failed write loses no marks.
    if (!Write(newPath, marks)) {
        return false;
    }
    Remove(oldPath);
    return true;
}

void RecordingMarkStore::Remove(const QString& recordingPath) {
    if (!recordingPath.isEmpty()) {
        QFile::remove(FileOf(recordingPath));
    }
}

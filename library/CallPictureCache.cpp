/*
 * Saves each picture as one compressed file and returns it only while it still matches the
 * recording on disk. Write and Read share one layout: a header with the recording's stamp, then
 * the lanes, so a change in one must be made in the other. Both take the stamp from the recording
 * at the time of the call; Read compares it with the stored one. Rename and Remove touch only the
 * picture's file, whose name FileOf derives from the recording's path.
 */
#include "library/CallPictureCache.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// The file's first word and the layout's version.
constexpr quint32 kPictureMagic = 0x53565043; // "SVPC"
// Must go up when the order or type of a stored field changes: Read refuses any other version, and
// CallPictureLoader then computes the picture anew.
constexpr quint32 kPictureVersion = 1;
// Lanes longer than a day's recording are taken for a damaged file.
constexpr qint64 kPictureMostSteps = 24LL * 3600 * 1000 / CallPicture::kStepMs;

// What identifies the recording's content: its size and modification time.
struct Stamp {
    // -1 stands for a missing recording. Write refuses it, so no stored size can match it in Read.
    qint64 size = -1;
    qint64 modifiedMs = -1;
};

Stamp StampOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        return {};
    }
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}
} // namespace

CallPictureCache::CallPictureCache(QString folder) : folder_(std::move(folder)) {}

QString CallPictureCache::FileOf(const QString& recordingPath) const {
    // The hash turns a path of any length, with its slashes, into 40 hex digits fit for a file
    // name. The text is hashed as given, so another spelling of the same path leads to another
    // file.
    const QByteArray hash =
        QCryptographicHash::hash(recordingPath.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(folder_).filePath(QString::fromLatin1(hash) + QStringLiteral(".picture"));
}

std::optional<CallPicture> CallPictureCache::Read(const QString& recordingPath) const {
    QFile file(FileOf(recordingPath));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Damaged data uncompresses to an empty array; the reads below then run past its end, and the
    // status check turns the file away.
    QDataStream in(qUncompress(file.readAll()));
    quint32 magic = 0, version = 0;
    qint64 size = 0, modifiedMs = 0, durationMs = 0;
    qint32 source = 0, laneCount = 0;
    in >> magic >> version >> size >> modifiedMs >> durationMs >> source >> laneCount;
    const Stamp stamp = StampOf(recordingPath);
    if (in.status() != QDataStream::Ok || magic != kPictureMagic || version != kPictureVersion ||
        size != stamp.size || modifiedMs != stamp.modifiedMs || laneCount < 1 || laneCount > 2 ||
        source < 1 || source > 3) {
        return std::nullopt;
    }
    CallPicture picture;
    picture.source = static_cast<CallPicture::Source>(source);
    picture.durationMs = durationMs;
    for (qint32 i = 0; i < laneCount; ++i) {
        QByteArray levels;
        in >> levels;
        if (in.status() != QDataStream::Ok || levels.size() > kPictureMostSteps) {
            return std::nullopt;
        }
        picture.lanes.emplace_back(levels.begin(), levels.end());
    }
    return picture;
}

bool CallPictureCache::Write(const QString& recordingPath, const CallPicture& picture) const {
    const Stamp stamp = StampOf(recordingPath);
    if (stamp.size < 0 || picture.lanes.empty() || !QDir().mkpath(folder_)) {
        return false;
    }
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The casts fix the widths Read expects: qint64 for the duration, qint32 for source and
        // lane count.
        out << kPictureMagic << kPictureVersion << stamp.size << stamp.modifiedMs
            << static_cast<qint64>(picture.durationMs) << static_cast<qint32>(picture.source)
            << static_cast<qint32>(picture.lanes.size());
        for (const std::vector<uint8_t>& lane : picture.lanes) {
            out << QByteArray(reinterpret_cast<const char*>(lane.data()),
                              static_cast<qsizetype>(lane.size()));
        }
    }
    QSaveFile file(FileOf(recordingPath));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // A failed write needs no check here: QSaveFile remembers it, and commit then returns false
    // and leaves an earlier picture in place.
    file.write(qCompress(bytes));
    return file.commit();
}

bool CallPictureCache::Rename(const QString& oldPath, const QString& newPath) const {
    const QString from = FileOf(oldPath);
    if (!QFile::exists(from)) {
        return false;
    }
    const QString to = FileOf(newPath);
    // QFile::rename does not overwrite, so a picture left at the new path has to go first.
    QFile::remove(to);
    return QFile::rename(from, to);
}

void CallPictureCache::Remove(const QString& recordingPath) const {
    QFile::remove(FileOf(recordingPath));
}

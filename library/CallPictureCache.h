#pragma once
// Keeps the pictures of recorded calls (CallPicture) beside the recordings history: one small
// file per recording in a folder of the program's data folder, named after the recording's
// path, holding the picture with the recording's size and modification time. A picture is
// taken only while the recording still has that size and time; it follows its recording when
// that is renamed, and goes when it is removed. UI thread (each call is one small file).
#include "engine/CallPicture.h"

#include <QString>
#include <optional>

class CallPictureCache {
public:
    // Keeps the files in `folder` (made when the first picture is stored).
    explicit CallPictureCache(QString folder);

    // The stored picture of the recording at `recordingPath`; none when there is none or
    // the recording changed since.
    std::optional<CallPicture> Read(const QString& recordingPath) const;
    // Stores the picture of the recording as it is now; false when it cannot be written.
    bool Write(const QString& recordingPath, const CallPicture& picture) const;
    // The recording at `oldPath` is now at `newPath`: its picture goes along.
    bool Rename(const QString& oldPath, const QString& newPath) const;
    // The recording's picture goes.
    void Remove(const QString& recordingPath) const;

    // The file that holds the picture of the recording at `recordingPath`.
    QString FileOf(const QString& recordingPath) const;
    const QString& Folder() const { return folder_; }

private:
    QString folder_;
};

#pragma once
// The marks of each recording, kept by the program beside its history: one small text file per
// recording in <data folder>/marks/, named after a hash of the recording's full path. A mark is
// written there the moment it is set, so a recording that never finished keeps its marks too.
//
// A file is UTF-8 text, one line per item:
//   path=<the recording's full path>
//   <milliseconds>\t<name>
//   ...
// The path line lets Read tell a file that belongs to another recording from its own, and a
// person can see which recording a file is for.
#include <QList>
#include <QString>

struct RecordingMark {
    qint64 milliseconds = 0; // recorded time from the start of the recording, pauses excluded
    QString name;

    bool operator==(const RecordingMark&) const = default;
};

// Writes `marks` into the finished recording at `recordingPath`, replacing the marks it held: as
// chapters where its kind holds them, else in the text file beside it (engine/FileChapters.h).
// For after a mark was renamed. False with `failure` (when given) saying why when that cannot be
// done; the recording then stays exactly as it was.
bool WriteMarksIntoFile(const QString& recordingPath, const QList<RecordingMark>& marks,
                        QString* failure = nullptr);

class RecordingMarkStore {
public:
    // `folder` is the folder that holds the marks' files (created when the first is written).
    explicit RecordingMarkStore(QString folder);

    // The marks of the recording at `recordingPath`, ordered by time; empty when none are kept.
    QList<RecordingMark> Read(const QString& recordingPath) const;
    // Replaces the recording's marks (sorted by time on the way; line breaks in a name become
    // spaces). An empty list removes the file. The file is replaced atomically.
    bool Write(const QString& recordingPath, const QList<RecordingMark>& marks);
    // Moves the marks kept for `oldPath` to `newPath` (after the recording was renamed). True
    // when there was nothing to move.
    bool Rename(const QString& oldPath, const QString& newPath);
    // Forgets the recording's marks (after the recording was deleted).
    void Remove(const QString& recordingPath);

    // Adds one mark to the recording's kept marks.
    bool Append(const QString& recordingPath, const RecordingMark& mark);

    const QString& Folder() const { return folder_; }
    // The file that holds the recording's marks (it may not exist).
    QString FileOf(const QString& recordingPath) const;

private:
    QString folder_;
};

/*
 * Re-emits engine and player callbacks as signals, converting wide and UTF-8 strings to QString so
 * that a queued signal carries its own copy.
 */
#include "app/RecordBridge.h"

#include <QCoreApplication>
#include <QEvent>

RecordBridge::RecordBridge(QObject* parent) : QObject(parent) {}

void RecordBridge::OnFileFinished(const std::wstring& path, double seconds) {
    emit FileFinished(QString::fromStdWString(path), seconds);
}

void RecordBridge::OnRecordEnded(bool autoStopArmed) {
    emit RecordEnded(autoStopArmed);
}

void RecordBridge::OnDiskFull() {
    emit DiskFull();
}

void RecordBridge::OnOutputFailed(const std::wstring& path) {
    emit OutputFailed(QString::fromStdWString(path));
}

void RecordBridge::OnWriteFailed(WriteFailure cause) {
    // Sent as int, which a queued connection can copy without registering the enum as a metatype.
    emit WriteFailed(static_cast<int>(cause));
}

void RecordBridge::OnMarksNotWritten(const std::wstring& path, const std::string& reasonUtf8) {
    emit MarksNotWritten(QString::fromStdWString(path), QString::fromStdString(reasonUtf8));
}

void RecordBridge::OnPlaybackDone() {
    // The number is read when the playback ends: after BeginPlayback returned 3 this emits 3, and
    // a later 4 leaves the queued report unchanged.
    emit PlaybackDone(playbackGeneration_.load());
}

void RecordBridge::DeliverQueued(QObject* receiver) {
    QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
}

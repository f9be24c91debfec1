#pragma once
// Turns the reports of the recording engine and the player, which come on their own threads,
// into Qt signals carrying their data. Connect them with Qt::QueuedConnection to a receiver on
// the UI thread: the engine and the player never wait for it, and the reports arrive in the
// order they were made. DeliverQueued hands the receiver what is still waiting, for the end of
// the program, after which the event loop does not run again.
#include "engine/IPlaybackListener.h"
#include "engine/IRecordListener.h"

#include <QObject>
#include <QString>
#include <atomic>

class RecordBridge : public QObject, public IRecordListener, public IPlaybackListener {
    Q_OBJECT
public:
    explicit RecordBridge(QObject* parent = nullptr);

    // IRecordListener and IPlaybackListener: any thread; they only emit.
    void OnFileFinished(const std::wstring& path, double seconds) override;
    void OnRecordEnded(bool autoStopArmed) override;
    void OnDiskFull() override;
    void OnOutputFailed(const std::wstring& path) override;
    void OnWriteFailed(WriteFailure cause) override;
    void OnMarksNotWritten(const std::wstring& path, const std::string& reasonUtf8) override;
    void OnPlaybackDone() override;

    // Delivers the reports queued for `receiver` now, in their order (UI thread).
    static void DeliverQueued(QObject* receiver);

    // Call before each Play: the end of that playback is reported with the number returned,
    // so a report of an earlier playback still waiting in the queue can be told apart.
    int BeginPlayback() { return ++playbackGeneration_; }

signals:
    void FileFinished(const QString& path, double seconds);
    void RecordEnded(bool autoStopArmed);
    void DiskFull();
    void OutputFailed(const QString& path);
    void WriteFailed(int cause); // a WriteFailure
    void MarksNotWritten(const QString& path, const QString& reason);
    void PlaybackDone(int playbackGeneration);

private:
    std::atomic<int> playbackGeneration_{0};
};

#pragma once
// Keeps the player panel below the recordings list in step with the list and the recording
// flow: the panel shows the selected entry with its picture (asked of the picture loader),
// the entry that starts playing becomes the selected one, and the panel's requests (play,
// pause, seek, a mark renamed) go to the flow, which alone decides what plays. The panel shows
// the recording's marks as the flow keeps them. The pictures follow their recordings when the
// flow renames or removes them. UI thread only.
#include <QObject>
#include <QString>

class CallPictureLoader;
class MainAdapter;
class PlayerPanel;
class QListView;
class QTimer;
class RecordingController;
struct CallPicture;

class PlayerPresenter : public QObject {
    Q_OBJECT
public:
    // How often the position is shown while the panel's recording plays.
    static constexpr int kPositionTickMs = 100;

    // Everything must outlive the presenter.
    PlayerPresenter(PlayerPanel& panel, QListView& view, MainAdapter& list,
                    RecordingController& flow, CallPictureLoader& loader,
                    QObject* parent = nullptr);

private:
    // Shows the entry in row `row` (none for -1).
    void ShowRow(int row);
    void FollowPlayback();
    void OnPlayPause(const QString& path, qint64 positionMs);
    void OnSeek(const QString& path, qint64 milliseconds);
    void OnPicture(const QString& path, const CallPicture& picture, const QString& error);
    void OnRenamed(const QString& oldPath, const QString& newPath);
    void OnRemoved(const QString& path);
    // Shows the marks kept for the panel's recording.
    void ShowMarks();
    void OnMarksChanged(const QString& path);

    PlayerPanel& panel_;
    QListView& view_;
    MainAdapter& list_;
    RecordingController& flow_;
    CallPictureLoader& loader_;
    QTimer* ticks_ = nullptr;
};

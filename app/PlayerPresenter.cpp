/*
 * Keeps the player panel in step with the list's current row and the flow's playback. A row change
 * loads a recording into the panel and requests its picture, which arrives later through a signal;
 * panel requests go to the flow, whose change signals come back to update the panel. The path the
 * panel shows is the shared key: handlers compare it with the path they are given or the one
 * playing before touching the panel. The view must already have its model, since its selection
 * model is connected at construction.
 */
#include "app/PlayerPresenter.h"

#include "app/RecordingController.h"
#include "library/CallPictureLoader.h"
#include "library/MainAdapter.h"
#include "library/PlayerPanel.h"
#include "library/RecordingFiles.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QTimer>

namespace {
// "hh:mm:ss" as the list shows a duration, in milliseconds; 0 when it is not one.
qint64 DurationMsOf(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3) {
        return 0;
    }
    // "01:02:03" gives 3723 seconds, so 3723000. A part that is not a number counts as 0.
    return (parts[0].toLongLong() * 3600 + parts[1].toLongLong() * 60 + parts[2].toLongLong()) *
           1000;
}
} // namespace

PlayerPresenter::PlayerPresenter(PlayerPanel& panel, QListView& view, MainAdapter& list,
                                 RecordingController& flow, CallPictureLoader& loader,
                                 QObject* parent)
    : QObject(parent), panel_(panel), view_(view), list_(list), flow_(flow), loader_(loader) {
    ticks_ = new QTimer(this);
    ticks_->setInterval(kPositionTickMs);
    connect(ticks_, &QTimer::timeout, this, [this] {
        // With nothing playing and nothing shown both paths are empty and would compare equal,
        // hence the separate check.
        if (!flow_.PlayingPath().isEmpty() && flow_.PlayingPath() == panel_.Recording()) {
            panel_.ShowPosition(flow_.PlaybackPositionMs());
        }
    });
    connect(
        view_.selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) { ShowRow(current.isValid() ? current.row() : -1); });
    connect(&flow_, &RecordingController::PlaybackChanged, this, &PlayerPresenter::FollowPlayback);
    connect(&flow_, &RecordingController::EntryRenamed, this, &PlayerPresenter::OnRenamed);
    connect(&flow_, &RecordingController::EntryRemoved, this, &PlayerPresenter::OnRemoved);
    connect(&panel_, &PlayerPanel::PlayPauseRequested, this, &PlayerPresenter::OnPlayPause);
    connect(&panel_, &PlayerPanel::SeekRequested, this, &PlayerPresenter::OnSeek);
    connect(&panel_, &PlayerPanel::MarkRenameRequested, &flow_, &RecordingController::RenameMark);
    connect(&flow_, &RecordingController::MarksChanged, this, &PlayerPresenter::OnMarksChanged);
    connect(&loader_, &CallPictureLoader::Ready, this, &PlayerPresenter::OnPicture);
    // A new history (or none) leaves nothing selected.
    connect(&list_, &QAbstractItemModel::modelReset, this, [this] { ShowRow(-1); });
}

// Any row outside the list, such as -1 for no selection, empties the panel.
void PlayerPresenter::ShowRow(int row) {
    if (!list_.IsValidIndex(row)) {
        panel_.ShowRecording({}, 0);
        return;
    }
    const RecordingEntry entry = list_.EntryAt(row);
    // Loading the same recording again would restart its display, so a repeated selection changes
    // nothing.
    if (entry.path == panel_.Recording()) {
        return;
    }
    // Comes first: the marks and playback steps below both read the panel's current path.
    panel_.ShowRecording(entry.path, DurationMsOf(entry.durationText));
    ShowMarks();
    FollowPlayback();
    if (!loader_.Request(entry.path)) {
        panel_.ShowComputing();
    }
}

void PlayerPresenter::FollowPlayback() {
    const QString& playing = flow_.PlayingPath();
    if (!playing.isEmpty() && playing != panel_.Recording()) {
        // The entry that starts playing (from its row's button too) is the one shown.
        const int row = list_.IndexOfPath(playing);
        if (row >= 0) {
            // Changing the current row runs ShowRow, and through it this method once more, before
            // the call returns. The nested run finds the paths equal and stops there, so the code
            // below already sees the new recording.
            view_.setCurrentIndex(list_.index(row));
        }
    }
    const bool ours = !playing.isEmpty() && playing == panel_.Recording();
    // The panel still holds the state of the previous update here, so this must precede
    // ShowPlayback. It rewinds only on the change from playing to not playing, and leaves the
    // position of an idle recording alone.
    if (!ours && panel_.Playing()) {
        panel_.ShowPosition(0); // stopped or played to its end
    }
    panel_.ShowPlayback(ours, ours && flow_.PlaybackPaused());
    if (ours && !flow_.PlaybackPaused()) {
        // Position updates run only while the shown recording is actually moving.
        ticks_->start();
    } else {
        ticks_->stop();
    }
}

void PlayerPresenter::OnPlayPause(const QString& path, qint64 positionMs) {
    // A paused recording still counts as the playing one, so it is resumed where it stands and
    // positionMs is used only for a fresh start.
    if (flow_.PlayingPath() == path) {
        flow_.TogglePlaybackPause();
    } else {
        flow_.PlayEntryFrom(path, positionMs);
    }
}

void PlayerPresenter::OnSeek(const QString& path, qint64 milliseconds) {
    // Seeking in a recording that is not playing starts it at that place.
    if (flow_.PlayingPath() != path) {
        flow_.PlayEntryFrom(path, milliseconds);
        return;
    }
    flow_.SeekPlayback(milliseconds);
    // Shown at once instead of waiting for the next tick, which does not come while paused.
    panel_.ShowPosition(milliseconds);
    if (flow_.PlaybackPaused()) {
        flow_.TogglePlaybackPause(); // a seek plays from there
    }
}

void PlayerPresenter::OnPicture(const QString& path, const CallPicture& picture,
                                const QString& error) {
    // A picture can arrive after the user has moved to another row; it must not appear under the
    // wrong recording.
    if (path != panel_.Recording()) {
        return;
    }
    // A file that is gone is told as the list tells it; any other reason as FFmpeg gives it.
    QString told;
    if (!error.isEmpty()) {
        told = RecordingFiles::Exists(path) ? tr("无法读取该录音：%1").arg(error)
                                            : tr("找不到音频文件！");
    }
    panel_.ShowPicture(picture, told);
}

void PlayerPresenter::OnRenamed(const QString& oldPath, const QString& newPath) {
    // The cached picture moves first, so that the request made by ShowRow below looks it up under
    // the new path.
    loader_.Cache().Rename(oldPath, newPath);
    if (panel_.Recording() == oldPath) {
        const int row = list_.IndexOfPath(newPath);
        panel_.ShowRecording({}, 0);
        ShowRow(row);
    }
}

void PlayerPresenter::ShowMarks() {
    QList<CallPictureBar::Mark> marks;
    for (const RecordingMark& mark : flow_.MarksOf(panel_.Recording())) {
        marks.append({mark.milliseconds, mark.name});
    }
    panel_.ShowMarks(marks);
}

void PlayerPresenter::OnMarksChanged(const QString& path) {
    if (path != panel_.Recording()) {
        return;
    }
    ShowMarks();
    // The marks went into the file as chapters: its sound is the same, so the picture shown is
    // stored again for the file as it is now.
    if (!panel_.Bar()->Picture().lanes.empty()) {
        // Only a picture with lanes is stored; while it is still missing or failed there is
        // nothing to keep.
        loader_.Cache().Write(path, panel_.Bar()->Picture());
    }
}

void PlayerPresenter::OnRemoved(const QString& path) {
    loader_.Cache().Remove(path);
    if (panel_.Recording() == path) {
        const QModelIndex current = view_.currentIndex();
        // Shows whatever row the view has current by now, or empties the panel when there is none.
        ShowRow(current.isValid() ? current.row() : -1);
    }
}

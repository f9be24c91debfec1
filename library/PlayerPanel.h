#pragma once
// The player of the selected recording, below the recordings list: play/pause, the elapsed
// and the whole time, the seek bar with the picture of the call (CallPictureBar), and under
// it each side's talk time, or why the recording could not be read. It shows what it is told
// and asks for the rest: what plays is the recording flow's to decide. UI thread only.
#include "engine/CallPicture.h"
#include "library/CallPictureBar.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

class PlayerPanel : public QWidget {
    Q_OBJECT
public:
    // How far Left and Right step.
    static constexpr qint64 kStepMs = 5000;

    explicit PlayerPanel(QWidget* parent = nullptr);

    // The recording shown (empty: none); its length as the list knows it until its picture
    // tells it to the millisecond. Its picture is asked for by whoever calls this.
    void ShowRecording(const QString& path, qint64 durationMs);
    const QString& Recording() const { return path_; }
    // The picture of the shown recording, or the text saying why it could not be read; a
    // computation under way shows as such.
    void ShowPicture(const CallPicture& picture, const QString& error);
    void ShowComputing();
    // Whether the shown recording plays, and whether it is held.
    void ShowPlayback(bool playing, bool paused);
    bool Playing() const { return playing_; }
    bool Paused() const { return paused_; }
    void ShowPosition(qint64 positionMs);
    qint64 PositionMs() const { return bar_->PositionMs(); }

    // The shown recording's marks, in time order.
    void ShowMarks(const QList<CallPictureBar::Mark>& marks);
    // Opens the name of mark `index` in an edit over the bar; Enter asks to rename it, Escape
    // or leaving the edit keeps the name.
    void EditMarkName(int index);

    // The keys: Space plays or pauses, Left and Right step back and forward.
    void PlayOrPause();
    void Step(int direction);

    CallPictureBar* Bar() const { return bar_; }
    // "麦克风 12:31 · 系统声音 18:02" for a picture with two sides, empty otherwise.
    static QString TalkTimes(const CallPicture& picture);
    // "mm:ss", or "h:mm:ss" from an hour on.
    static QString TimeText(qint64 milliseconds);

signals:
    // Play the shown recording from `positionMs` or pause or resume it.
    void PlayPauseRequested(const QString& path, qint64 positionMs);
    // Play the shown recording from `milliseconds`.
    void SeekRequested(const QString& path, qint64 milliseconds);
    // Give mark `index` of the shown recording the name `name`.
    void MarkRenameRequested(const QString& path, int index, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowTimes();

    QString path_;
    bool playing_ = false;
    bool paused_ = false;
    QToolButton* playButton_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* total_ = nullptr;
    CallPictureBar* bar_ = nullptr;
    QLabel* talk_ = nullptr;
    QLineEdit* markEdit_ = nullptr; // over the bar while a mark's name is edited
    int editedMark_ = -1;
};

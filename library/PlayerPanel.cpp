/*
 * Shows one recording with its play button, seek bar, times and talk times, and turns the user's
 * actions into signals that carry the recording's path; it plays nothing itself. ShowRecording
 * resets everything, so the marks, picture and playback state of a recording have to be set after
 * it. Position and duration live in the bar alone, and the labels, steps and play requests read
 * them from there. An empty path means no recording, and no request is sent then.
 */
#include "library/PlayerPanel.h"

#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

PlayerPanel::PlayerPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("player_panel"));
    // A QWidget subclass does not draw a style sheet's background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    playButton_ = new QToolButton(this);
    playButton_->setObjectName(QStringLiteral("btn_player_play"));
    playButton_->setIconSize(QSize(28, 28));
    playButton_->setFixedSize(36, 36);
    playButton_->setFocusPolicy(Qt::NoFocus);
    elapsed_ = new QLabel(this);
    elapsed_->setObjectName(QStringLiteral("txt_player_elapsed"));
    total_ = new QLabel(this);
    total_->setObjectName(QStringLiteral("txt_player_total"));
    bar_ = new CallPictureBar(this);
    bar_->setObjectName(QStringLiteral("bar_player_seek"));
    talk_ = new QLabel(this);
    talk_->setObjectName(QStringLiteral("txt_player_talk"));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(2);
    layout->addWidget(playButton_, 0, 0, Qt::AlignVCenter);
    layout->addWidget(elapsed_, 0, 1, Qt::AlignVCenter);
    layout->addWidget(bar_, 0, 2);
    layout->addWidget(total_, 0, 3, Qt::AlignVCenter);
    layout->addWidget(talk_, 1, 2, 1, 2);
    layout->setColumnStretch(2, 1);

    connect(playButton_, &QToolButton::clicked, this, &PlayerPanel::PlayOrPause);
    connect(bar_, &CallPictureBar::SeekRequested, this, [this](qint64 milliseconds) {
        if (!path_.isEmpty()) {
            emit SeekRequested(path_, milliseconds);
        }
    });
    connect(bar_, &CallPictureBar::MarkClicked, this, [this](int index) {
        if (!path_.isEmpty() && index >= 0 && index < bar_->Marks().size()) {
            // Moves the line to the mark at once, without waiting for the playback to report its
            // position.
            bar_->SetPositionMs(bar_->Marks()[index].milliseconds);
            emit SeekRequested(path_, bar_->Marks()[index].milliseconds);
        }
    });
    connect(bar_, &CallPictureBar::MarkDoubleClicked, this, &PlayerPanel::EditMarkName);
    // A child of the bar, so that EditMarkName can place it with the bar's own x coordinates.
    markEdit_ = new QLineEdit(bar_);
    markEdit_->setObjectName(QStringLiteral("edit_mark_name"));
    markEdit_->hide();
    markEdit_->installEventFilter(this);
    connect(markEdit_, &QLineEdit::returnPressed, this, [this] {
        // Index and text are taken before hiding: hiding takes the focus from the edit, which can
        // bring editingFinished, and that handler clears editedMark_.
        const int index = std::exchange(editedMark_, -1);
        const QString name = markEdit_->text().simplified();
        markEdit_->hide();
        if (!path_.isEmpty() && index >= 0 && index < bar_->Marks().size() && !name.isEmpty() &&
            name != bar_->Marks()[index].name) {
            // Only asks for the new name; the marks shown stay as they are until ShowMarks brings
            // others.
            emit MarkRenameRequested(path_, index, name);
        }
    });
    // Also comes when the edit loses the focus, so clicking elsewhere drops the typed name.
    connect(markEdit_, &QLineEdit::editingFinished, this, [this] {
        editedMark_ = -1;
        markEdit_->hide();
    });
    // Has to stay last, as it uses the bar, the labels, the button and the name edit.
    ShowRecording({}, 0);
}

void PlayerPanel::ShowMarks(const QList<CallPictureBar::Mark>& marks) {
    bar_->SetMarks(marks);
}

void PlayerPanel::EditMarkName(int index) {
    if (index < 0 || index >= bar_->Marks().size()) {
        return;
    }
    editedMark_ = index;
    constexpr int kEditWidth = 150;
    // Keeps the edit inside the bar: in a bar 400 wide, a mark at 390 puts it at 250. In a bar
    // narrower than the edit, the upper limit stays 0, since std::clamp needs limits in order.
    const int x = std::clamp(bar_->XOf(bar_->Marks()[index].milliseconds), 0,
                             std::max(0, bar_->width() - kEditWidth));
    markEdit_->setGeometry(x, 0, kEditWidth, markEdit_->sizeHint().height());
    markEdit_->setText(bar_->Marks()[index].name);
    markEdit_->selectAll();
    markEdit_->show();
    markEdit_->setFocus();
}

bool PlayerPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == markEdit_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        editedMark_ = -1;
        markEdit_->hide();
        // Escape ends here, so it does not also act on a window around the panel.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PlayerPanel::ShowRecording(const QString& path, qint64 durationMs) {
    path_ = path;
    playing_ = paused_ = false;
    bar_->SetPicture(CallPicture{});
    bar_->SetDurationMs(durationMs);
    bar_->SetPositionMs(0);
    bar_->SetMarks({});
    // An edit left open would apply its index to the marks of the new recording.
    editedMark_ = -1;
    markEdit_->hide();
    bar_->setEnabled(!path.isEmpty());
    playButton_->setEnabled(!path.isEmpty());
    talk_->clear();
    talk_->setProperty("error", false);
    // Comes after the bar has its new duration and position, because it refreshes the time labels
    // from them.
    ShowPlayback(false, false);
}

void PlayerPanel::ShowComputing() {
    talk_->setText(tr("正在生成通话图…"));
}

void PlayerPanel::ShowPicture(const CallPicture& picture, const QString& error) {
    bar_->SetPicture(picture);
    talk_->setProperty("error", !error.isEmpty());
    // The reason for a failure takes the place of the talk times; a picture without two sides
    // leaves the line empty.
    talk_->setText(error.isEmpty() ? TalkTimes(picture) : error);
    talk_->setStyleSheet(error.isEmpty() ? QString() : QStringLiteral("color: #e5484d;"));
    ShowTimes();
}

void PlayerPanel::ShowPlayback(bool playing, bool paused) {
    playing_ = playing;
    paused_ = paused;
    // A paused recording is still playing_, but its button offers to play.
    const bool sounding = playing && !paused;
    playButton_->setIcon(
        QIcon(sounding ? QStringLiteral(":/icons/pause.svg") : QStringLiteral(":/icons/play.svg")));
    playButton_->setToolTip(sounding ? tr("暂停") : tr("播放"));
    ShowTimes();
}

void PlayerPanel::ShowPosition(qint64 positionMs) {
    // During a drag the line belongs to the pointer; the playback's reports would pull it back.
    if (bar_->Dragging()) {
        return;
    }
    bar_->SetPositionMs(positionMs);
    ShowTimes();
}

void PlayerPanel::ShowTimes() {
    elapsed_->setText(TimeText(bar_->PositionMs()));
    total_->setText(TimeText(bar_->DurationMs()));
}

void PlayerPanel::PlayOrPause() {
    if (path_.isEmpty()) {
        return;
    }
    // A recording played to its end starts again from its start.
    const qint64 from =
        !playing_ && bar_->PositionMs() >= bar_->DurationMs() ? 0 : bar_->PositionMs();
    // Stopped at 60000 of 60000 ms, it asks for 0; stopped at 20000, for 20000. While playing_ is
    // set, paused or not, the position goes out unchanged.
    emit PlayPauseRequested(path_, from);
}

void PlayerPanel::Step(int direction) {
    if (path_.isEmpty()) {
        return;
    }
    // The sign of the direction chooses back or forward. The target stays between 0 and the
    // duration, and an unknown or negative duration gives 0.
    const qint64 target = std::clamp<qint64>(bar_->PositionMs() + direction * kStepMs, 0,
                                             std::max<qint64>(0, bar_->DurationMs()));
    // Shown before the request, so that a quick second step counts on from the new position.
    ShowPosition(target);
    emit SeekRequested(path_, target);
}

// 3725000 ms gives "1:02:05", 125000 ms "02:05" and 59999 ms "00:59", as parts of a second are cut
// off. Negative times show as "00:00".
QString PlayerPanel::TimeText(qint64 milliseconds) {
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    if (seconds >= 3600) {
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString PlayerPanel::TalkTimes(const CallPicture& picture) {
    // A mix cannot tell who spoke, so it gets no text; the check also guards the access to lanes 0
    // and 1 below.
    if (!picture.TwoSides()) {
        return {};
    }
    return tr("麦克风 %1 · 系统声音 %2")
        .arg(TimeText(TalkMs(SpeechSpans(picture.lanes[0]))),
             TimeText(TalkMs(SpeechSpans(picture.lanes[1]))));
}

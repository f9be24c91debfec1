#pragma once
// The player's seek bar with the picture of the call on it: a lane per side (the microphone
// above, the system sound below; one lane for a mix) showing its level over time, where it
// spoke in its colour, the part already played shaded, the playing position as a line, and
// the recording's marks as flags. A click or a drag on the bar asks to play from there; a
// click on a mark's flag asks to play from the mark. UI thread only.
#include "engine/CallPicture.h"

#include <QList>
#include <QString>
#include <QWidget>

class CallPictureBar : public QWidget {
    Q_OBJECT
public:
    // A mark on the recording's time line.
    struct Mark {
        qint64 milliseconds = 0;
        QString name;
    };

    explicit CallPictureBar(QWidget* parent = nullptr);

    // The picture to show (an empty one shows empty lanes) and the recording's length.
    void SetPicture(const CallPicture& picture);
    const CallPicture& Picture() const { return picture_; }
    void SetDurationMs(qint64 durationMs);
    qint64 DurationMs() const { return durationMs_; }
    void SetPositionMs(qint64 positionMs);
    qint64 PositionMs() const { return positionMs_; }
    // Whether the user drags the position (it follows the pointer, not the playback).
    bool Dragging() const { return dragging_; }
    void SetMarks(const QList<Mark>& marks);
    const QList<Mark>& Marks() const { return marks_; }

    // Where on the bar a moment lies, and the moment at an x position.
    int XOf(qint64 milliseconds) const;
    qint64 MillisecondsAt(int x) const;
    // The mark whose flag is at `pos`, -1 when none.
    int MarkAt(const QPoint& pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user clicked or dragged to `milliseconds`.
    void SeekRequested(qint64 milliseconds);
    // The user clicked the flag of mark `index`.
    void MarkClicked(int index);
    // The user double-clicked the flag of mark `index` (to rename it).
    void MarkDoubleClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The area of the lanes (below the marks' flags, right of the sides' names).
    QRect LanesRect() const;
    QFont LegendFont() const;
    void PaintLane(QPainter& painter, const QRect& area, const std::vector<uint8_t>& levels,
                   uint8_t speechLevel, const QColor& speech, const QColor& quiet) const;

    CallPicture picture_;
    std::vector<uint8_t> speechLevels_; // SpeechLevel of each lane
    qint64 durationMs_ = 0;
    qint64 positionMs_ = 0;
    QList<Mark> marks_;
    bool dragging_ = false;
};

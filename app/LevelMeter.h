#pragma once
// A small live level meter: a bar that shows the peak level of one source as captured. The
// owner feeds it peaks (0..32767) from its timer; the bar falls back gently between peaks.
#include <QWidget>

class LevelMeter : public QWidget {
    Q_OBJECT
public:
    // Levels below this many decibels under full scale show an empty bar.
    static constexpr double kFloorDb = -60.0;
    // How far the bar may fall per update, in decibels.
    static constexpr double kFallDbPerUpdate = 3.0;

    explicit LevelMeter(QWidget* parent = nullptr);

    // The latest peak (0..32767); the bar jumps up at once and falls back slowly.
    void SetPeak(int peak);
    // Empties the bar (not recording, or paused).
    void Reset();
    // The shown level, 0 (floor or silence) to 1 (full scale).
    double Level() const { return level_; }

    QSize sizeHint() const override { return QSize(60, 8); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double level_ = 0.0;
};

/*
 * Maps a raw sample peak to a fraction of a decibel scale and paints it as a coloured bar. The
 * fraction is the only state: feeding a peak or resetting changes it and asks for a repaint only
 * when it differs, and painting just reads it.
 */
#include "app/LevelMeter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// 0..1 on a decibel scale from the floor to full scale.
double LevelOfPeak(int peak) {
    if (peak <= 0) {
        return 0.0;
    }
    // Peaks above 32767 count as full scale. A peak of 3277 is about -20 dB, which gives (-20 +
    // 60) / 60, or 0.67.
    const double db = 20.0 * std::log10(std::min(peak, 32767) / 32767.0);
    return std::clamp((db - LevelMeter::kFloorDb) / -LevelMeter::kFloorDb, 0.0, 1.0);
}

} // namespace

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LevelMeter::SetPeak(int peak) {
    // 3 dB of a 60 dB scale is 0.05, so a full bar needs 20 silent updates to empty.
    const double fallen = level_ - kFallDbPerUpdate / -kFloorDb;
    const double next = std::max(LevelOfPeak(peak), std::max(fallen, 0.0));
    if (next != level_) {
        level_ = next;
        update();
    }
}

void LevelMeter::Reset() {
    if (level_ != 0.0) {
        level_ = 0.0;
        update();
    }
}

void LevelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xe3, 0xe7, 0xee));
    const int width = static_cast<int>(std::lround(level_ * this->width()));
    if (width <= 0) {
        return;
    }
    // Green, then amber above -12 dB, red above -3 dB.
    const double amber = (-12.0 - kFloorDb) / -kFloorDb;
    const double red = (-3.0 - kFloorDb) / -kFloorDb;
    const QColor color = level_ >= red     ? QColor(0xe5, 0x48, 0x4d)
                         : level_ >= amber ? QColor(0xf0, 0xa0, 0x20)
                                           : QColor(0x3c, 0xb3, 0x71);
    painter.fillRect(QRect(0, 0, width, height()), color);
}

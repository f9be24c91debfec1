/*
 * Draws a call's level lanes with its marks and playing position, and turns mouse actions into
 * seek and mark signals. The setters store their values and ask for a repaint, and paintEvent
 * draws from those fields. XOf and MillisecondsAt convert between time and pixels over the same
 * LanesRect, so what is drawn and what is clicked agree. A press on a mark emits its signal at
 * once; a press elsewhere begins a drag that asks for a seek only on release. MarkAt repeats
 * paintEvent's flag and name geometry, so the two must change together.
 */
#include "library/CallPictureBar.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {
constexpr int kBarFlagHeight = 14; // the marks' flags and names above the lanes
constexpr int kBarFlagWidth = 9;
constexpr int kBarSidePadding = 6; // left and right of the lanes
constexpr int kBarLaneGap = 3;
const QColor kBarBackground(0xf4, 0xf6, 0xfa);
const QColor kBarMicColour(0x2f, 0x6f, 0xed);    // the window's blue
const QColor kBarSystemColour(0x18, 0xa0, 0x58); // green
const QColor kBarQuietColour(0xc9, 0xd1, 0xde);  // level below speech
const QColor kBarPlayedShade(47, 111, 237, 28);
const QColor kBarPositionColour(0xe5, 0x48, 0x4d);
const QColor kBarMarkColour(0xf0, 0x8c, 0x00);
} // namespace

CallPictureBar::CallPictureBar(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CallPictureBar::sizeHint() const {
    return {400, 88};
}

QSize CallPictureBar::minimumSizeHint() const {
    return {100, 88};
}

// Speech levels are worked out once per lane here, in lane order, so that painting only looks them
// up by index.
void CallPictureBar::SetPicture(const CallPicture& picture) {
    picture_ = picture;
    speechLevels_.clear();
    for (const std::vector<uint8_t>& lane : picture_.lanes) {
        speechLevels_.push_back(SpeechLevel(lane));
    }
    // A picture without a duration leaves the one set before in force.
    if (picture.durationMs > 0) {
        durationMs_ = picture.durationMs;
    }
    update();
}

void CallPictureBar::SetDurationMs(qint64 durationMs) {
    durationMs_ = std::max<qint64>(0, durationMs);
    update();
}

void CallPictureBar::SetPositionMs(qint64 positionMs) {
    // With no duration yet, any position becomes 0, so the duration has to be set first.
    positionMs_ = std::clamp<qint64>(positionMs, 0, std::max<qint64>(durationMs_, 0));
    update();
}

void CallPictureBar::SetMarks(const QList<Mark>& marks) {
    marks_ = marks;
    update();
}

// Used for measuring as well as painting; a different font in either would shift the legend's room
// and the marks' clickable width.
QFont CallPictureBar::LegendFont() const {
    QFont small = font();
    small.setPixelSize(11);
    return small;
}

// Both conversions and the painting start from this rectangle. Room for the legend, the wider name
// plus 6 pixels, is taken only when there are two sides.
QRect CallPictureBar::LanesRect() const {
    int legend = 0;
    if (picture_.TwoSides()) {
        const QFontMetrics metrics(LegendFont());
        legend = std::max(metrics.horizontalAdvance(tr("麦克风")),
                          metrics.horizontalAdvance(tr("系统声音"))) +
                 6;
    }
    return rect().adjusted(kBarSidePadding + legend, kBarFlagHeight + 2, -kBarSidePadding, -1);
}

int CallPictureBar::XOf(qint64 milliseconds) const {
    const QRect lanes = LanesRect();
    if (durationMs_ <= 0) {
        return lanes.left();
    }
    const double share = std::clamp(static_cast<double>(milliseconds) / durationMs_, 0.0, 1.0);
    // Scaling by the width less one puts the end of the call on the last pixel: in 101 pixels,
    // 2500 of 10000 ms lands 25 pixels from the left.
    return lanes.left() + static_cast<int>(share * (lanes.width() - 1) + 0.5);
}

qint64 CallPictureBar::MillisecondsAt(int x) const {
    const QRect lanes = LanesRect();
    // A width of 1 would make the divisor below 0.
    if (durationMs_ <= 0 || lanes.width() <= 1) {
        return 0;
    }
    const double share =
        std::clamp(static_cast<double>(x - lanes.left()) / (lanes.width() - 1), 0.0, 1.0);
    return static_cast<qint64>(share * durationMs_ + 0.5);
}

int CallPictureBar::MarkAt(const QPoint& pos) const {
    if (pos.y() > kBarFlagHeight + 1) {
        return -1;
    }
    // The flag and the name beside it, as paintEvent draws them.
    const QFontMetrics metrics(LegendFont());
    // Searched from the last mark back, because later flags are painted over earlier ones. The
    // marks are expected in time order, as each name ends before the next flag.
    for (int i = static_cast<int>(marks_.size()) - 1; i >= 0; --i) {
        const int x = XOf(marks_[i].milliseconds);
        const int next = i + 1 < marks_.size() ? XOf(marks_[i + 1].milliseconds) - 2 : width();
        const int nameEnd = x + kBarFlagWidth + 2 + metrics.horizontalAdvance(marks_[i].name);
        // The flag itself stays clickable even when the next one overlaps it: with flags at 100
        // and 104 the name is cut at 102, yet the hit area runs to 109.
        if (pos.x() >= x - 2 && pos.x() <= std::max(x + kBarFlagWidth, std::min(next, nameEnd))) {
            return i;
        }
    }
    return -1;
}

void CallPictureBar::PaintLane(QPainter& painter, const QRect& area,
                               const std::vector<uint8_t>& levels, uint8_t speechLevel,
                               const QColor& speech, const QColor& quiet) const {
    painter.fillRect(area, Qt::white);
    if (levels.empty() || durationMs_ <= 0) {
        return;
    }
    const int middle = area.center().y();
    const int half = area.height() / 2;
    // Each column shows the loudest step it covers, in the side's colour where it spoke.
    for (int x = area.left(); x <= area.right(); ++x) {
        const qint64 fromMs = MillisecondsAt(x);
        // A column covers at least 1 ms. Otherwise it would be empty where several pixels share a
        // millisecond, and at the right edge, where both ends clamp to the duration.
        const qint64 toMs = std::max(fromMs + 1, MillisecondsAt(x + 1));
        const size_t from = static_cast<size_t>(fromMs / CallPicture::kStepMs);
        // The end is exclusive, and a span that stops on a step's boundary does not take in the
        // next step. With 100 ms steps, 250 to 400 ms would read steps 2 and 3.
        const size_t to =
            std::min(levels.size(), static_cast<size_t>((toMs - 1) / CallPicture::kStepMs) + 1);
        uint8_t loudest = 0;
        for (size_t step = from; step < to; ++step) {
            loudest = std::max(loudest, levels[step]);
        }
        if (loudest == 0) {
            continue;
        }
        // Any sound above 0 stays visible: with a half height of 17, a level of 10 gives 170 / 255
        // = 0 and is raised to 1.
        const int reach = std::max(1, loudest * half / 255);
        painter.setPen(loudest >= speechLevel ? speech : quiet);
        painter.drawLine(x, middle - reach, x, middle + reach);
    }
}

void CallPictureBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), kBarBackground);
    const QRect lanes = LanesRect();
    // At least one lane is drawn, so a bar without a picture shows an empty white one.
    const int count = std::max<int>(1, static_cast<int>(picture_.lanes.size()));
    // At the hinted height of 88 the lanes have 88 - 16 - 1 = 71 pixels, so two of them get (71 -
    // 3) / 2 = 34 each.
    const int laneHeight = (lanes.height() - kBarLaneGap * (count - 1)) / count;
    for (int i = 0; i < count; ++i) {
        const QRect area(lanes.left(), lanes.top() + i * (laneHeight + kBarLaneGap), lanes.width(),
                         laneHeight);
        static const std::vector<uint8_t> kNone;
        const std::vector<uint8_t>& levels = i < static_cast<int>(picture_.lanes.size())
                                                 ? picture_.lanes[static_cast<size_t>(i)]
                                                 : kNone;
        const bool system = picture_.TwoSides() && i == 1;
        const uint8_t speechLevel =
            i < static_cast<int>(speechLevels_.size()) ? speechLevels_[static_cast<size_t>(i)] : 0;
        PaintLane(painter, area, levels, speechLevel, system ? kBarSystemColour : kBarMicColour,
                  kBarQuietColour);
    }
    if (picture_.TwoSides()) {
        // Which lane is whose, in its colour, left of the lanes.
        painter.setFont(LegendFont());
        const QString names[] = {tr("麦克风"), tr("系统声音")};
        for (int i = 0; i < 2; ++i) {
            const QRect area(kBarSidePadding, lanes.top() + i * (laneHeight + kBarLaneGap),
                             lanes.left() - kBarSidePadding, laneHeight);
            painter.setPen(i == 0 ? kBarMicColour : kBarSystemColour);
            painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, names[i]);
        }
    }
    if (durationMs_ > 0) {
        const int x = XOf(positionMs_);
        // Painted after the lanes in a translucent colour, so the levels show through the played
        // part.
        painter.fillRect(QRect(lanes.left(), lanes.top(), x - lanes.left(), lanes.height()),
                         kBarPlayedShade);
        painter.fillRect(QRect(x - 1, lanes.top(), 2, lanes.height()), kBarPositionColour);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(LegendFont());
    for (qsizetype i = 0; i < marks_.size(); ++i) {
        const int x = XOf(marks_[i].milliseconds);
        painter.setPen(QPen(kBarMarkColour, 1));
        painter.drawLine(x, 1, x, lanes.bottom());
        const QPolygon flag({QPoint(x, 1), QPoint(x + kBarFlagWidth, 1 + kBarFlagHeight / 3),
                             QPoint(x, 1 + 2 * kBarFlagHeight / 3)});
        painter.setBrush(kBarMarkColour);
        painter.drawPolygon(flag);
        // The name beside its flag, cut where the next flag begins.
        const int end = i + 1 < marks_.size() ? XOf(marks_[i + 1].milliseconds) - 2 : width();
        const QRect name(x + kBarFlagWidth + 2, 0, end - x - kBarFlagWidth - 2, kBarFlagHeight);
        // Close marks leave no room for a name: flags 10 pixels apart give 8 - 9 - 2 = -3, and
        // only the flag is drawn.
        if (name.width() > 8) {
            painter.drawText(
                name, Qt::AlignLeft | Qt::AlignVCenter,
                painter.fontMetrics().elidedText(marks_[i].name, Qt::ElideRight, name.width()));
        }
    }
}

void CallPictureBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int mark = MarkAt(event->position().toPoint());
    // Returning before dragging_ is set keeps the position still, and the release that follows
    // asks for no seek.
    if (mark >= 0) {
        emit MarkClicked(mark);
        return;
    }
    dragging_ = true;
    SetPositionMs(MillisecondsAt(event->position().toPoint().x()));
}

void CallPictureBar::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking delivers moves with no button held too, and those must not shift the
    // position.
    if (dragging_) {
        SetPositionMs(MillisecondsAt(event->position().toPoint().x()));
    }
}

void CallPictureBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) {
        return;
    }
    dragging_ = false;
    // Played from where the button went up: a drag is heard once, at its end.
    const qint64 target = MillisecondsAt(event->position().toPoint().x());
    SetPositionMs(target);
    emit SeekRequested(target);
}

// Qt sends the first press as an ordinary one, so MarkClicked has already been emitted when this
// signal follows.
void CallPictureBar::mouseDoubleClickEvent(QMouseEvent* event) {
    const int mark = MarkAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && mark >= 0) {
        emit MarkDoubleClicked(mark);
    }
}

bool CallPictureBar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int mark = MarkAt(help->pos());
        if (mark >= 0) {
            QToolTip::showText(help->globalPos(), tr("%1（双击可重命名）").arg(marks_[mark].name),
                               this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    // The paint and mouse handlers above are reached through this call; without it they would not
    // run.
    return QWidget::event(event);
}

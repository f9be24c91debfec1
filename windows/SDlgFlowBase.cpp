/*
 * Moves a frameless panel by dragging and slides it behind the left or right desktop edge in small
 * timer steps. Initialize() fixes the edges and the first position; EdgeTick() then feeds the
 * position and the pointer's whereabouts to NextLeft(), which computes one step. Show, move, enter
 * and button release events wake the timer, and a tick at rest stops it once the pointer has left.
 * Dragging and hiding do not compete, because ticks do nothing while the left button is held.
 */
#include "windows/SDlgFlowBase.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>

SDlgFlowBase::SDlgFlowBase(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // Qt::Tool keeps the window out of the taskbar; the background is painted rounded.
    setAttribute(Qt::WA_TranslucentBackground);
    // Keeps the focus in the program the user is working in when the panel appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    edgeTimer_ = new QTimer(this);
    edgeTimer_->setInterval(kEdgeTimerMs);
    connect(edgeTimer_, &QTimer::timeout, this, &SDlgFlowBase::EdgeTick);
}

DesktopEdges SDlgFlowBase::ComputeEdges(const QList<QRect>& monitors, int primaryWidth) {
    // Monitors spanning 0 to 1920 and 1920 to 3200 give {0, 3200}; two stacked monitors, both at x
    // 0, give {0, primaryWidth}. An empty list also returns early, so front() below has an
    // element.
    const bool awayFromOrigin = std::any_of(monitors.begin(), monitors.end(),
                                            [](const QRect& monitor) { return monitor.x() != 0; });
    if (!awayFromOrigin) {
        return DesktopEdges{0, primaryWidth};
    }
    DesktopEdges edges{monitors.front().x(), monitors.front().x() + monitors.front().width()};
    for (const QRect& monitor : monitors) {
        edges.left = std::min(edges.left, monitor.x());
        edges.right = std::max(edges.right, monitor.x() + monitor.width());
    }
    return edges;
}

int SDlgFlowBase::NextLeft(int left, int width, bool cursorInside, const DesktopEdges& edges) {
    const int right = left + width;
    if (left < edges.left + kLeftDockZone) {
        if (cursorInside) {
            // Slides back in; a step past the edge ends on it.
            return left >= edges.left ? edges.left : std::min(left + kLeftStep, edges.left);
        }
        // With width 150 and left edge 0 the hidden place is -145. From 19, steps of 3 reach -146,
        // and the next tick sets -145, where the window rests.
        const int hidden = edges.left - width + kLeftVisible;
        return left > hidden ? left - kLeftStep : hidden;
    }
    if (edges.right - right < kRightDockZone) {
        if (cursorInside) {
            // With right edge 1920 and width 150, flush is 1770. From 1772 a step gives 1767,
            // still inside the dock zone, and the next tick sets 1770.
            const int flush = edges.right - width;
            return left > flush ? left - kRightStep : flush;
        }
        const int hidden = edges.right - kRightVisible;
        return left < hidden ? left + kRightStep : hidden;
    }
    return left;
}

void SDlgFlowBase::Initialize() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> monitors;
    for (const QScreen* screen : screens) {
        monitors.append(screen->geometry());
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    edges_ = ComputeEdges(monitors, primary != nullptr ? primary->geometry().width() : 0);
    const int top = monitors.isEmpty() ? 0 : monitors.front().y();
    move(edges_.right - 200, top + 60);
}

void SDlgFlowBase::EdgeTick() {
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
        return;
    }
    const QRect frame(pos(), size());
    const bool inside = frame.contains(QCursor::pos());
    const int left = NextLeft(frame.x(), frame.width(), inside, edges_);
    if (left != frame.x()) {
        move(left, frame.y());
    } else if (!inside) {
        edgeTimer_->stop(); // at rest with the pointer away: nothing to do until it comes back
    }
}

bool SDlgFlowBase::EdgeTimerActive() const {
    return edgeTimer_->isActive();
}

void SDlgFlowBase::WakeEdgeTimer() {
    // Starting a running QTimer begins its interval anew; without this check a stream of move
    // events could keep delaying the tick.
    if (isVisible() && !edgeTimer_->isActive()) {
        edgeTimer_->start();
    }
}

void SDlgFlowBase::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    WakeEdgeTimer();
}

void SDlgFlowBase::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    edgeTimer_->stop();
}

void SDlgFlowBase::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    WakeEdgeTimer();
}

void SDlgFlowBase::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    WakeEdgeTimer();
}

void SDlgFlowBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        // The offset from the window's corner to the pointer, kept so that the grabbed spot stays
        // under the pointer.
        dragOffset_ = event->globalPosition().toPoint() - pos();
    }
    QWidget::mousePressEvent(event);
}

void SDlgFlowBase::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset_);
    }
    QWidget::mouseMoveEvent(event);
}

void SDlgFlowBase::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
    }
    WakeEdgeTimer(); // a drag may have ended near an edge
    QWidget::mouseReleaseEvent(event);
}

void SDlgFlowBase::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(34, 40, 52, 220));
    painter.drawRoundedRect(rect(), 10, 10);
}

#pragma once
// The floating window's window behaviour: an always-on-top frameless panel without a taskbar
// entry that can be dragged by any spot of its background, is placed near the top right of the
// desktop, and hides against the desktop's left or right edge, sliding back in when the pointer
// touches the strip left visible. UI thread only.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

class QTimer;

// The horizontal extent of the desktop the window docks against.
struct DesktopEdges {
    int left = 0;
    int right = 0;

    bool operator==(const DesktopEdges&) const = default;
};

class SDlgFlowBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEdgeTimerMs = 10;
    static constexpr int kLeftDockZone = 20;  // a window closer than this to the left edge docks
    static constexpr int kRightDockZone = 10; // likewise at the right edge
    static constexpr int kLeftVisible = 5;    // pixels left showing when hidden at the left
    static constexpr int kRightVisible = 10;  // likewise at the right
    static constexpr int kLeftStep = 3;       // pixels per tick at the left edge
    static constexpr int kRightStep = 5;      // likewise at the right

    explicit SDlgFlowBase(QWidget* parent = nullptr);

    // The edges from the monitors' rectangles in the order the system lists them. With
    // monitors away from the origin the edges are the outermost coordinates of all monitors;
    // otherwise 0 and the primary screen's width.
    static DesktopEdges ComputeEdges(const QList<QRect>& monitors, int primaryWidth);

    // Where one tick of edge hiding takes the window's left coordinate.
    static int NextLeft(int left, int width, bool cursorInside, const DesktopEdges& edges);

    // The window's initialisation: computes the edges from the screens and places the window
    // 200 pixels left of the right edge and 60 below the first monitor's top.
    virtual void Initialize();

    const DesktopEdges& Edges() const { return edges_; }

    // One tick of edge hiding (the timer's work): nothing while the left button is held, so a
    // drag is never fought; otherwise the window moves by the rules of NextLeft. Once the
    // window rests and the pointer is away from it the timer stops; it starts again when the
    // window is shown or moved, when the pointer enters it and when a button is let go. So
    // the timer runs only while the pointer is over the window or the window is on its way,
    // never while it rests or is not shown.
    void EdgeTick();
    bool EdgeTimerActive() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void WakeEdgeTimer();

    DesktopEdges edges_;
    QTimer* edgeTimer_ = nullptr; // child
    QPoint dragOffset_;
    bool dragging_ = false;
};

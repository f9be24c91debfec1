// The floating window: desktop edges from the monitors, placement, edge hiding driven by the
// real pointer (xdotool), its buttons, menu and double-click.
#include "windows/SDlgFlow.h"
#include "windows/TrayIconMenu.h"

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

bool Xdotool(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

bool MovePointer(int x, int y) {
    return Xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
}

// Waits (generously) until the window's left coordinate is `left`.
bool WaitForLeft(const QWidget& window, int left) {
    return QTest::qWaitFor([&] { return window.x() == left; }, 10000);
}

TEST(DesktopEdges, FromOneTwoAndThreeMonitors) {
    struct Case {
        const char* name;
        QList<QRect> monitors;
        int primaryWidth;
        DesktopEdges expected;
    };
    const Case cases[] = {
        {"one monitor", {QRect(0, 0, 1920, 1080)}, 1920, {0, 1920}},
        {"two side by side, second right",
         {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}},
         1920,
         {0, 3200}},
        {"two, second at negative x",
         {{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}},
         1920,
         {-1280, 1920}},
        {"two stacked", {{0, 0, 1920, 1080}, {0, 1080, 1920, 1080}}, 1920, {0, 1920}},
        {"three, listed out of order",
         {{0, 0, 1920, 1080}, {3840, 0, 1920, 1080}, {-1920, 0, 1920, 1080}},
         1920,
         {-1920, 5760}},
        {"three, primary listed in the middle",
         {{-1600, 0, 1600, 900}, {0, 0, 1920, 1080}, {1920, -200, 2560, 1440}},
         1920,
         {-1600, 4480}},
        // The first monitor need not sit at the origin here: the edges still cover the desktop.
        {"two, first right of the second",
         {{1920, 0, 1920, 1080}, {0, 0, 1920, 1080}},
         1920,
         {0, 3840}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SDlgFlowBase::ComputeEdges(c.monitors, c.primaryWidth), c.expected);
    }
}

TEST(DesktopEdges, OneTickMovesByTheEdgeRules) {
    // Steps of 3 at the left and 5 at the right; a step may pass the resting place, and the next
    // tick puts the window on it.
    const DesktopEdges edges{0, 1920};
    struct Case {
        int left;
        bool inside;
        int expected;
    };
    const Case cases[] = {
        {15, true, 0},       {15, false, 12},     {-140, false, -143}, {-143, false, -146},
        {-145, false, -145}, {-145, true, -142},  {-1, true, 0},       {-2, true, 0},
        {1765, true, 1770},  {1770, false, 1775}, {1908, false, 1913}, {1910, false, 1910},
        {1910, true, 1905},  {1772, true, 1767},  {800, true, 800},    {800, false, 800},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SDlgFlowBase::NextLeft(c.left, 150, c.inside, edges), c.expected)
            << c.left << (c.inside ? " inside" : " outside");
    }
}

class DesktopFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        flow.Initialize();
        flow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&flow));
    }

    SDlgFlow flow;
};

TEST_F(DesktopFlowTest, StartsNearTheTopRightOfTheScreen) {
    EXPECT_EQ(flow.size(), QSize(150, 80));
    EXPECT_EQ(flow.Edges(), (DesktopEdges{0, 1920}));
    EXPECT_EQ(flow.pos(), QPoint(1920 - 200, 60));
    EXPECT_TRUE(flow.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flow.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(flow.windowFlags() & Qt::WindowType_Mask, Qt::Tool); // no taskbar entry
}

TEST_F(DesktopFlowTest, DroppedNearTheLeftEdgeItSnapsAndSlidesOutLeavingFivePixels) {
    flow.move(15, 300);
    ASSERT_TRUE(MovePointer(15 + 75, 340));
    EXPECT_TRUE(WaitForLeft(flow, 0)) << flow.x();

    ASSERT_TRUE(MovePointer(800, 600));
    EXPECT_TRUE(WaitForLeft(flow, 5 - 150)) << flow.x();

    // Touching the visible strip brings it back flush.
    ASSERT_TRUE(MovePointer(2, 340));
    EXPECT_TRUE(WaitForLeft(flow, 0)) << flow.x();
}

TEST_F(DesktopFlowTest, NearTheRightEdgeItRestsWithTenPixelsShowing) {
    flow.move(1920 - 150 - 5, 300);
    ASSERT_TRUE(MovePointer(1920 - 80, 340));
    EXPECT_TRUE(WaitForLeft(flow, 1920 - 150)) << flow.x();

    ASSERT_TRUE(MovePointer(800, 600));
    EXPECT_TRUE(WaitForLeft(flow, 1920 - 10)) << flow.x();

    ASSERT_TRUE(MovePointer(1915, 340));
    EXPECT_TRUE(WaitForLeft(flow, 1920 - 150)) << flow.x();
}

TEST_F(DesktopFlowTest, HoldingTheLeftButtonKeepsItStill) {
    flow.move(0, 300);
    // Press on the time text (the window's background) and drag the window to x = 12, where
    // edge hiding would snap it back to 0 at once.
    ASSERT_TRUE(MovePointer(30, 340));
    ASSERT_TRUE(Xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton); }, 10000));
    ASSERT_TRUE(MovePointer(36, 340));
    ASSERT_TRUE(MovePointer(42, 340));
    ASSERT_TRUE(WaitForLeft(flow, 12)) << flow.x();

    QTest::qWait(300); // thirty ticks of the edge timer
    EXPECT_EQ(flow.x(), 12);

    ASSERT_TRUE(Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(WaitForLeft(flow, 0)) << flow.x();
}

TEST_F(DesktopFlowTest, ButtonsAndMenuSendCommandsToTheMainWindow) {
    QSignalSpy commands(&flow, &SDlgFlow::flowCommand);
    auto* start = flow.findChild<QToolButton*>(QStringLiteral("flow_start"));
    auto* stop = flow.findChild<QToolButton*>(QStringLiteral("flow_stop"));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(stop, nullptr);

    EXPECT_FALSE(stop->isEnabled());
    QTest::mouseClick(start, Qt::LeftButton);
    flow.EnableStopButton(true);
    QTest::mouseClick(stop, Qt::LeftButton);
    flow.Menu()->ActionFor(TrayIconMenu::kMark)->trigger();
    flow.Menu()->ActionFor(TrayIconMenu::kHideFlow)->trigger();
    flow.Menu()->ActionFor(TrayIconMenu::kExit)->trigger();
    flow.Menu()->ActionFor(TrayIconMenu::kOpenMain)->trigger();
    auto* time = flow.findChild<QLabel*>(QStringLiteral("flow_time"));
    ASSERT_NE(time, nullptr);
    QTest::mouseDClick(time, Qt::LeftButton);

    QList<int> codes;
    for (const QList<QVariant>& command : commands) {
        codes.append(command.at(0).toInt());
    }
    EXPECT_EQ(codes, (QList<int>{SDlgFlow::kStartOrPause, SDlgFlow::kStop, SDlgFlow::kMark,
                                 SDlgFlow::kHide, SDlgFlow::kExit, SDlgFlow::kShowMain,
                                 SDlgFlow::kToggleMain}));
}

TEST_F(DesktopFlowTest, MenuTextsAndIcons) {
    const QList<QAction*> actions = flow.Menu()->actions();
    ASSERT_EQ(actions.size(), 4);
    const QStringList texts{QStringLiteral("添加标记"), QStringLiteral("隐藏悬浮球"),
                            QStringLiteral("打开主界面"), QStringLiteral("退出主程序")};
    const QList<int> ids{TrayIconMenu::kMark, 5, 6, 7};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actions[i]->text(), texts[i]);
        EXPECT_EQ(actions[i]->data().toInt(), ids[i]);
        EXPECT_FALSE(actions[i]->icon().isNull());
    }
    // A mark needs a recording: the item follows the stop button.
    EXPECT_FALSE(actions[0]->isEnabled());
    flow.EnableStopButton(true);
    EXPECT_TRUE(actions[0]->isEnabled());
    flow.EnableStopButton(false);
    EXPECT_FALSE(actions[0]->isEnabled());
}

// The edge timer runs while the window is on its way or the pointer is over it, and stops
// while it rests with the pointer away and while it is not shown.
TEST_F(DesktopFlowTest, EdgeTimerRunsOnlyWhileThereIsSomethingToDo) {
    ASSERT_TRUE(MovePointer(800, 600));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !flow.EdgeTimerActive(); }, 5000))
        << "resting where it was placed";

    // Hidden at the left edge it rests again once it slid out.
    flow.move(15, 300);
    EXPECT_TRUE(flow.EdgeTimerActive());
    EXPECT_TRUE(WaitForLeft(flow, 5 - 150)) << flow.x();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !flow.EdgeTimerActive(); }, 5000));

    // The pointer touching the strip wakes it and brings the window back.
    ASSERT_TRUE(MovePointer(2, 340));
    EXPECT_TRUE(WaitForLeft(flow, 0)) << flow.x();
    EXPECT_TRUE(flow.EdgeTimerActive()) << "the pointer is over it";

    flow.hide();
    EXPECT_FALSE(flow.EdgeTimerActive());
    flow.move(15, 300);
    QTest::qWait(100);
    EXPECT_FALSE(flow.EdgeTimerActive()) << "not shown";
    flow.show();
    EXPECT_TRUE(flow.EdgeTimerActive());
}

TEST_F(DesktopFlowTest, ShowsWhatTheMainWindowFeedsIt) {
    auto* time = flow.findChild<QLabel*>(QStringLiteral("flow_time"));
    auto* start = flow.findChild<QToolButton*>(QStringLiteral("flow_start"));
    auto* stop = flow.findChild<QToolButton*>(QStringLiteral("flow_stop"));
    EXPECT_EQ(time->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(start->property("skin").toString(), QStringLiteral("_skin.flow_start"));
    EXPECT_EQ(stop->property("skin").toString(), QStringLiteral("_skin.flow_stop"));
    EXPECT_EQ(start->toolTip(), QStringLiteral("开始"));
    EXPECT_EQ(stop->toolTip(), QStringLiteral("停止"));

    flow.SetFlowTime(QStringLiteral("01:02:03"));
    flow.SetStartButtonState(false);
    flow.EnableStopButton(true);
    EXPECT_EQ(time->text(), QStringLiteral("01:02:03"));
    EXPECT_EQ(start->property("skin").toString(), QStringLiteral("_skin.flow_pause"));
    EXPECT_TRUE(stop->isEnabled());

    flow.SetStartButtonState(true);
    EXPECT_EQ(start->property("skin").toString(), QStringLiteral("_skin.flow_start"));
}

} // namespace

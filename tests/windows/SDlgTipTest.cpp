// The message box sizes and arranges itself for its texts, icon and buttons.
#include "windows/SDlgTip.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Keeps a widget on screen for one scope. The constructor lets pending show and layout events run,
// so positions and isVisible() are settled once it returns. The widget is not owned and must
// outlive this object, which is why each test declares it after the dialog.
struct Shown {
    explicit Shown(QWidget* widget) : widget_(widget) {
        widget_->show();
        QApplication::processEvents();
    }
    ~Shown() { widget_->hide(); }
    QWidget* widget_;
};

// Finds a descendant by object name and type T, where T may also be a base class of the real
// widget. A missing child is recorded as a failure under its name.
template <typename T> T* Child(const QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Measures with the application's font at the given pixel size, so the expected widths follow the
// fonts of the machine running the test.
int TextWidth(const QString& text, int pixelSize) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    return QFontMetrics(font).horizontalAdvance(text);
}

TEST(SDlgTip, SizesAndArrangesForItsContent) {
    struct Case {
        const char* what;
        TipPrompt prompt;
        int height;
        bool textsLeft;
        bool okAtLeft;
    };
    // Heights build on 188, the box with one text and no icon. A text row counts 24 and an icon
    // 65, so two texts with an icon give 188 + 24 + 65 = 188 + 89, and no text gives 188 - 24.
    const std::vector<Case> cases = {
        {"one text, one button",
         {"提示", "播放过程中无法录制！", "", "", "确定", ""},
         188,
         false,
         false},
        {"one text, two buttons",
         {"提示", "找不到音频文件！", "", "", "确定", "取消"},
         188,
         false,
         true},
        {"two texts, icon, two buttons",
         {"提示", "找不到扬声器设备！", "请尝试更换录制声源或联系客服!", "skin.icon.yes", "确定",
          "取消"},
         188 + 89,
         true,
         true},
        {"icon, one text, one button",
         {"提示", "录制成功！", "", "skin.icon.yes", "前往导出文件位置", ""},
         188 + 65,
         false,
         false},
        {"no text at all", {"提示", "", "", "", "确定", ""}, 188 - 24, false, false},
    };
    for (const Case& c : cases) {
        // Adds the case's description to each failure reported in this pass of the loop.
        SCOPED_TRACE(c.what);
        SDlgTip tip(nullptr, c.prompt.title, c.prompt.mainText, c.prompt.secondText,
                    c.prompt.iconSkin, c.prompt.okCaption, c.prompt.noCaption);
        Shown shown(&tip);
        EXPECT_EQ(tip.width(), 340);
        EXPECT_EQ(tip.height(), c.height);
        EXPECT_EQ(Child<QLabel>(tip, "title_name")->text(), c.prompt.title);

        auto* main = Child<QLabel>(tip, "txt_tip");
        auto* second = Child<QLabel>(tip, "txt_describe");
        // isVisible() is true only when the parents are shown too, so these checks need the dialog
        // on screen.
        EXPECT_EQ(main->isVisible(), !c.prompt.mainText.isEmpty());
        EXPECT_EQ(second->isVisible(), !c.prompt.secondText.isEmpty());
        EXPECT_EQ(main->toolTip(), c.prompt.mainText);
        EXPECT_EQ(bool(main->alignment() & Qt::AlignLeft), c.textsLeft);
        EXPECT_EQ(bool(main->alignment() & Qt::AlignHCenter), !c.textsLeft);
        EXPECT_EQ(Child<QLabel>(tip, "img_tip")->isVisible(), !c.prompt.iconSkin.isEmpty());
        // An icon raises the main text from 14 to 15 pixels.
        EXPECT_EQ(main->font().pixelSize(), c.prompt.iconSkin.isEmpty() ? 14 : 15);

        auto* ok = Child<QPushButton>(tip, "btn_ok");
        auto* no = Child<QPushButton>(tip, "btn_no");
        const QFontMetrics metrics(ok->font());
        // The button follows its caption: the text's advance plus 36 wide, the font's height plus
        // 8 high.
        EXPECT_EQ(ok->size(),
                  QSize(metrics.horizontalAdvance(c.prompt.okCaption) + 36, metrics.height() + 8));
        EXPECT_EQ(no->isVisible(), !c.prompt.noCaption.isEmpty());
        // mapTo gives dialog coordinates even if the button lies inside a nested container.
        const QRect okRect(ok->mapTo(&tip, QPoint(0, 0)), ok->size());
        // Signed distance of the button's centre from the box's middle: in a box 340 wide, a
        // centre at 60 gives 60 - 170 = -110, the left half.
        const int content = okRect.center().x() - tip.width() / 2;
        if (c.okAtLeft) {
            // Confirming at the left end, refusing at the right end.
            EXPECT_LT(content, 0);
            const QRect noRect(no->mapTo(&tip, QPoint(0, 0)), no->size());
            EXPECT_GT(noRect.center().x(), tip.width() / 2);
            // Both buttons keep the same margin. QRect::right() is the last pixel inside, hence
            // the - 1: in a box 340 wide, a right edge at 319 leaves 20, which okRect.left() must
            // equal.
            EXPECT_EQ(okRect.left(), tip.width() - 1 - noRect.right());
        } else {
            // Alone, the confirming button sits at the right end.
            EXPECT_GT(content, 0);
            EXPECT_GE(okRect.right(), tip.width() - 40);
        }
    }
}

TEST(SDlgTip, WideTextWidensTheBoxAndKeepsItCentredOverItsParent) {
    QWidget parent;
    parent.setGeometry(200, 150, 1000, 700);
    Shown shownParent(&parent);

    const QString longText =
        QStringLiteral("开始/停止录制热键 暂停/恢复录制热键 显示/隐藏录制热键 ");
    const int textWidth = TextWidth(longText, 14);
    // Without a text wider than this the box would have no reason to widen, so the test stops here
    // instead of checking nothing.
    ASSERT_GT(textWidth, 340 - 80);
    SDlgTip tip(&parent, QStringLiteral("提示"), longText, QStringLiteral("设置失败"), {},
                QStringLiteral("确定"), QStringLiteral("取消"));
    Shown shown(&tip);
    EXPECT_EQ(tip.width(), textWidth + 90);
    EXPECT_EQ(tip.height(), 188 + 24);
    // Centring halves the sizes, and odd ones round, so a pixel or two of difference is accepted.
    EXPECT_LE((tip.frameGeometry().center() - parent.frameGeometry().center()).manhattanLength(),
              2);

    // A text that fits leaves the width alone; the width never shrinks.
    SDlgTip narrow(&parent, QStringLiteral("提示"), QStringLiteral("短"));
    // This box is never shown, so its width must already be right after construction.
    EXPECT_EQ(narrow.width(), 340);
}

TEST(SDlgTip, ButtonsEndTheBoxWithTheirResults) {
    struct Case {
        const char* button;
        int result;
    };
    for (const Case& c : {Case{"btn_ok", 1}, Case{"btn_no", 2}, Case{"btn_close", 8}}) {
        SDlgTip tip(nullptr, QStringLiteral("提示"), QStringLiteral("问题"), {}, {},
                    QStringLiteral("确定"), QStringLiteral("取消"));
        // open() shows the dialog without a nested event loop, so control comes back here and the
        // click can follow.
        tip.open();
        QApplication::processEvents();
        // Looked up as QAbstractButton so that the same line serves all three buttons, whatever
        // their button class.
        QTest::mouseClick(Child<QAbstractButton>(tip, c.button), Qt::LeftButton);
        EXPECT_EQ(tip.result(), c.result) << c.button;
        EXPECT_FALSE(tip.isVisible());
    }
    SDlgTip tip(nullptr, QStringLiteral("提示"), QStringLiteral("问题"), {}, {},
                QStringLiteral("确定"));
    tip.open();
    QTest::keyClick(&tip, Qt::Key_Escape);
    EXPECT_EQ(tip.result(), 8) << "Escape is the caption's close button";
}

TEST(SDlgTip, QueuedAnswersComeBackInOrderAndThePromptIsRecorded) {
    // The queue and the count belong to the class, not to one dialog, so leftovers of another test
    // would change the results below.
    SDlgTip::ClearAnswers();
    SDlgTip::ResetShown();
    SDlgTip::QueueAnswer(2);
    SDlgTip::QueueAnswer(1);
    const TipPrompt first{"提示", "录制成功！", "", "skin.icon.yes", "前往导出文件位置", ""};
    EXPECT_EQ(SDlgTip::Ask(nullptr, first), 2);
    EXPECT_EQ(SDlgTip::LastShown().mainText, first.mainText);
    EXPECT_EQ(SDlgTip::LastShown().okCaption, first.okCaption);
    EXPECT_EQ(SDlgTip::LastShown().iconSkin, first.iconSkin);
    SDlgTip second(nullptr, QStringLiteral("提示"), QStringLiteral("找不到麦克风设备！"),
                   QStringLiteral("请尝试更换录制声源或联系客服!"), {}, QStringLiteral("确定"),
                   QStringLiteral("取消"));
    // Run() on a dialog built by hand draws from the same queue as the static Ask(), so it gets
    // the second answer, 1.
    EXPECT_EQ(second.Run(), 1);
    EXPECT_EQ(SDlgTip::LastShown().secondText, QStringLiteral("请尝试更换录制声源或联系客服!"));
    EXPECT_EQ(SDlgTip::LastShown().noCaption, QStringLiteral("取消"));
    // One Ask() and one Run() since ResetShown(): both ways count as a run.
    EXPECT_EQ(SDlgTip::ShownCount(), 2);
}

} // namespace

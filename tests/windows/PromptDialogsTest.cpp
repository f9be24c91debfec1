// The close prompt, the removal prompt and the about box: their choices and results; a prompt
// opened without waiting and its answer.
#include "windows/SDlgAbout.h"
#include "windows/SDlgClose.h"
#include "windows/SDlgItemdel.h"
#include "windows/SDlgTip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace {

// The prompts are shown, clicked through their named buttons and then judged by result() and their
// public fields. The result codes agree across the prompts: 1 for the OK button, 2 for cancel and
// 8 for the caption's close button. Events are processed between showing and clicking, so that the
// widgets are visible and laid out. SDlgClose and SDlgTip can also take answers queued in static
// state, which is why those tests clear the queue first.
template <typename T> T* DialogChild(const QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Clicks a button; radio buttons and check boxes on their indicator.
void Click(const QWidget& dialog, const char* name) {
    // QAbstractButton is the common base of push buttons, tool buttons, radio buttons and check
    // boxes, so one lookup serves them all.
    auto* button = DialogChild<QAbstractButton>(dialog, name);
    // Radio buttons and check boxes react only within their indicator and label, and the centre of
    // a wide one can lie outside that. The click goes 8 pixels from the left edge at half height;
    // for other buttons the null point makes QTest use the centre.
    const bool indicator = qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button);
    QTest::mouseClick(button, Qt::LeftButton, {},
                      indicator ? QPoint(8, button->height() / 2) : QPoint());
}

TEST(SDlgClose, ShowsTheStoredChoiceAndReturnsTheNewOne) {
    SDlgClose dialog(nullptr);
    EXPECT_EQ(dialog.size(), QSize(340, 189));
    // Type 1 belongs to custom_folder and type 0 to original_folder. It is set before opening so
    // that the radios show it.
    dialog.closeType = 1;
    dialog.open();
    QApplication::processEvents();
    EXPECT_TRUE(DialogChild<QRadioButton>(dialog, "custom_folder")->isChecked());
    EXPECT_FALSE(DialogChild<QCheckBox>(dialog, "chk_auto")->isChecked());

    Click(dialog, "original_folder");
    Click(dialog, "chk_auto");
    Click(dialog, "btn_ok");
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(dialog.closeType, 0);
    EXPECT_TRUE(dialog.remember);
}

TEST(SDlgClose, CaptionCloseLeavesTheChoiceAlone) {
    SDlgClose dialog(nullptr);
    dialog.open();
    QApplication::processEvents();
    EXPECT_TRUE(DialogChild<QRadioButton>(dialog, "original_folder")->isChecked());
    Click(dialog, "btn_close");
    // Nothing was chosen here, so the fields keep their defaults: type 0 and not remembered.
    EXPECT_EQ(dialog.result(), 8);
    EXPECT_EQ(dialog.closeType, 0);
    EXPECT_FALSE(dialog.remember);
}

TEST(SDlgClose, QueuedAnswerCarriesTheChoice) {
    SDlgClose::ClearAnswers();
    // The arguments are the result, the remember flag and the close type. Answers are used up in
    // the order queued, one for each Run.
    SDlgClose::QueueAnswer(1, true, 1);
    // Both values differ from what the second dialog holds (false and 1), so a cancelled answer
    // that was copied into the fields would be noticed.
    SDlgClose::QueueAnswer(8, true, 0);
    SDlgClose first(nullptr);
    EXPECT_EQ(first.Run(), 1);
    EXPECT_TRUE(first.remember);
    EXPECT_EQ(first.closeType, 1);
    SDlgClose second(nullptr);
    second.closeType = 1;
    EXPECT_EQ(second.Run(), 8);
    EXPECT_FALSE(second.remember) << "a cancelled prompt changes nothing";
    EXPECT_EQ(second.closeType, 1);
}

TEST(SDlgItemdel, DeletesTheFileOnlyWhenTicked) {
    struct Case {
        bool tick;
        const char* button;
        int result;
        bool deleteFile;
    };
    // In the cancel case deleteFile is true although the result is 2: the field follows the check
    // box, whichever button ends the prompt. A caller must therefore look at the result before
    // acting on it.
    for (const Case& c : {Case{false, "btn_ok", 1, false}, Case{true, "btn_ok", 1, true},
                          Case{true, "btn_cancel", 2, true}, Case{false, "btn_close", 8, false}}) {
        SDlgItemdel dialog(nullptr);
        EXPECT_EQ(dialog.size(), QSize(340, 188));
        dialog.open();
        QApplication::processEvents();
        EXPECT_EQ(DialogChild<QLabel>(dialog, "txt_question")->text(),
                  QStringLiteral("是否在列表移除该文件?"));
        if (c.tick)
            Click(dialog, "chk_auto");
        Click(dialog, c.button);
        EXPECT_EQ(dialog.result(), c.result) << c.button;
        EXPECT_EQ(dialog.deleteFile, c.deleteFile) << c.button;
    }
}

TEST(SDlgItemdel, SaysThatTrackFilesGoTooOnlyWhenThereAreAny) {
    for (const bool tracks : {false, true}) {
        SDlgItemdel dialog(nullptr);
        dialog.SetHasTracks(tracks);
        dialog.open();
        QApplication::processEvents();
        // The size is the same with and without the note, so the note has to fit into space the
        // layout already has.
        EXPECT_EQ(dialog.size(), QSize(340, 188));
        auto* note = DialogChild<QLabel>(dialog, "txt_tracks");
        ASSERT_NE(note, nullptr);
        // A child widget counts as visible only while its window is shown, so this check needs the
        // dialog open.
        EXPECT_EQ(note->isVisible(), tracks);
        EXPECT_EQ(note->text(), QStringLiteral("分轨文件（麦克风、系统声音）将一并删除"));
        // The note fits beside the question, the check box and the buttons.
        if (tracks) {
            const QRect box = DialogChild<QCheckBox>(dialog, "chk_auto")->geometry();
            const QRect ok = DialogChild<QAbstractButton>(dialog, "btn_ok")->geometry();
            // QRect::bottom() is the last pixel row inside the rectangle, so both comparisons let
            // the neighbours share at most one row.
            EXPECT_GE(note->geometry().top(), box.bottom());
            EXPECT_LE(note->geometry().bottom(), ok.top());
            // Less height than the size hint would cut the text off.
            EXPECT_GE(note->height(), note->sizeHint().height());
        }
        Click(dialog, "btn_cancel");
    }
}

// Open returns at once, the prompt shown modal to its window; the answer comes through the
// callback when a button ends it (at once for a queued answer), and the dialog then goes.
TEST(PromptOpen, AnswersThroughTheCallbackAndGoes) {
    QWidget window;
    window.show();
    // Created with new and never deleted here, because the dialog deletes itself after answering.
    auto* removal = new SDlgItemdel(&window);
    const QPointer<SDlgItemdel> removalAlive(removal);
    std::optional<std::pair<int, bool>> answer;
    // The callback reads deleteFile from the dialog, so the dialog must still exist while the
    // callback runs; deletion comes only afterwards.
    removal->Open([&](int result) { answer = std::make_pair(result, removal->deleteFile); });
    QApplication::processEvents();
    EXPECT_TRUE(removal->isVisible());
    EXPECT_EQ(removal->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(answer.has_value());
    Click(*removal, "chk_auto");
    Click(*removal, "btn_ok");
    // No events are processed after the click, so the callback has to run within it.
    EXPECT_EQ(answer, std::make_optional(std::make_pair(1, true)));
    // Deferred deletions wait for a return to the event loop, which this test never makes, so they
    // are delivered by hand before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(removalAlive.isNull());

    SDlgTip::ClearAnswers();
    SDlgTip::QueueAnswer(SDlgTip::IdCancel);
    auto* tip = new SDlgTip(&window, QStringLiteral("提示"), QStringLiteral("queued"));
    const QPointer<SDlgTip> tipAlive(tip);
    std::optional<int> result;
    tip->Open([&](int answered) { result = answered; });
    // Already set when Open returns, without any event processing.
    EXPECT_EQ(result, std::make_optional(SDlgTip::IdCancel));
    // A prompt answered from the queue is still recorded as shown.
    EXPECT_EQ(SDlgTip::LastShown().mainText, QStringLiteral("queued"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tipAlive.isNull());
}

TEST(SDlgAbout, HidesLinksWithoutAddress) {
    SDlgAbout plain(nullptr);
    plain.show();
    QApplication::processEvents();
    EXPECT_EQ(plain.size(), QSize(420, 278));
    EXPECT_EQ(DialogChild<QLabel>(plain, "txt_version")->text(), QStringLiteral("4.3.3"));
    // The labels exist even without an address, as DialogChild expects to find them; they are only
    // hidden.
    EXPECT_FALSE(DialogChild<QLabel>(plain, "ui_weburl")->isVisible());
    EXPECT_FALSE(DialogChild<QLabel>(plain, "ui_weburlkf")->isVisible());
    Click(plain, "btn_dir_ok");
    EXPECT_EQ(plain.result(), 1);

    SDlgAbout linked(nullptr, QStringLiteral("https://example.org/"),
                     QStringLiteral("https://example.org/kf"));
    linked.show();
    QApplication::processEvents();
    EXPECT_TRUE(DialogChild<QLabel>(linked, "ui_weburl")->isVisible());
    EXPECT_EQ(DialogChild<QLabel>(linked, "ui_weburl")->text(),
              QStringLiteral("https://example.org/"));
    // This label shows a fixed caption in place of its address, while ui_weburl shows the address
    // itself.
    EXPECT_EQ(DialogChild<QLabel>(linked, "ui_weburlkf")->text(), QStringLiteral("点击连接客服"));
    Click(linked, "btn_close");
    EXPECT_EQ(linked.result(), 8);
}

} // namespace

// The settings dialog: interval parsing, radios and checks, the device list from the test
// environment's sound server, hotkey controls, and what confirming or closing leaves behind.
#include "tests/support/PrivatePulseServer.h"
#include "windows/SDlgOther.h"
#include "windows/SDlgTip.h"
#include "windows/SHotKeyCtrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The fixture tests build an SDlgOther on the shared hotkey table, hand a lambda to RunWith and
// read the outcome once Run returns. Inside Run the lambda finds controls by object name, sends
// them Qt mouse and key events, and ends the dialog through btn_ok, btn_close or Escape. Options
// come back in the dialog's Settings(), while hotkeys are written into the fixture's own table, so
// both places count as output. The driver, like the prompt's shown count and queued answers, is
// static and must be set before the dialog that uses it runs. ParseInterval and SHotKeyCtrl are
// also tested directly, without the dialog.
template <typename T> T* Control(QWidget& dialog, const char* name) {
    // The lookup needs both the name and the type to match, so a control of another class gives
    // null as well. The tests fetch hk_start as QLineEdit and as SHotKeyCtrl, which works only
    // while SHotKeyCtrl derives from QLineEdit.
    T* control = dialog.findChild<T*>(QString::fromLatin1(name));
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns a pointer.
    EXPECT_NE(control, nullptr) << name;
    return control;
}

MoreSettings Split(bool split, double minutes) {
    MoreSettings settings;
    settings.split = split;
    settings.splitMinutes = minutes;
    return settings;
}

MoreSettings MicSource(const QString& source) {
    MoreSettings settings;
    settings.micSource = source;
    return settings;
}

// Rows are id, virtual key and modifier flags. Ids 0 to 3 belong to hk_start, hk_pause, hk_show
// and hk_mark; 0x70 is F1 and flag 2 is Ctrl, so the table reads Ctrl+F1 to Ctrl+F4.
HotkeyTable DefaultTable() {
    return {{0, 0x70, 2}, {1, 0x71, 2}, {2, 0x72, 2}, {3, 0x73, 2}};
}

// Row order counts: the same rows in another order are not equal. The size check has to come
// first, since this form of std::equal reads as many rows from b as a has.
bool SameTable(const HotkeyTable& a, const HotkeyTable& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto& x, auto& y) {
               return x.id == y.id && x.virtualKey == y.virtualKey && x.modifiers == y.modifiers;
           });
}

class DesktopSettingsTest : public ::testing::Test {
protected:
    // An empty driver replaces the last test's lambda, so it cannot reach a dialog of a later
    // test.
    void TearDown() override { SDlgOther::SetTestDriver({}); }

    // Runs the dialog with the driver working its controls; returns the dialog's result.
    int RunWith(SDlgOther& dialog, std::function<void(SDlgOther&)> driver) {
        // The driver is installed before Run because the dialog is worked only while Run is
        // executing; a test with several dialogs installs one for each.
        SDlgOther::SetTestDriver(std::move(driver));
        return dialog.Run();
    }

    // The dialogs write confirmed hotkeys straight into this table. GoogleTest builds a new
    // fixture for each test, so every test starts again from the default rows.
    HotkeyTable hotkeys = DefaultTable();
};

TEST(DesktopSettingsInterval, ReadsTheLongestLeadingNumber) {
    struct Case {
        const char* text;
        bool accepted;
        double minutes;
    };
    // Reading stops at the first character that cannot continue the number: "2,5" gives 2 and
    // "3min" gives 3, while "min3" has no leading number at all. Leading blanks are skipped. Zero,
    // negative values and "1e999", which exceeds the range of a double, are refused.
    const Case cases[] = {
        {"2.5", true, 2.5},     {"3min", true, 3.0},   {"2,5", true, 2.0}, {" 7", true, 7.0},
        {"10.25", true, 10.25}, {"letters", false, 0}, {"", false, 0},     {"0", false, 0},
        {"-1", false, 0},       {"0.0", false, 0},     {"min3", false, 0}, {"1e999", false, 0},
    };
    for (const Case& c : cases) {
        // No accepted case yields 42, so finding it afterwards proves that a refused text leaves
        // the caller's value untouched.
        double minutes = 42.0;
        EXPECT_EQ(SDlgOther::ParseInterval(QString::fromUtf8(c.text), minutes), c.accepted)
            << c.text;
        EXPECT_DOUBLE_EQ(minutes, c.accepted ? c.minutes : 42.0) << c.text;
    }
}

TEST_F(DesktopSettingsTest, ControlsStartFromTheFieldsAndWriteThemBack) {
    MoreSettings settings;
    // The flags differ from one another, so a control bound to the wrong field shows up: flow true
    // checks radio_flow1, flowing false checks radio_flowing2.
    settings.flow = true;
    settings.flowing = false;
    settings.autoRun = true;
    settings.split = false;
    settings.splitMinutes = 2.5;
    SDlgOther dialog(nullptr, hotkeys, settings);
    const int result = RunWith(dialog, [](SDlgOther& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("设置"));
        EXPECT_EQ(d.size(), QSize(355, 560));
        EXPECT_TRUE(Control<QRadioButton>(d, "radio_flow1")->isChecked());
        EXPECT_TRUE(Control<QRadioButton>(d, "radio_flowing2")->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(d, "chk_auto")->isChecked());
        auto* chkSave = Control<QCheckBox>(d, "chk_save");
        auto* editSave = Control<QLineEdit>(d, "edit_save");
        EXPECT_FALSE(chkSave->isChecked());
        // With splitting off the edit is disabled but still shows the stored interval.
        EXPECT_FALSE(editSave->isEnabled());
        EXPECT_EQ(editSave->text(), QStringLiteral("2.5"));
        EXPECT_EQ(Control<QLineEdit>(d, "hk_start")->text(), QStringLiteral("Ctrl+F1"));
        EXPECT_EQ(Control<QLineEdit>(d, "hk_show")->text(), QStringLiteral("Ctrl+F3"));
        EXPECT_EQ(Control<QLineEdit>(d, "hk_mark")->text(), QStringLiteral("Ctrl+F4"));

        // These clicks turn each flag to the opposite of its starting value, so the checks after
        // Run cannot pass on values that were merely left alone.
        QTest::mouseClick(Control<QRadioButton>(d, "radio_flow2"), Qt::LeftButton);
        QTest::mouseClick(Control<QRadioButton>(d, "radio_flowing1"), Qt::LeftButton);
        QTest::mouseClick(Control<QCheckBox>(d, "chk_auto"), Qt::LeftButton);
        // The first of three clicks: off to on, back to off, then on again. The edit is therefore
        // enabled for the typing below and split ends up true.
        QTest::mouseClick(chkSave, Qt::LeftButton);
        EXPECT_TRUE(editSave->isEnabled());
        QTest::mouseClick(chkSave, Qt::LeftButton);
        EXPECT_FALSE(editSave->isEnabled());
        EXPECT_EQ(editSave->text(), QStringLiteral("2.5")); // the interval stays either way
        QTest::mouseClick(chkSave, Qt::LeftButton);

        // With the old text selected, the first key replaces it; otherwise the keys would be added
        // to "2.5".
        editSave->selectAll();
        QTest::keyClicks(editSave, QStringLiteral("12min"));
        EXPECT_EQ(editSave->text(), QStringLiteral("12min"));
        QTest::mouseClick(Control<QPushButton>(d, "btn_ok"), Qt::LeftButton);
    });
    EXPECT_EQ(result, SDlgOther::IdOk);
    EXPECT_FALSE(dialog.Settings().flow);
    EXPECT_TRUE(dialog.Settings().flowing);
    EXPECT_FALSE(dialog.Settings().autoRun);
    EXPECT_TRUE(dialog.Settings().split);
    // The edit held "12min"; the leading number is what gets stored.
    EXPECT_DOUBLE_EQ(dialog.Settings().splitMinutes, 12.0);
}

// The minutes edit keeps what is typed, key by key ("0.5" passes through "0", which was once
// reset at every keystroke); the value is read when the dialog is confirmed.
TEST_F(DesktopSettingsTest, TheIntervalIsTypedFreelyAndReadOnConfirm) {
    const struct {
        const char* typed;
        double minutes;
    } cases[] = {{"0.5", 0.5}, {"3min", 3.0}, {"2,5", 2.0}, {"1.5", 1.5}};
    for (const auto& c : cases) {
        SDlgOther dialog(nullptr, hotkeys, Split(true, 5.0));
        const int result = RunWith(dialog, [&](SDlgOther& d) {
            auto* edit = Control<QLineEdit>(d, "edit_save");
            // A whole number of minutes is shown with one decimal.
            EXPECT_EQ(edit->text(), QStringLiteral("5.0"));
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromUtf8(c.typed));
            // The text must match exactly what was typed, trailing letters and comma included;
            // only the stored value is reduced to a number, as in "2,5" to 2.
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed));
            QTest::mouseClick(Control<QPushButton>(d, "btn_ok"), Qt::LeftButton);
        });
        EXPECT_EQ(result, SDlgOther::IdOk) << c.typed;
        EXPECT_DOUBLE_EQ(dialog.Settings().splitMinutes, c.minutes) << c.typed;
    }
}

// A text that is no interval above zero keeps the dialog open with a prompt and puts the
// current interval back; with splitting off it is only put back.
TEST_F(DesktopSettingsTest, ConfirmingTextThatIsNoIntervalPromptsAndPutsTheCurrentOneBack) {
    // One text without a number, two numbers that are not above zero, and an empty edit.
    for (const char* typed : {"x", "0", "-1", ""}) {
        SDlgOther dialog(nullptr, hotkeys, Split(true, 2.5));
        // The count is static and carries over between passes; without the reset the check for
        // exactly one prompt would fail from the second text on.
        SDlgTip::ResetShown();
        // The queued answer ends the prompt at once, so the click on btn_ok returns and the lambda
        // can go on to inspect the dialog.
        SDlgTip::QueueAnswer(SDlgTip::IdOk);
        const int result = RunWith(dialog, [&](SDlgOther& d) {
            auto* edit = Control<QLineEdit>(d, "edit_save");
            edit->selectAll();
            // Needed for the empty case: typing "" sends no keys, so without the Backspace the
            // selected "2.5" would stay and be accepted.
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, QString::fromUtf8(typed));
            QTest::mouseClick(Control<QPushButton>(d, "btn_ok"), Qt::LeftButton);
            EXPECT_TRUE(d.isVisible()) << typed;
            EXPECT_EQ(SDlgTip::ShownCount(), 1) << typed;
            EXPECT_EQ(SDlgTip::LastShown().mainText, QStringLiteral("请输入大于0的分钟数！"));
            EXPECT_EQ(edit->text(), QStringLiteral("2.5")) << typed;
            // The edit holds "2.5" again, so this second confirmation passes and ends Run with
            // IdOk.
            QTest::mouseClick(Control<QPushButton>(d, "btn_ok"), Qt::LeftButton);
        });
        EXPECT_EQ(result, SDlgOther::IdOk) << typed;
        EXPECT_DOUBLE_EQ(dialog.Settings().splitMinutes, 2.5) << typed;
    }

    SDlgOther dialog(nullptr, hotkeys, Split(false, 2.5));
    SDlgTip::ResetShown();
    EXPECT_EQ(RunWith(dialog,
                      [&](SDlgOther& d) {
                          auto* edit = Control<QLineEdit>(d, "edit_save");
                          // Set directly, because with splitting off the edit is disabled and does
                          // not take typed keys.
                          edit->setText(QStringLiteral("abc"));
                          QTest::mouseClick(Control<QPushButton>(d, "btn_ok"), Qt::LeftButton);
                      }),
              SDlgOther::IdOk);
    // No answer was queued here, since an unusable text must not raise a prompt while splitting is
    // off.
    EXPECT_EQ(SDlgTip::ShownCount(), 0);
    EXPECT_DOUBLE_EQ(dialog.Settings().splitMinutes, 2.5);
}

QStringList ItemTexts(QComboBox* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        names.append(list->itemText(i));
    }
    return names;
}

// The microphone list shows the sound server's sources as the desktop does: by description,
// the monitors of sinks left out except the default source (here "micsink.monitor", what the
// microphone records), the default first and selected. A chosen source is found again by its
// name; a chosen source that is gone leaves the default selected and the choice as it was.
TEST_F(DesktopSettingsTest, DeviceListHoldsTheServersSourcesWithTheDefaultFirst) {
    // Declared before the dialogs, so the server is destroyed after them.
    testsupport::PrivatePulseServer server;
    ASSERT_TRUE(server.Ok());
    ASSERT_TRUE(server.PlugHeadset());

    SDlgOther dialog(nullptr, hotkeys);
    RunWith(dialog, [&](SDlgOther& d) {
        auto* list = Control<QComboBox>(d, "dec_cb");
        EXPECT_EQ(ItemTexts(list), (QStringList{QStringLiteral("Monitor of micsink"),
                                                QStringLiteral("USB headset")}));
        ASSERT_EQ(list->currentIndex(), 0);
        // Each entry is its source, by name.
        EXPECT_EQ(list->currentData().toString(), QStringLiteral("micsink.monitor"));
        EXPECT_EQ(list->itemData(1).toString(), QStringLiteral("headset_mic"));
        // The entry shows a description but carries the source name as its data, and it is the
        // name that reaches micSource.
        list->setCurrentIndex(1);
        QTest::mouseClick(Control<QPushButton>(d, "btn_ok"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.Settings().micSource, QStringLiteral("headset_mic"));

    SDlgOther again(nullptr, hotkeys, MicSource(QStringLiteral("headset_mic")));
    RunWith(again, [&](SDlgOther& d) {
        EXPECT_EQ(Control<QComboBox>(d, "dec_cb")->currentText(), QStringLiteral("USB headset"));
        QTest::mouseClick(Control<QPushButton>(d, "btn_ok"), Qt::LeftButton);
    });
    EXPECT_EQ(again.Settings().micSource, QStringLiteral("headset_mic"));

    SDlgOther stale(nullptr, hotkeys, MicSource(QStringLiteral("unplugged_mic")));
    RunWith(stale, [&](SDlgOther& d) {
        EXPECT_EQ(Control<QComboBox>(d, "dec_cb")->currentIndex(), 0);
        QTest::mouseClick(Control<QPushButton>(d, "btn_ok"), Qt::LeftButton);
    });
    // Entry 0 was selected on confirming, yet the stored name survives. Writing back whatever the
    // list shows would turn it into "micsink.monitor" although the user chose nothing.
    EXPECT_EQ(stale.Settings().micSource, QStringLiteral("unplugged_mic"));
}

TEST_F(DesktopSettingsTest, HotkeyControlsReportVirtualKeysAndModifierFlags) {
    SDlgOther dialog(nullptr, hotkeys);
    const int result = RunWith(dialog, [](SDlgOther& d) {
        auto* start = Control<SHotKeyCtrl>(d, "hk_start");
        auto* pause = Control<SHotKeyCtrl>(d, "hk_pause");
        auto* show = Control<SHotKeyCtrl>(d, "hk_show");
        auto* mark = Control<SHotKeyCtrl>(d, "hk_mark");
        QTest::keyClick(start, Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
        QTest::keyClick(mark, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(pause, Qt::Key_P, Qt::ShiftModifier);
        // A modifier alone sets nothing.
        QTest::keyClick(show, Qt::Key_Control, Qt::ControlModifier);
        EXPECT_EQ(start->text(), QStringLiteral("Ctrl+Alt+F5"));
        QTest::mouseClick(Control<QPushButton>(d, "btn_ok"), Qt::LeftButton);
    });
    EXPECT_EQ(result, SDlgOther::IdOk);
    // F5 is 0x70 + 4 = 0x74, and letters use their upper-case character code. The flags add up
    // from Alt 1, Ctrl 2 and Shift 4: Ctrl+Alt gives 3, Ctrl+Shift gives 6.
    EXPECT_TRUE(SameTable(hotkeys, {{0, 0x74, 2 | 1}, {1, 'P', 4}, {2, 0x72, 2}, {3, 'M', 2 | 4}}));
}

TEST_F(DesktopSettingsTest, ClosingWithoutConfirmingDiscardsHotkeyEdits) {
    SDlgOther dialog(nullptr, hotkeys);
    const int result = RunWith(dialog, [](SDlgOther& d) {
        // Ctrl+9 is a combination the control accepts, so an unchanged table shows that edits stay
        // in the controls until the dialog is confirmed.
        QTest::keyClick(Control<SHotKeyCtrl>(d, "hk_start"), Qt::Key_9, Qt::ControlModifier);
        QTest::mouseClick(Control<QToolButton>(d, "btn_close"), Qt::LeftButton);
    });
    EXPECT_EQ(result, SDlgOther::IdClose);
    EXPECT_TRUE(SameTable(hotkeys, DefaultTable()));

    // The same through the Escape key.
    SDlgOther again(nullptr, hotkeys);
    EXPECT_EQ(RunWith(again,
                      [](SDlgOther& d) {
                          QTest::keyClick(Control<SHotKeyCtrl>(d, "hk_pause"), Qt::Key_A,
                                          Qt::AltModifier);
                          // Sent to the dialog itself, not to the hotkey control, which handles
                          // key presses as possible combinations.
                          QTest::keyClick(&d, Qt::Key_Escape);
                      }),
              SDlgOther::IdClose);
    EXPECT_TRUE(SameTable(hotkeys, DefaultTable()));
}

} // namespace

// A key without Ctrl, Alt, Shift or the Windows key would be taken from every program once
// grabbed: the control keeps its combination and reports nothing. Function keys may stand alone.
TEST(HotkeyControl, PlainKeysKeepThePreviousCombination) {
    SHotKeyCtrl control;
    // Set before the connection below, so the counter covers key presses only.
    control.SetHotKey(0x70, 2); // Ctrl+F1
    int reports = 0;
    QObject::connect(&control, &SHotKeyCtrl::hotKeySet, [&] { ++reports; });
    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Escape, Qt::Key_Space,
                              Qt::Key_A, Qt::Key_5, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Home}) {
        QTest::keyClick(&control, key);
        EXPECT_EQ(control.VirtualKeyCode(), 0x70) << key;
        EXPECT_EQ(control.Modifiers(), 2) << key;
        EXPECT_EQ(control.text(), QStringLiteral("Ctrl+F1")) << key;
    }
    EXPECT_EQ(reports, 0);

    // Function keys count up from 0x70: F9 is 0x70 + 8 = 0x78 and F24 is 0x70 + 23 = 0x87. Flag 8
    // is the Windows key, Qt's MetaModifier. Space, A and Backspace, refused above when pressed
    // alone, are taken here with a modifier.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        uint16_t virtualKey;
        uint16_t flags;
    } taken[] = {
        {Qt::Key_F9, Qt::NoModifier, 0x78, 0},           {Qt::Key_F24, Qt::NoModifier, 0x87, 0},
        {Qt::Key_Space, Qt::MetaModifier, 0x20, 8},      {Qt::Key_A, Qt::AltModifier, 'A', 1},
        {Qt::Key_Backspace, Qt::ShiftModifier, 0x08, 4},
    };
    for (const auto& c : taken) {
        QTest::keyClick(&control, c.key, c.modifiers);
        EXPECT_EQ(control.VirtualKeyCode(), c.virtualKey) << c.key;
        EXPECT_EQ(control.Modifiers(), c.flags) << c.key;
    }
    // One report for each of the five combinations taken, on top of none from the plain keys.
    EXPECT_EQ(reports, 5);
}

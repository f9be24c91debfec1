// Global hotkeys as X11 key grabs: presses made with xdotool on the test's own X server reach
// the registrar; combinations held by another client are refused.
#include "app/HotKeyRegistrar.h"
#include "app/HotKeyKeysym.h"
#include "windows/HotkeyEntry.h"
#include "windows/VirtualKey.h"

#include <QProcess>
#include <QSignalSpy>
#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

constexpr uint16_t kCtrl = HotkeyModifier::Control;

bool Press(const QString& keys) {
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

// Waits for the next reported id; -1 when none came within the (generous) limit.
int NextPressedId(QSignalSpy& spy) {
    if (spy.isEmpty() && !spy.wait(10000)) {
        return -1;
    }
    return spy.takeFirst().at(0).toInt();
}

TEST(HotKeyKeysym, TranslatesLettersDigitsAndFunctionKeys) {
    struct Case {
        uint16_t virtualKey;
        unsigned long keysym;
    };
    const Case cases[] = {
        {'A', XK_a},   {'M', XK_m},    {'Z', XK_z},     {'0', XK_0},      {'9', XK_9},
        {0x70, XK_F1}, {0x7B, XK_F12}, {0x60, XK_KP_0}, {0x20, XK_space}, {0x07, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HotKeyKeysym::FromVirtualKey(c.virtualKey), c.keysym) << c.virtualKey;
    }
    EXPECT_EQ(HotKeyKeysym::MaskFromModifiers(HotkeyModifier::Alt | HotkeyModifier::Control |
                                              HotkeyModifier::Shift),
              (1U << 3) | (1U << 2) | (1U << 0)); // Mod1Mask | ControlMask | ShiftMask
}

TEST(HotKeyKeysym, EveryKeyTheEditorAcceptsCanBeGrabbed) {
    // The settings dialog's editor must never offer a key that registration cannot translate.
    // Printable keys, then Qt's special keys (function keys, navigation, keypad).
    std::vector<int> keys;
    for (int key = 0x20; key < 0x7f; ++key) {
        keys.push_back(key);
    }
    for (int key = Qt::Key_Escape; key < Qt::Key_Escape + 0x200; ++key) {
        keys.push_back(key);
    }
    int accepted = 0;
    for (int key : keys) {
        for (bool keypad : {false, true}) {
            const uint16_t virtualKey = VirtualKey::FromQtKey(key, keypad);
            if (virtualKey == VirtualKey::NoKey) {
                continue;
            }
            ++accepted;
            EXPECT_NE(HotKeyKeysym::FromVirtualKey(virtualKey), 0UL) << std::hex << key;
            EXPECT_NE(VirtualKey::ToQtKey(virtualKey), Qt::Key_unknown) << std::hex << key;
        }
    }
    EXPECT_GT(accepted, 36 + 12); // at least letters, digits and F1 to F12
}

TEST(HotKeyRegistrar, PressOfARegisteredCombinationReportsItsId) {
    HotKeyRegistrar registrar;
    ASSERT_TRUE(registrar.Register(7, kCtrl, 0x74)); // Ctrl+F5
    ASSERT_TRUE(registrar.Register(3, HotkeyModifier::Alt | HotkeyModifier::Shift, 'K'));
    QSignalSpy spy(&registrar, &HotKeyRegistrar::hotKeyPressed);

    ASSERT_TRUE(Press(QStringLiteral("ctrl+F5")));
    EXPECT_EQ(NextPressedId(spy), 7);
    ASSERT_TRUE(Press(QStringLiteral("alt+shift+k")));
    EXPECT_EQ(NextPressedId(spy), 3);

    // The locks must not hide the hotkey.
    ASSERT_TRUE(Press(QStringLiteral("Num_Lock")));
    ASSERT_TRUE(Press(QStringLiteral("ctrl+F5")));
    EXPECT_EQ(NextPressedId(spy), 7);
    ASSERT_TRUE(Press(QStringLiteral("Num_Lock")));
    ASSERT_TRUE(Press(QStringLiteral("Caps_Lock")));
    ASSERT_TRUE(Press(QStringLiteral("ctrl+F5")));
    EXPECT_EQ(NextPressedId(spy), 7);
    ASSERT_TRUE(Press(QStringLiteral("Caps_Lock")));

    // A different modifier set is a different combination: Ctrl+Shift+F5 is not reported, and
    // the press after it is the one that arrives next.
    ASSERT_TRUE(Press(QStringLiteral("ctrl+shift+F5")));
    ASSERT_TRUE(Press(QStringLiteral("alt+shift+k")));
    EXPECT_EQ(NextPressedId(spy), 3);
}

TEST(HotKeyRegistrar, CombinationHeldByAnotherClientIsRefused) {
    HotKeyRegistrar other; // a second connection: another program as far as the server knows
    ASSERT_TRUE(other.Register(0, kCtrl, 0x75)); // Ctrl+F6

    HotKeyRegistrar registrar;
    EXPECT_FALSE(registrar.Register(0, kCtrl, 0x75));
    EXPECT_FALSE(registrar.IsRegistered(0));
    // A refused grab leaves nothing behind and does not spoil other registrations.
    EXPECT_TRUE(registrar.Register(1, kCtrl, 0x76));

    other.Unregister(0);
    EXPECT_TRUE(registrar.Register(0, kCtrl, 0x75));
    // And now the other client is the one refused.
    EXPECT_FALSE(other.Register(0, kCtrl, 0x75));
}

TEST(HotKeyRegistrar, SameCombinationUnderTwoIdsIsRefused) {
    HotKeyRegistrar registrar;
    ASSERT_TRUE(registrar.Register(0, kCtrl, 'Q'));
    EXPECT_FALSE(registrar.Register(1, kCtrl, 'Q'));
    // Registering an id again replaces its combination.
    ASSERT_TRUE(registrar.Register(0, kCtrl, 'W'));
    EXPECT_TRUE(registrar.Register(1, kCtrl, 'Q'));
}

TEST(HotKeyRegistrar, GrabsAreReleasedOnUnregisterAndDestruction) {
    HotKeyRegistrar probe;
    {
        HotKeyRegistrar registrar;
        ASSERT_TRUE(registrar.Register(0, kCtrl, 'E'));
        ASSERT_TRUE(registrar.Register(1, kCtrl, 'R'));
        EXPECT_FALSE(probe.Register(0, kCtrl, 'E'));
        registrar.Unregister(0);
        EXPECT_TRUE(probe.Register(0, kCtrl, 'E'));
        EXPECT_FALSE(probe.Register(1, kCtrl, 'R'));
    }
    EXPECT_TRUE(probe.Register(1, kCtrl, 'R'));
}

TEST(HotKeyRegistrar, KeysWithoutAnXEquivalentAreRefused) {
    HotKeyRegistrar registrar;
    EXPECT_FALSE(registrar.Register(0, kCtrl, VirtualKey::NoKey));
    EXPECT_FALSE(registrar.Register(1, kCtrl, 0x07));
}

TEST(HotKeyRegistrar, WithoutADisplayEveryRegistrationFails) {
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    HotKeyRegistrar registrar;
    qputenv("DISPLAY", display);
    EXPECT_FALSE(registrar.HasDisplay());
    EXPECT_FALSE(registrar.Register(0, kCtrl, VirtualKey::F1));
}

} // namespace

// Global hotkeys in a Wayland session, with a stand-in for the desktop portal's GlobalShortcuts
// interface on the test's private session bus: the program binds its four actions with their
// preferred triggers and an activation drives a real recording; without the portal, or outside
// a Wayland session, X11 grabs are used; the settings dialog says which. And the choice of
// XWayland at start-up.
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/DesktopSession.h"
#include "app/GlobalHotkeys.h"
#include "app/HotKeyRegistrar.h"
#include "app/RecordingChoices.h"
#include "app/RecordingController.h"
#include "tests/app/PortalStandIn.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/TempDir.h"
#include "windows/SDlgOther.h"
#include "windows/SDlgTip.h"
#include "windows/SHotKeyCtrl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Sets or unsets an environment variable for the life of the object.
class EnvSetting {
public:
    EnvSetting(const char* name, const char* value) : name_(name) {
        // Copied before the change below, because setenv and unsetenv may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvSetting() {
        // An empty optional means the variable did not exist, which differs from one set to an
        // empty string.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would restore the old value a second time, at the end of its own life.
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

private:
    // Not copied, so the name must outlive the object; the tests pass string literals.
    const char* name_;
    std::optional<std::string> old_;
};

class PortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::UsePrivateXdgFolders(dir_.Path());
        SDlgTip::ClearAnswers();
    }
    void TearDown() override {
        // The driver and the queued answers are static, so whatever a test leaves behind would
        // reach the next one.
        SDlgOther::SetTestDriver({});
        SDlgTip::ClearAnswers();
    }

    // The settings dialog's note on the hotkeys, and whether its start/stop control is
    // editable.
    static std::pair<QString, bool> HotkeyNote(AppShell& shell) {
        std::pair<QString, bool> seen;
        // The driver fills `seen` while the dialog is up and then clicks its close button. It
        // captures locals by reference, so it is taken out again before the function returns.
        SDlgOther::SetTestDriver([&](SDlgOther& dialog) {
            auto* note = dialog.findChild<QLabel*>(QStringLiteral("lbl_hk_mode"));
            seen.first = note != nullptr ? note->text() : QString();
            seen.second = dialog.findChild<SHotKeyCtrl*>(QStringLiteral("hk_start"))->isEnabled();
            QTest::mouseClick(dialog.findChild<QAbstractButton*>(QStringLiteral("btn_close")),
                              Qt::LeftButton);
        });
        shell.ApplyMoreSettings();
        SDlgOther::SetTestDriver({});
        return seen;
    }

    testsupport::TempDir dir_;
};

TEST_F(PortalTest, ThePortalBindsTheFourShortcutsAndAnActivationDrivesARecording) {
    PortalStandIn portal;
    ASSERT_TRUE(portal.Registered());
    // Set before the shell starts, with the portal already on the bus, so both conditions hold
    // when the program chooses. Qt itself stays on the xcb platform that main() set.
    const EnvSetting wayland("WAYLAND_DISPLAY", "wayland-sonaverk-test");

    AppShell shell;
    shell.Start();
    CMainDlg& dlg = shell.Window();
    dlg.show();
    EXPECT_TRUE(shell.Hotkeys().ByDesktop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.Bound().size() == 4; }, 10000));
    EXPECT_EQ(portal.SessionsCreated(), 1);
    const PortalShortcutList bound = portal.Bound();
    const struct {
        const char* id;
        const char* trigger;
        const char* description;
    } expected[] = {{"start-stop", "CTRL+F1", "开始/停止录制"},
                    {"pause-resume", "CTRL+F2", "暂停/恢复录制"},
                    {"toggle-flow", "CTRL+F3", "显示/隐藏悬浮窗"},
                    {"mark", "CTRL+F4", "添加标记"}};
    // Compared by position, so the order in which the program binds its actions is checked too.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bound[i].id, QLatin1String(expected[i].id));
        EXPECT_EQ(bound[i].properties.value(QStringLiteral("preferred_trigger")).toString(),
                  QLatin1String(expected[i].trigger));
        EXPECT_EQ(bound[i].properties.value(QStringLiteral("description")).toString(),
                  QString::fromUtf8(expected[i].description));
    }

    // No X11 grab was made: another client can take Ctrl+F1.
    HotKeyRegistrar otherProgram;
    EXPECT_TRUE(otherProgram.Register(0, HotkeyModifier::Control, 0x70));

    portal.Activate(QStringLiteral("start-stop"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.Controller().IsRecording(); }, 10000));
    // This wait and the one of 1000 ms after resuming give roughly 2.5 s of recorded sound; the
    // length check further down asks for more than 1.5 s, which leaves room for delays.
    QTest::qWait(1500);
    portal.Activate(QStringLiteral("pause-resume"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.Controller().IsPaused(); }, 10000));
    portal.Activate(QStringLiteral("pause-resume"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.Controller().IsPaused(); }, 10000));
    QTest::qWait(1000);
    // Queued before the recording is stopped, so that the answer is ready when the prompt comes
    // up.
    SDlgTip::QueueAnswer(SDlgTip::IdCancel); // the "录制成功！" prompt
    portal.Activate(QStringLiteral("start-stop"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.Controller().IsRecording(); }, 10000));
    const QFileInfoList files =
        QDir(shell.Choices().ExportFolder()).entryInfoList({QStringLiteral("*.mp3")}, QDir::Files);
    // Exactly one file also shows that pausing did not split the recording.
    ASSERT_EQ(files.size(), 1);
    const testsupport::DecodedAudio audio =
        testsupport::DecodeAudioFile(files.front().absoluteFilePath().toStdString());
    ASSERT_TRUE(audio.ok) << audio.error;
    EXPECT_GT(audio.Seconds(), 1.5);

    // An id that is not ours does nothing.
    portal.Activate(QStringLiteral("something-else"));
    // There is no change to wait for, so a fixed time is given for a wrong reaction to show.
    QTest::qWait(300);
    EXPECT_FALSE(shell.Controller().IsRecording());

    const auto [note, editable] = HotkeyNote(shell);
    EXPECT_TRUE(note.contains(QStringLiteral("桌面系统分配"))) << note.toStdString();
    EXPECT_FALSE(editable);
}

TEST_F(PortalTest, WithoutThePortalOrOutsideWaylandX11GrabsAreUsed) {
    // Each case takes away one of the two conditions: first a Wayland session without a portal,
    // then a portal without a Wayland session.
    const struct {
        const char* wayland;
        bool portalRuns;
    } cases[] = {{"wayland-sonaverk-test", false}, {nullptr, true}};
    for (const auto& c : cases) {
        // Declared before the shell, so it outlives it and can still be asked afterwards.
        std::optional<PortalStandIn> portal;
        if (c.portalRuns) {
            portal.emplace();
        }
        const EnvSetting wayland("WAYLAND_DISPLAY", c.wayland);
        // Unset in both cases, so that the session type of the machine running the test has no
        // say.
        const EnvSetting session("XDG_SESSION_TYPE", nullptr);
        {
            AppShell shell;
            shell.Start();
            EXPECT_FALSE(shell.Hotkeys().ByDesktop()) << c.portalRuns;
            HotKeyRegistrar otherProgram;
            // X11 lets one client at a time grab a key combination, so the refusal shows that the
            // program holds it.
            EXPECT_FALSE(otherProgram.Register(0, HotkeyModifier::Control, 0x70))
                << "the program grabbed Ctrl+F1";
            const auto [note, editable] = HotkeyNote(shell);
            EXPECT_EQ(note, QStringLiteral("全局快捷键通过 X11 注册。"));
            EXPECT_TRUE(editable);
        }
        if (portal) {
            // Zero sessions means the portal was not asked to create one, rather than asked and
            // then ignored.
            EXPECT_EQ(portal->SessionsCreated(), 0);
        }
    }
}

TEST(DesktopSessionTest, WaylandSessionsRunOnXWaylandUnlessThePlatformIsChosen) {
    // A null pointer stands for an unset variable, in `expected` too. The first row has both
    // displays and no chosen platform, so "xcb" is expected; in the second the chosen "wayland"
    // must stay.
    const struct {
        const char* wayland;
        const char* display;
        const char* platform;
        const char* expected;
    } cases[] = {
        {"wayland-0", ":0", nullptr, "xcb"},
        {"wayland-0", ":0", "wayland", "wayland"},
        {nullptr, ":0", nullptr, nullptr},
        {"wayland-0", nullptr, nullptr, nullptr}, // no XWayland
    };
    for (const auto& c : cases) {
        const EnvSetting wayland("WAYLAND_DISPLAY", c.wayland);
        const EnvSetting display("DISPLAY", c.display);
        const EnvSetting platform("QT_QPA_PLATFORM", c.platform);
        DesktopSession::PreferXWayland();
        // Read while `platform` is alive, since its destructor puts the earlier value back before
        // the next case.
        const char* now = std::getenv("QT_QPA_PLATFORM");
        // Null is turned into "(unset)" on both sides, as a std::string cannot be built from a
        // null pointer.
        EXPECT_EQ(now != nullptr ? std::string(now) : std::string("(unset)"),
                  c.expected != nullptr ? std::string(c.expected) : std::string("(unset)"))
            << (c.wayland ? c.wayland : "-") << " " << (c.display ? c.display : "-") << " "
            << (c.platform ? c.platform : "-");
    }
}

} // namespace

int main(int argc, char** argv) {
    // Both are started before QApplication, which connects to the display when it is constructed,
    // and being declared first they are destroyed after it.
    testsupport::PrivateXServer server;
    testsupport::PrivateSessionBus bus;
    if (!server.Running() || !bus.Running()) {
        fprintf(stderr, "Portal tests: Xvfb or dbus-daemon did not start\n");
        return 1;
    }
    // Has to be set before QApplication, which picks its platform plugin on construction.
    // WAYLAND_DISPLAY is removed so that a test sees a Wayland session only where it sets one up.
    qputenv("QT_QPA_PLATFORM", "xcb");
    unsetenv("WAYLAND_DISPLAY");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Runs CWinStartRun against temporary folders: SetAutoRun writes a .desktop entry named after the
 * key, IsAutoRun reads it back and compares the program path, and RemoveAutoRun deletes it. The
 * test of the default folder sets XDG_CONFIG_HOME and only asks for the path, so it writes no
 * entry. Parsing is checked apart from files, by handing entry texts straight to
 * DesktopEntry::ProgramOf.
 */
#include "common/CWinStartRun.h"

#include "common/DesktopEntry.h"
#include "common/PathHelpers.h"

#include "TestFiles.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

const std::wstring kName = L"Sonaverk.App";

TEST(CWinStartRunTest, SetTestRemove) {
    testsupport::TempDir dir;
    const std::wstring folder = FromFsPath(dir / "config" / "autostart");
    CWinStartRun run(folder);
    const std::wstring program = L"/opt/sonaverk/bin/sonaverk";

    EXPECT_FALSE(run.IsAutoRun(kName, program));
    ASSERT_TRUE(run.SetAutoRun(kName, program)); // creates the folder
    EXPECT_EQ(commontest::ReadBytes(dir / "config" / "autostart" / "Sonaverk.App.desktop"),
              "[Desktop Entry]\nType=Application\nName=Sonaverk.App\n"
              "Exec=/opt/sonaverk/bin/sonaverk\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(run.IsAutoRun(kName, program));
    EXPECT_FALSE(run.IsAutoRun(kName, L"/OPT/sonaverk/bin/sonaverk")); // case matters here
    EXPECT_FALSE(run.IsAutoRun(kName, L"/home/u/moved/sonaverk"));     // the program moved
    ASSERT_TRUE(run.RemoveAutoRun(kName));
    EXPECT_FALSE(run.IsAutoRun(kName, program));
    EXPECT_TRUE(run.RemoveAutoRun(kName)); // nothing to remove
    // An empty list also shows that the folder itself stays: listing a missing folder would throw.
    EXPECT_EQ(commontest::ListFolder(dir / "config" / "autostart"), "");
}

TEST(CWinStartRunTest, DefaultFolderComesFromXdgConfigHome) {
    testsupport::TempDir dir;
    // Copied into a string because setenv may invalidate the pointer getenv returned. An unset
    // variable is saved as empty, and the end of the test unsets it again.
    const std::string saved = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", dir.Str().c_str(), 1);
    CWinStartRun run;
    EXPECT_EQ(run.GetFolder(), FromFsPath(dir / "autostart"));
    // The XDG base directory rules have relative values ignored, so the folder must not be built
    // from this one.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_NE(CWinStartRun().GetFolder(), L"relative/ignored/autostart");
    if (saved.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

TEST(CWinStartRunTest, PathsThatNeedQuotingRoundTrip) {
    testsupport::TempDir dir;
    CWinStartRun run(FromFsPath(dir.Path()));
    // These characters are special in an Exec line or in the file itself: a raw newline, for one,
    // would end the line early.
    for (const std::wstring program :
         {L"/home/u/my apps/录音/sonaverk", L"/a/100%/x", L"/a/\"q\"/$HOME/`x`",
          L"/a/back\\slash/x", L"/a/tab\tand\nnewline/x", L"/a/semi;colon#hash"}) {
        ASSERT_TRUE(run.SetAutoRun(kName, program));
        EXPECT_TRUE(run.IsAutoRun(kName, program));
        // One letter more must not match, so a comparison by prefix would fail here.
        EXPECT_FALSE(run.IsAutoRun(kName, program + L"x"));
    }
}

TEST(CWinStartRunTest, EntriesThatDoNotStartThisProgramReadAsOff) {
    struct Case {
        const char* content;
        bool on;
    };
    // The first two entries differ in line endings, spaces around the equals sign and quotes, yet
    // name the same program. An added argument or field code, a switched-off entry, another group
    // or an unclosed quote each turn the answer to off.
    const Case cases[] = {
        {"[Desktop Entry]\nExec=/p/x\n", true},
        {"[Desktop Entry]\r\nExec = \"/p/x\"\r\n", true},
        {"[Desktop Entry]\nExec=/p/x --minimized\n", false},
        {"[Desktop Entry]\nExec=/p/x %U\n", false},
        {"[Desktop Entry]\nExec=/p/x\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=/p/x\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Other]\nExec=/p/x\n", false},
        {"[Desktop Entry]\nExec=\"/p/x\n", false},
        {"", false},
        {"\xFF\xFE\x00\x01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // An empty optional never equals a path, so an entry that yields no program and one that
        // yields another both count as off.
        EXPECT_EQ(DesktopEntry::ProgramOf(c.content) == std::optional<std::wstring>(L"/p/x"), c.on);
    }
}

TEST(CWinStartRunTest, NamesThatAreNotFileNamesAreRefused) {
    testsupport::TempDir dir;
    CWinStartRun run(FromFsPath(dir / "autostart"));
    for (const std::wstring name : {L"../escape", L"a/b", L"..", L""}) {
        EXPECT_FALSE(run.SetAutoRun(name, L"/p/x"));
        EXPECT_FALSE(run.IsAutoRun(name, L"/p/x"));
    }
    // The loop's last call is IsAutoRun with the empty name, hence the function in the text; 22 is
    // EINVAL.
    EXPECT_EQ(run.GetLastError(), "Err:22,,CWinStartRun::IsAutoRun");
    // Joined to the autostart folder, "../escape" would have landed here, one level up.
    EXPECT_FALSE(std::filesystem::exists(dir / "escape.desktop"));
}

TEST(CWinStartRunTest, UnwritableFolderIsReported) {
    testsupport::TempDir dir;
    // A plain file in the folder's place makes the write fail even for root, whom permission bits
    // would not stop.
    commontest::WriteBytes(dir / "autostart", "a file, not a folder");
    CWinStartRun run(FromFsPath(dir / "autostart"));
    EXPECT_FALSE(run.SetAutoRun(kName, L"/p/x"));
    const std::string error = run.GetLastError();
    const std::string tail = "," + (dir / "autostart").string() + ",CWinStartRun::SetAutoRun";
    EXPECT_EQ(error.rfind("Err:", 0), 0u) << error;
    // Skips the four characters of "Err:"; atoi then stops at the comma. Any positive number
    // passes, so the exact error code is left open.
    EXPECT_GT(std::atoi(error.c_str() + 4), 0) << error;
    EXPECT_TRUE(error.size() > tail.size() && error.ends_with(tail)) << error;
}

} // namespace

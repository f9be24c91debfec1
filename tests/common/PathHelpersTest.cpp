/*
 * Exercises the path helpers on a real temporary tree and on the running test program.
 * MakeDirectories answers 0 for success and something else for failure; the conversions between
 * wide and file system paths are used throughout to build its arguments.
 */
#include "common/PathHelpers.h"

#include "TestFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(PathHelpersTest, MakeDirectoriesCreatesTheChain) {
    testsupport::TempDir dir;
    const auto deep = dir / "a" / "中文" / "c";
    EXPECT_EQ(MakeDirectories(FromFsPath(deep)), 0);
    EXPECT_TRUE(std::filesystem::is_directory(deep));

    // The file must survive the repeated calls, which shows that an existing folder counts as
    // success and is not emptied.
    commontest::WriteBytes(deep / "keep.txt", "x");
    EXPECT_EQ(MakeDirectories(FromFsPath(deep)), 0);
    EXPECT_EQ(MakeDirectories(FromFsPath(deep) + L"//"), 0);
    EXPECT_EQ(commontest::ListFolder(deep), "keep.txt;");
}

TEST(PathHelpersTest, MakeDirectoriesFailsBelowAFileOrOnNothing) {
    testsupport::TempDir dir;
    commontest::WriteBytes(dir / "file", "x");
    EXPECT_NE(MakeDirectories(FromFsPath(dir / "file" / "sub")), 0);
    // The path exists but is a file, so existence alone must not count as success.
    EXPECT_NE(MakeDirectories(FromFsPath(dir / "file")), 0);
    EXPECT_NE(MakeDirectories(L""), 0);
}

TEST(PathHelpersTest, WidePathsAreUtf8FileNames) {
    EXPECT_EQ(ToFsPath(L"/tmp/音乐/a.mp3").native(), "/tmp/音乐/a.mp3");
    EXPECT_EQ(FromFsPath("/tmp/音乐"), L"/tmp/音乐");
}

TEST(PathHelpersTest, NativeSeparatorsKeepSlashPathsAndBackslashNames) {
    std::wstring path = L"/x/y.log";
    ToNativeSeparators(path);
    EXPECT_EQ(path, L"/x/y.log");
    path = L"/x/a\\b.log"; // a backslash is part of a name here
    ToNativeSeparators(path);
    EXPECT_EQ(path, L"/x/a\\b.log");
}

TEST(PathHelpersTest, ModulePathNamesThisProgram) {
    std::wstring path = L"untouched";
    ASSERT_TRUE(GetModulePath(path));
    const std::filesystem::path fsPath = ToFsPath(path);
    EXPECT_TRUE(fsPath.is_absolute());
    // Tied to the name of the test executable: renaming that build target breaks this line.
    EXPECT_EQ(fsPath.filename(), "common_tests");
    EXPECT_TRUE(std::filesystem::is_regular_file(fsPath));
}

} // namespace

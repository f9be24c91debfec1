/*
 * Checks the text, the failure messages and the thread behaviour of the log classes against real
 * files. A CLogFileEx needs a folder and file name and must be enabled before it writes; each
 * record is then a date line followed by the formatted text. As the date changes from run to run,
 * the tests reduce it to a fixed mark before comparing bytes. The last tests use CLogFile alone,
 * with its two separate text buffers.
 */
#include "common/CLogFileEx.h"

#include "common/PathHelpers.h"

#include "TestFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Each record's date line "[Date 20240131#08-05-09]\r\n" replaced by "[D]", so the rest
// compares exactly; a date line of another form stays and makes the comparison fail.
std::string Undated(const std::string& bytes) {
    // Each lower-case d stands for one digit and everything else for itself; the D of "Date" is a
    // capital and so is compared literally.
    const std::string pattern = "[Date dddddddd#dd-dd-dd]\r\n";
    std::string out;
    size_t at = 0;
    while (at < bytes.size()) {
        // The length check keeps the loop below from reading past the end when a record is cut
        // short.
        bool match = bytes.compare(at, 6, "[Date ") == 0 && at + pattern.size() <= bytes.size();
        for (size_t i = 0; match && i < pattern.size(); ++i) {
            const char c = bytes[at + i];
            match = pattern[i] == 'd' ? c >= '0' && c <= '9' : c == pattern[i];
        }
        if (match) {
            out += "[D]";
            at += pattern.size();
        } else {
            out += bytes[at++];
        }
    }
    return out;
}

TEST(CLogFileExTest, RecordsHaveTheLogFormat) {
    testsupport::TempDir dir;
    CLogFileEx log;
    // Neither "data" nor "log" exists yet, so SetLogFile has to create both levels.
    const std::wstring folder = FromFsPath(dir / "data" / "log");
    ASSERT_TRUE(log.SetLogFile(folder, L"exception.log"));
    EXPECT_EQ(log.GetFullPath(), folder + L"/exception.log");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data" / "log"));

    const auto file = dir / "data" / "log" / "exception.log";
    EXPECT_TRUE(log.WriteLog(L"before %d", 1)); // not enabled: nothing written
    EXPECT_FALSE(std::filesystem::exists(file));

    log.EnableLog();
    // 1000 characters that take 3000 bytes in UTF-8, so a cut by character or by byte count would
    // show.
    const std::wstring longText(1000, L'长');
    ASSERT_TRUE(log.WriteLog(L"%ls=%d 100%%", L"代码", 7));
    ASSERT_TRUE(log.WriteLog(L"%ls", longText.c_str()));
    // A line feed becomes CR LF, while the %s%n passed as an argument comes out literally: only
    // the format itself is interpreted.
    ASSERT_TRUE(log.WriteLog(L"two\nlines %ls", L"%s%n"));
    const std::string bytes = commontest::ReadBytes(file);
    std::string longUtf8;
    for (int i = 0; i < 1000; ++i)
        longUtf8 += "长";
    EXPECT_EQ(Undated(bytes), "[D]代码=7 100%\r\n[D]" + longUtf8 + "\r\n[D]two\r\nlines %s%n\r\n");

    ASSERT_TRUE(log.ClearLogFile());
    EXPECT_EQ(commontest::ReadBytes(file), "");
    ASSERT_TRUE(log.WriteLog(L"one"));
    EXPECT_EQ(Undated(commontest::ReadBytes(file)), "[D]one\r\n");
}

TEST(CLogFileExTest, SetLogFileFailures) {
    testsupport::TempDir dir;
    CLogFileEx log;
    ASSERT_TRUE(log.SetLogFile(FromFsPath(dir.Path()) + L"/", L"x.log"));
    EXPECT_EQ(log.GetFullPath(), FromFsPath(dir.Path()) + L"/x.log");

    // A failed call also drops the path set successfully before, so the object is left without a
    // file.
    EXPECT_FALSE(log.SetLogFile(L"/tmp", L""));
    EXPECT_EQ(log.GetLastError(), L"Error:日志文件名称不能为空!");
    EXPECT_EQ(log.GetFullPath(), L"");
    EXPECT_EQ(log.GetFolder(), L"");
    EXPECT_EQ(log.GetFileName(), L"");

    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // the user's rights.
    commontest::WriteBytes(dir / "file", "x");
    const std::wstring blocked = FromFsPath(dir / "file" / "log");
    EXPECT_FALSE(log.SetLogFile(blocked, L"x.log"));
    EXPECT_EQ(log.GetLastError(), L"Error:创建日志文件夹失败!" + blocked);
    EXPECT_EQ(log.GetFullPath(), L"");
}

TEST(CLogFileExTest, WriteFailuresAreReported) {
    CLogFileEx log;
    log.EnableLog();
    EXPECT_FALSE(log.WriteLog(L"no file"));
    EXPECT_EQ(log.GetLastError(), L"文件名称不能为空!");

    // On Linux /dev/full opens normally but fails every write as if the disk were full, which
    // separates the write error from the open error.
    ASSERT_TRUE(log.SetLogFile(L"/dev", L"full"));
    EXPECT_FALSE(log.WriteLog(L"disk full"));
    EXPECT_EQ(log.GetLastError(), L"错误，日志文件(/dev/full)写入失败");

    testsupport::TempDir dir;
    // Succeeds because setting the path does not open the file; the folder made next blocks the
    // name only when the record is written.
    ASSERT_TRUE(log.SetLogFile(FromFsPath(dir.Path()), L"sub"));
    std::filesystem::create_directory(dir / "sub"); // a folder where the file should be
    EXPECT_FALSE(log.WriteLog(L"x"));
    EXPECT_EQ(log.GetLastError(), L"错误，日志文件不能被打开");
}

TEST(CLogFileExTest, RecordsOfSeveralThreadsDoNotInterleave) {
    testsupport::TempDir dir;
    CLogFileEx log;
    ASSERT_TRUE(log.SetLogFile(FromFsPath(dir.Path()), L"t.log"));
    log.EnableLog();
    constexpr int kRecords = 200;
    const std::wstring payload(500, L'x');
    // Both threads share one object, and the tag at both ends of the payload shows whether a
    // record was torn apart.
    auto writer = [&](wchar_t tag) {
        for (int i = 0; i < kRecords; ++i)
            log.WriteLog(L"%lc%ls%lc", tag, payload.c_str(), tag);
    };
    std::thread a(writer, L'a'), b(writer, L'b');
    a.join();
    b.join();
    const std::string undated = Undated(commontest::ReadBytes(dir / "t.log"));
    const std::string x(500, 'x');
    const std::string recordA = "[D]a" + x + "a\r\n", recordB = "[D]b" + x + "b\r\n";
    // Each reduced record is 3 + 1 + 500 + 1 + 2 = 507 bytes, so 400 of them make 202800. The
    // equal lengths let the loop step from record to record without searching for line ends.
    ASSERT_EQ(undated.size(), 2 * kRecords * recordA.size());
    for (size_t at = 0; at < undated.size(); at += recordA.size()) {
        const std::string record = undated.substr(at, recordA.size());
        ASSERT_TRUE(record == recordA || record == recordB) << record;
    }
}

TEST(CLogFileTest, PendingTextAndScratch) {
    CLogFile file;
    EXPECT_TRUE(file.addInfo(L"%d-", 1));
    EXPECT_TRUE(file.addInfo(L"%ls", L"二"));
    // The scratch text is kept apart, so it does not end up in the pending text that addInfo
    // builds piece by piece.
    EXPECT_TRUE(file.addInfoTemp(L"tmp%d", 3));
    EXPECT_EQ(file.GetPending(), L"1-二");
    EXPECT_EQ(file.GetScratch(), L"tmp3");
    file.Clear();
    EXPECT_EQ(file.GetPending(), L"");
    EXPECT_EQ(file.GetScratch(), L"");
}

TEST(CLogFileTest, UnconvertibleArgumentFailsInsteadOfGrowingForever) {
    // A narrow "%s" argument that the C locale cannot convert makes vswprintf fail at any size.
    CLogFile file;
    // vswprintf returns a negative value both for a buffer that is too small and for a failed
    // conversion, so retrying with ever larger buffers would not end here. The error text goes to
    // the scratch buffer and the pending text stays empty.
    EXPECT_FALSE(file.addInfo(L"%s", "\xE4\xB8\xAD"));
    EXPECT_EQ(file.GetScratch(), L"Err:_vsctprintf,CLogFile::addInfo");
    EXPECT_EQ(file.GetPending(), L"");
}

} // namespace

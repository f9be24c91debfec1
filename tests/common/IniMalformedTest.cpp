// Malformed INI files: reading and writing must neither crash nor hang, and a write must leave
// a file from which the written value reads back.
#include "common/CFileIni.h"

#include "TestFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct MalformedCase {
    const char* name;
    std::string bytes;
};

TEST(IniMalformedTest, NeverCrashesOrHangsAndStaysWritable) {
    using commontest::Le;
    const std::string bom = "\xFF\xFE";
    const MalformedCase cases[] = {
        {"no sections", bom + Le(u"k=v\r\nflow=1\r\n")},
        {"lines without equals", bom + Le(u"[Settings]\r\njust text\r\n=\r\n==\r\n")},
        {"odd byte count", bom + Le(u"[Settings]\r\nflow=1\r\n") + "\x41"},
        {"lone byte-order mark", bom},
        {"one byte", "\xFF"},
        {"big-endian mark only", "\xFE\xFF"},
        {"NUL bytes", bom + Le(u"[Set\0tings]\r\nfl\0ow=1\0\r\n\0\0")},
        {"NUL bytes UTF-8", std::string("[Settings]\0\nflow=\0\n", 20)},
        {"unclosed header", bom + Le(u"[Settings\r\n[\r\n[]\r\n]\r\n")},
        {"lone surrogates",
         bom + Le(u"[Settings]\r\nk=") + "\x00\xD8\x00\xDC\x00\xD8" + Le(u"\r\n")},
        {"invalid UTF-8", "[Settings]\nk=\xC3\x28\xE2\x82\xF0\x9F\n\xFF\xFE"},
        {"CR only", bom + Le(u"[Settings]\rflow=1\r\r\r")},
        {"only line breaks", std::string(1000, '\n')},
        {"long line", bom + Le(u"[Settings]\r\nk=") + std::string(200000, 'a')},
        {"binary", std::string("\x00\x01\x02\x03\xFE\xFF\x0D\x0A\x5B\x00\x5D\x00", 12)},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const auto path = dir / "bad.ini";
        commontest::WriteBytes(path, c.bytes);
        CFileIni ini;
        ini.SetFile(path.wstring());
        ini.SetSection(L"Settings");
        std::wstring text;
        int number = 0;
        double real = 0;
        ini.GetString(L"flow", text);
        ini.GetInt(L"k", number);
        ini.GetTimeThr(real);

        ASSERT_TRUE(ini.SetString(L"title", L"标题"));
        ASSERT_TRUE(ini.SetInt(L"flow", 7));
        EXPECT_TRUE(ini.GetString(L"title", text));
        EXPECT_EQ(text, L"标题");
        EXPECT_TRUE(ini.GetInt(L"flow", number));
        EXPECT_EQ(number, 7);
        EXPECT_TRUE(ini.DeleteKey(L"flow"));
        EXPECT_FALSE(ini.GetInt(L"flow", number));
        EXPECT_TRUE(ini.DeleteSection());
        EXPECT_FALSE(ini.GetString(L"title", text));
    }
}

// A file far larger than any the program writes (here a sparse 3 GiB one) is damaged: it reads
// as empty, so the owner keeps its defaults, it is never rewritten, and it is not read whole
// (which would take gigabytes of memory and end the program).
TEST(IniMalformedTest, HugeFileReadsAsEmptyAndIsLeftAsItIs) {
    using commontest::Le;
    testsupport::TempDir dir;
    const auto path = dir / "config.ini";
    const std::string head = "\xFF\xFE" + Le(u"[Settings]\r\nflow=1\r\n");
    commontest::WriteBytes(path, head);
    const off_t hugeBytes = off_t{3} << 30;
    ASSERT_EQ(truncate(path.c_str(), hugeBytes), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    CFileIni ini;
    ini.SetFile(path.wstring());
    ini.SetSection(L"Settings");
    int flow = 5;
    EXPECT_FALSE(ini.GetInt(L"flow", flow));
    EXPECT_EQ(flow, 5);
    EXPECT_FALSE(ini.SetInt(L"flow", 0));
    ini.BeginBatch();
    ini.SetInt(L"split", 1);
    EXPECT_FALSE(ini.CommitBatch());

    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, hugeBytes);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(commontest::ListFolder(dir.Path()), "config.ini;");
    std::string start(head.size(), '\0');
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fread(start.data(), 1, start.size(), file), start.size());
    std::fclose(file);
    EXPECT_EQ(start, head);
}

} // namespace

/*
 * Pins down how CFileIni reads and edits INI files, mostly by comparing the complete bytes of the
 * file after each operation. Each test gets its own temporary folder and one unbound object, which
 * must be given a file and then a section before keys are used. Tests that need existing content
 * write it as raw bytes first and bind afterwards, since binding creates a missing file but leaves
 * a present one alone. Later tests cover a shared file: two threads writing through separate
 * objects, and a batch committed after another object has written.
 */
#include "common/CFileIni.h"

#include "TestFiles.h"
#include "tests/support/TempDir.h"

#include <climits>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using commontest::Le;
using commontest::ReadBytes;
using commontest::WriteBytes;

namespace {

// The UTF-16 little-endian byte order mark. Expected contents are built as this mark followed by
// the text passed through Le().
const std::string kBom = "\xFF\xFE";

class CFileIniTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Built from `dir`, so it must stay declared after it: members are initialised in declaration
    // order.
    std::filesystem::path path = dir / "config.ini";
    CFileIni ini;

    void Bind(const std::wstring& section = L"Settings") {
        ini.SetFile(path.wstring());
        ini.SetSection(section);
    }
};

TEST_F(CFileIniTest, SetFileCreatesByteOrderMarkOnlyAndChineseRoundTripsByteExact) {
    ini.SetFile(path.wstring());
    EXPECT_EQ(ReadBytes(path), kBom);

    ini.SetSection(L"设置");
    ASSERT_TRUE(ini.SetString(L"标题", L"中文值"));
    ASSERT_TRUE(ini.SetString(L"emoji", L"😀"));
    EXPECT_EQ(ReadBytes(path), kBom + Le(u"[设置]\r\n标题=中文值\r\nemoji=😀\r\n"));

    // A second object has to fetch the values from the disk, so nothing the first one may hold in
    // memory can hide a bad write.
    CFileIni other;
    other.SetFile(path.wstring());
    other.SetSection(L"设置");
    std::wstring value;
    ASSERT_TRUE(other.GetString(L"标题", value));
    EXPECT_EQ(value, L"中文值");
    // Written as "emoji" and read as "EMOJI": key names match regardless of case.
    ASSERT_TRUE(other.GetString(L"EMOJI", value));
    EXPECT_EQ(value, L"😀");
}

TEST_F(CFileIniTest, SetFileLeavesExistingFileUntouched) {
    // The title bytes are neither UTF-16 nor valid UTF-8. The file must survive binding byte for
    // byte, and its plain ASCII values must still be readable.
    const std::string ansi = "[Settings]\r\nflow=1\r\ntitle=\xC4\xE3\xBA\xC3\r\n";
    WriteBytes(path, ansi);
    Bind();
    EXPECT_EQ(ReadBytes(path), ansi);
    int flow = 0;
    EXPECT_TRUE(ini.GetInt(L"flow", flow));
    EXPECT_EQ(flow, 1);
}

TEST_F(CFileIniTest, ReadsFileWrittenByWindowsProfileFunctions) {
    // As WritePrivateProfileStringW leaves a file that started as FF FE.
    WriteBytes(path, kBom + Le(u"[Settings]\r\nflow=1\r\nFormat=3\r\nTimeThr=2.500000\r\n"
                               u"path=C:\\Users\\用户\\Music\\岚音\r\n[History]\r\ncount=2\r\n"));
    Bind(L"settings");
    int format = -1;
    EXPECT_TRUE(ini.GetInt(L"format", format));
    EXPECT_EQ(format, 3);
    double timeThr = 0;
    EXPECT_TRUE(ini.GetTimeThr(timeThr));
    EXPECT_EQ(timeThr, 2.5);
    std::wstring text;
    EXPECT_TRUE(ini.GetString(L"PATH", text));
    EXPECT_EQ(text, L"C:\\Users\\用户\\Music\\岚音");
    EXPECT_FALSE(ini.GetString(L"count", text)); // belongs to another section
    // A failed GetString empties its output, here wiping the path read before, whereas the numeric
    // getters leave theirs as it was.
    EXPECT_TRUE(text.empty());
}

struct ValueCase {
    const char16_t* stored; // the line after "v"
    bool found;
    std::wstring text;
    int integer;
    bool flag;
};

TEST_F(CFileIniTest, ValueReadingRules) {
    // Numbers are taken from the leading digits (12abc gives 12, abc gives 0) and clamped to the
    // int range. A flag is true only for a number above zero, so -1 is false. Quotes come off only
    // as a matching pair, and then the blanks inside them stay. A value that is empty after this
    // counts as not found.
    const ValueCase cases[] = {
        {u"v=12abc", true, L"12abc", 12, true},
        {u"v=abc", true, L"abc", 0, false},
        {u"v=-1", true, L"-1", -1, false},
        {u"v=2", true, L"2", 2, true},
        {u"v =   +7  ", true, L"+7", 7, true},
        {u"v=\"  quoted  \"", true, L"  quoted  ", 0, false},
        {u"v='x'", true, L"x", 0, false},
        {u"v=\"x'", true, L"\"x'", 0, false},
        {u"v=\"\"", false, L"", 42, true},
        {u"v=", false, L"", 42, true},
        {u"v=   ", false, L"", 42, true},
        {u"v", false, L"", 42, true},
        {u"v=99999999999", true, L"99999999999", INT_MAX, true},
        {u"v=-99999999999", true, L"-99999999999", INT_MIN, false},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(&c - cases));
        // The second "v" line must never be seen: the first line of a key decides, even when its
        // value is empty. The file is rewritten in each round under the same object, so the reads
        // must follow the new content.
        WriteBytes(path, kBom + Le(u"[s]\r\n") + Le(c.stored) + Le(u"\r\nv=shadowed\r\n"));
        Bind(L"S");
        std::wstring text = L"preset";
        EXPECT_EQ(ini.GetString(L"V", text), c.found);
        EXPECT_EQ(text, c.text);
        // 42 and true are the presets that rows without a value expect to find unchanged.
        int integer = 42;
        EXPECT_EQ(ini.GetInt(L"v", integer), c.found);
        EXPECT_EQ(integer, c.integer);
        bool flag = true;
        EXPECT_EQ(ini.GetBool(L"v", flag), c.found);
        EXPECT_EQ(flag, c.flag);
    }
}

TEST_F(CFileIniTest, EmptyValueReadsAsMissingAndKeepsPreset) {
    Bind();
    // The key is stored with nothing after the equals sign, yet reading it reports it as missing,
    // so the preset 5 stays.
    ASSERT_TRUE(ini.SetString(L"split", L""));
    EXPECT_EQ(ReadBytes(path), kBom + Le(u"[Settings]\r\nsplit=\r\n"));
    int split = 5;
    EXPECT_FALSE(ini.GetInt(L"split", split));
    EXPECT_EQ(split, 5);
    double timeThr = 9;
    EXPECT_FALSE(ini.GetTimeThr(timeThr));
    EXPECT_EQ(timeThr, 9);
}

TEST_F(CFileIniTest, TypedWritesUseTheirTextForms) {
    Bind();
    ASSERT_TRUE(ini.SetTimeThr(2.5));
    ASSERT_TRUE(ini.SetInt(L"HZ", -44100));
    ASSERT_TRUE(ini.SetBool(L"flow", true));
    ASSERT_TRUE(ini.SetBool(L"split", false));
    // SetTimeThr takes no key because it always writes TimeThr, with six decimals; flags become 1
    // or 0. New keys line up in the order they were written.
    EXPECT_EQ(ReadBytes(path),
              kBom + Le(u"[Settings]\r\nTimeThr=2.500000\r\nHZ=-44100\r\nflow=1\r\nsplit=0\r\n"));
    double timeThr = 0;
    EXPECT_TRUE(ini.GetTimeThr(timeThr));
    EXPECT_EQ(timeThr, 2.5);
    bool flow = false;
    EXPECT_TRUE(ini.GetBool(L"FLOW", flow));
    EXPECT_TRUE(flow);
}

TEST_F(CFileIniTest, LongValuesAreReadWhole) {
    Bind();
    // 313 characters, well beyond the 260 of a classic Windows path buffer, so a fixed buffer of
    // that size would cut it.
    const std::wstring longPath = L"/home/用户/" + std::wstring(300, L'x') + L".mp3";
    ASSERT_TRUE(ini.SetString(L"path", longPath));
    std::wstring value;
    ASSERT_TRUE(ini.GetString(L"path", value));
    EXPECT_EQ(value, longPath);
}

TEST_F(CFileIniTest, ValuesThatTrimmingOrQuotesWouldChangeRoundTrip) {
    Bind();
    // Outer blanks and a matching pair of quotes would be stripped by a plain read, so the stored
    // form has to protect them. The last value shows that only the first equals sign separates key
    // from value and that a semicolon inside a value starts no comment.
    for (const std::wstring value : {L" lead", L"trail ", L"\"q\"", L"'q'", L"\"", L"a=b;c"}) {
        ASSERT_TRUE(ini.SetString(L"title", value));
        std::wstring read;
        EXPECT_TRUE(ini.GetString(L"title", read));
        EXPECT_EQ(read, value);
    }
}

TEST_F(CFileIniTest, WritesThatWouldCorruptTheFileAreRefused) {
    Bind();
    ASSERT_TRUE(ini.SetString(L"a", L"1"));
    const std::string before = ReadBytes(path);
    // Written as is, this value would add lines of its own, including a second flow entry under a
    // [Settings] header.
    EXPECT_FALSE(ini.SetString(L"title", L"line\r\n[Settings]\r\nflow=0"));
    EXPECT_FALSE(ini.SetString(L"title", L"two\nlines"));
    // An equals sign in the key would move the split between key and value, and a key in brackets
    // would read back as a section header.
    EXPECT_FALSE(ini.SetString(L"k=v", L"1"));
    EXPECT_FALSE(ini.SetString(L"[x]", L"1"));
    EXPECT_FALSE(ini.SetString(L"", L"1"));
    // The explicit length is needed: without it the string would end at the NUL and be an ordinary
    // "a".
    EXPECT_FALSE(ini.SetString(L"nul", std::wstring(L"a\0b", 3)));
    // A bad section name shows up only at the next write, which is refused.
    ini.SetSection(L"bad\nsection");
    EXPECT_FALSE(ini.SetString(L"a", L"1"));
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(CFileIniTest, WritesChangeOnlyTheirLines) {
    // Comments, blank lines, LF and CR LF ends, odd spacing, a last line without its end.
    const std::u16string original = u"; comment\r\n\r\n[Settings]\nflow = 1\r\n  Format=2\r\n\r\n"
                                    u"[Other]\r\nx=1\r\n\r\n[Tail]\r\nlast=1";
    WriteBytes(path, kBom + Le(original));
    Bind();
    // Only the value's line is rewritten: the key keeps its stored spelling "flow" although FLOW
    // was asked for, the blanks around the equals sign go, and the line end stays.
    ASSERT_TRUE(ini.SetInt(L"FLOW", 0));
    EXPECT_EQ(ReadBytes(path),
              kBom + Le(u"; comment\r\n\r\n[Settings]\nflow=0\r\n  Format=2\r\n\r\n"
                        u"[Other]\r\nx=1\r\n\r\n[Tail]\r\nlast=1"));
    // A new key goes behind the last entry of its section, before the blank line that separates it
    // from the next one.
    ASSERT_TRUE(ini.SetInt(L"HZ", 48000));
    EXPECT_EQ(ReadBytes(path),
              kBom + Le(u"; comment\r\n\r\n[Settings]\nflow=0\r\n  Format=2\r\nHZ=48000\r\n\r\n"
                        u"[Other]\r\nx=1\r\n\r\n[Tail]\r\nlast=1"));
    ini.SetSection(L"Tail");
    // The last line had no line end, so one must be added first, or the result would be
    // "last=1next=2". The missing section after it is simply appended.
    ASSERT_TRUE(ini.SetInt(L"next", 2));
    ini.SetSection(L"新");
    ASSERT_TRUE(ini.SetInt(L"n", 3));
    EXPECT_EQ(ReadBytes(path),
              kBom + Le(u"; comment\r\n\r\n[Settings]\nflow=0\r\n  Format=2\r\nHZ=48000\r\n\r\n"
                        u"[Other]\r\nx=1\r\n\r\n[Tail]\r\nlast=1\r\nnext=2\r\n[新]\r\nn=3\r\n"));
}

TEST_F(CFileIniTest, DeletingKeysAndSections) {
    WriteBytes(path, kBom + Le(u"[Task1]\r\nname=a\r\nNAME=dup\r\nlen=5\r\n[Task2]\r\nname=b\r\n"
                               u"[task1]\r\nname=old\r\n"));
    Bind(L"Task1");
    // Removes both "name" and "NAME" from the first matching section, but does not touch the later
    // [task1].
    ASSERT_TRUE(ini.DeleteKey(L"name"));
    EXPECT_EQ(ReadBytes(path), kBom + Le(u"[Task1]\r\nlen=5\r\n[Task2]\r\nname=b\r\n"
                                         u"[task1]\r\nname=old\r\n"));
    std::wstring value;
    // The later [task1] still holds name=old, yet the lookup fails: only the first section of a
    // name is read.
    EXPECT_FALSE(ini.GetString(L"name", value));

    // Every section of the name goes, so no older duplicate comes back into view.
    ASSERT_TRUE(ini.DeleteSection());
    EXPECT_EQ(ReadBytes(path), kBom + Le(u"[Task2]\r\nname=b\r\n"));
    EXPECT_FALSE(ini.GetString(L"name", value));

    const std::string before = ReadBytes(path);
    // Deleting what is not there counts as success and must not alter the file.
    EXPECT_TRUE(ini.DeleteKey(L"missing"));
    EXPECT_TRUE(ini.DeleteSection());
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(CFileIniTest, DeletingFromMissingFileSucceedsWithoutCreatingIt) {
    ini.SetFile((dir / "nofolder" / "x.ini").wstring());
    ini.SetSection(L"s");
    EXPECT_TRUE(ini.DeleteKey(L"k"));
    EXPECT_TRUE(ini.DeleteSection());
    EXPECT_FALSE(std::filesystem::exists(dir / "nofolder"));
    EXPECT_FALSE(ini.SetString(L"k", L"v")); // parent folders are not created
}

TEST_F(CFileIniTest, Utf8FileWithoutByteOrderMarkIsReadAndStaysUtf8) {
    WriteBytes(path, "[Settings]\nexport=/home/u/音乐\n");
    Bind();
    std::wstring value;
    ASSERT_TRUE(ini.GetString(L"export", value));
    EXPECT_EQ(value, L"/home/u/音乐");
    ASSERT_TRUE(ini.SetString(L"title", L"标题"));
    // The file keeps its encoding and its existing LF ends, while the added line gets CR LF.
    EXPECT_EQ(ReadBytes(path), "[Settings]\nexport=/home/u/音乐\ntitle=标题\r\n");
}

TEST_F(CFileIniTest, WriteKeepsPermissionsAndLeavesNoTemporaryFiles) {
    Bind();
    ASSERT_TRUE(ini.SetInt(L"a", 1));
    // Set after the file exists, so the next write must carry the mode over even if it replaces
    // the file.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(ini.SetInt(L"b", 2));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(commontest::ListFolder(dir.Path()), "config.ini;");
}

TEST_F(CFileIniTest, SymbolicLinkIsFollowed) {
    const auto target = dir / "real.ini";
    Bind();
    // Binding has already created a regular file here, which must go before the link can take its
    // name. The link then points to a target that does not exist yet; the write creates it.
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
    ASSERT_TRUE(ini.SetInt(L"a", 1));
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadBytes(target), kBom + Le(u"[Settings]\r\na=1\r\n"));
}

TEST_F(CFileIniTest, TwoObjectsWritingOneFileLoseNothing) {
    // The task store keeps two objects on one file; the history is written while tasks run.
    ini.SetFile(path.wstring());
    constexpr int kKeys = 60;
    // Each thread has its own object, so a lock inside one object would not help: reading,
    // changing and writing back must exclude other objects on the same path, or one thread's keys
    // would overwrite the other's.
    auto writer = [&](const wchar_t* section) {
        CFileIni own;
        own.SetFile(path.wstring());
        own.SetSection(section);
        for (int i = 0; i < kKeys; ++i)
            own.SetInt(L"k" + std::to_wstring(i), i);
    };
    std::thread first(writer, L"A");
    std::thread second(writer, L"B");
    first.join();
    second.join();
    for (const wchar_t* section : {L"A", L"B"}) {
        ini.SetSection(section);
        for (int i = 0; i < kKeys; ++i) {
            int value = -1;
            EXPECT_TRUE(ini.GetInt(L"k" + std::to_wstring(i), value));
            EXPECT_EQ(value, i);
        }
    }
}

TEST_F(CFileIniTest, BatchWritesOnceAndKeepsOtherWritersChanges) {
    Bind(L"size");
    ASSERT_TRUE(ini.SetInt(L"size", 1));
    const std::string before = ReadBytes(path);

    ini.BeginBatch();
    ASSERT_TRUE(ini.SetInt(L"size", 2));
    // One batch may span several sections; each collected write belongs to the section set at that
    // moment.
    ini.SetSection(L"0");
    ASSERT_TRUE(ini.SetString(L"name", L"/music/录音.mp3"));
    ini.SetSection(L"size");
    int size = 0;
    EXPECT_TRUE(ini.GetInt(L"size", size)); // reads see the collected writes
    EXPECT_EQ(size, 2);
    EXPECT_EQ(ReadBytes(path), before); // the file is not written yet

    CFileIni other; // writes meanwhile survive the commit
    other.SetFile(path.wstring());
    other.SetSection(L"tasks");
    ASSERT_TRUE(other.SetInt(L"n", 5));

    ASSERT_TRUE(ini.CommitBatch());
    // The position of [tasks] before [0] shows that the commit applies the collected writes to the
    // file as it is now. Writing back the state from the start of the batch would have lost n=5.
    EXPECT_EQ(ReadBytes(path),
              kBom + Le(u"[size]\r\nsize=2\r\n[tasks]\r\nn=5\r\n[0]\r\nname=/music/录音.mp3\r\n"));
}

} // namespace

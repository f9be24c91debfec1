/*
 * Checks conversions between wide text, UTF-8, named codesets and the locale's codeset. Input that
 * cannot be decoded turns into U+FFFD and characters the target lacks into question marks, while
 * the call still succeeds; only an unknown codeset makes it fail.
 */
#include "common/TextHelpers.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

struct Utf8Case {
    std::string utf8;
    std::wstring wide;
};

TEST(TextHelpersTest, Utf8ToWideReplacesInvalidBytes) {
    const Utf8Case cases[] = {
        {"", L""},
        {"a中😀", L"a中😀"},
        {"a\xFF"
         "b",
         L"a\xFFFD"
         L"b"},
        {"\xC3\x28", L"\xFFFD("},                          // bad continuation byte
        {"\xE4\xB8", L"\xFFFD"},                           // cut off at the end
        {"\xC0\xAF", L"\xFFFD\xFFFD"},                     // overlong "/"
        {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},           // encoded surrogate
        {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"}, // above U+10FFFF
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        // Starts filled so that the empty case proves the output is overwritten, not merely left
        // alone.
        std::wstring wide = L"old";
        EXPECT_TRUE(Utf8ToWide(c.utf8, wide));
        EXPECT_EQ(wide, c.wide);
    }
}

TEST(TextHelpersTest, WideToUtf8ReplacesNonCharacters) {
    EXPECT_EQ(WideToUtf8(L"a中😀"), "a中😀");
    // A lone surrogate and a value above U+10FFFF; each becomes one U+FFFD, which is EF BF BD in
    // UTF-8.
    const std::wstring bad{static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)};
    EXPECT_EQ(WideToUtf8(bad), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(TextHelpersTest, CodesetWithoutChineseGivesQuestionMarks) {
    std::string text;
    ASSERT_TRUE(WideToCodeset(L"Aé中文", "ISO-8859-1", text));
    EXPECT_EQ(text, "A\xE9??");
    std::wstring wide;
    ASSERT_TRUE(CodesetToWide("A\xE9", "ISO-8859-1", wide));
    EXPECT_EQ(wide, L"Aé");
    ASSERT_TRUE(WideToCodeset(L"中文", "GB18030", text));
    EXPECT_EQ(text, "\xD6\xD0\xCE\xC4");
    // D6 D0 is a whole character; CE is only the first byte of the next.
    ASSERT_TRUE(CodesetToWide("\xD6\xD0\xCE", "GB18030", wide)); // last character cut off
    EXPECT_EQ(wide, L"中\xFFFD");
}

TEST(TextHelpersTest, UnknownCodesetFailsAndKeepsOutput) {
    std::string text = "keep";
    EXPECT_FALSE(WideToCodeset(L"x", "NO-SUCH-SET", text));
    EXPECT_EQ(text, "keep");
    std::wstring wide = L"keep";
    EXPECT_FALSE(CodesetToWide("x", "NO-SUCH-SET", wide));
    EXPECT_EQ(wide, L"keep");
}

TEST(TextHelpersTest, LocaleCodesetDecidesAnsiAndOem) {
    // Copied at once, since later setlocale calls may overwrite the returned string.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    std::string oem;
    EXPECT_TRUE(WideToOem(L"ab中", oem));
    EXPECT_EQ(oem, "ab?");
    // Three UTF-8 bytes form one character, so one question mark comes out, not three.
    EXPECT_EQ(Utf8ToOem("x\xE4\xB8\xAD"), "x?");

    // Not every system has this locale; without it this part is skipped.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
        EXPECT_TRUE(WideToOem(L"ab中", oem));
        EXPECT_EQ(oem, "ab中");
        std::wstring wide;
        EXPECT_TRUE(AnsiToWide("设备 \xFF", wide));
        EXPECT_EQ(wide, L"设备 \xFFFD");
    }
    // The locale belongs to the whole process, so later tests would inherit the change.
    std::setlocale(LC_CTYPE, saved.c_str());
}

} // namespace

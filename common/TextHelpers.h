#pragma once

#include <string>
#include <string_view>

// Conversions between wide text (std::wstring, UTF-32 on this platform) and narrow text.
// "ANSI" and "OEM" text of the Windows program is text in the character set of the process's
// locale here (nl_langinfo(CODESET), set by setlocale; Qt programs set it from the
// environment). Characters the set cannot hold become the set's "?".

// UTF-8 to wide. Invalid bytes become U+FFFD (one per maximal invalid sequence); never fails.
bool Utf8ToWide(std::string_view utf8, std::wstring& wide);
std::wstring Utf8ToWide(std::string_view utf8);

// Wide to UTF-8. Values that are not Unicode scalar values (lone surrogates, above U+10FFFF)
// become U+FFFD.
std::string WideToUtf8(std::wstring_view wide);

// From the locale's character set to wide; undecodable bytes become U+FFFD. False, leaving
// the output unchanged, when the set is not known to iconv.
bool AnsiToWide(std::string_view ansi, std::wstring& wide);

// Wide to the locale's character set; characters without a mapping become "?". False, leaving
// the output unchanged, when the set is not known to iconv.
bool WideToOem(std::wstring_view wide, std::string& oem);

// Utf8ToWide, then WideToOem; empty text when a step fails.
std::string Utf8ToOem(std::string_view utf8);

// The same conversions with a named character set (an iconv name such as "ISO-8859-1").
bool CodesetToWide(std::string_view text, const char* codeset, std::wstring& wide);
bool WideToCodeset(std::wstring_view wide, const char* codeset, std::string& text);

// The character set of the process's current LC_CTYPE locale.
std::string LocaleCodeset();

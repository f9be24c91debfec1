#pragma once

#include <cstdarg>
#include <string>

// printf-style formatting of wide text (vswprintf: "%ls" for a wide string, "%s" for a narrow
// one). The buffer starts at 260 characters and doubles until the text fits, up to a limit:
// vswprintf also fails on conversion errors, which no buffer size cures, so the growth stops
// there instead of running out of memory. False when formatting failed; out is then empty.
bool FormatWide(std::wstring& out, const wchar_t* format, va_list args);

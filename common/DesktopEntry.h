#pragma once

#include <optional>
#include <string>
#include <string_view>

// The XDG desktop entry that starts one program without arguments: writing it, and reading
// back which program such an entry starts. Quoting and escaping follow the freedesktop.org
// desktop-entry rules, so paths with blanks, quotes, "%" or backslashes survive.
class DesktopEntry {
public:
    // The UTF-8 text of an application entry named `name` whose Exec runs `programPath`.
    static std::string Format(const std::wstring& name, const std::wstring& programPath);
    // The program an enabled entry starts when its Exec is that one program and nothing else;
    // nothing for other text, a hidden or disabled entry, or one without Exec.
    static std::optional<std::wstring> ProgramOf(std::string_view content);
};

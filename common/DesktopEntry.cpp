/*
 * Turns a program path into desktop entry text and reads a path back from such text. Format
 * applies two layers to the path: QuoteArgument makes it one command argument, then EscapeString
 * makes that a string value. ProgramOf scans the lines and peels the layers in the opposite order,
 * UnescapeString first and SplitExec second. It yields a path only when no key in the group
 * switches the entry off and Exec holds exactly one argument.
 */
#include "common/DesktopEntry.h"

#include "common/TextHelpers.h"

#include <vector>

namespace {

constexpr std::string_view kGroup = "[Desktop Entry]";
// Characters that make an Exec argument need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Returns a view into the caller's text. A carriage return is dropped at the end only, where a CR
// LF file leaves it after the split at the line feed.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The string-value escapes: backslash, line breaks and tabs.
std::string EscapeString(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string UnescapeString(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // An unknown escape keeps its backslash, so "\$" reaches SplitExec intact and is
            // resolved there.
            out += '\\';
            out += text[i];
        }
    }
    return out;
}

// One Exec argument: "%" doubled, quoted when it holds a reserved character.
std::string QuoteArgument(std::string_view argument) {
    std::string plain;
    for (char c : argument) {
        plain += c;
        if (c == '%')
            plain += '%';
    }
    // An empty argument is quoted as well, or it would vanish from the command line.
    if (plain.find_first_of(kReserved) == std::string::npos && !plain.empty())
        return plain;
    std::string quoted = "\"";
    for (char c : plain) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Splits an (unescaped) Exec value into its arguments; nothing when the quoting is broken.
std::optional<std::vector<std::string>> SplitExec(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    // Tells an empty quoted argument, which counts, from a run of blanks, which does not.
    bool inArgument = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ' || c == '\t') {
            if (inArgument)
                arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else if (c == '"') {
            inArgument = true;
            // Stops on the closing quote, which the outer loop then steps over. Text touching the
            // quotes joins the same argument: a"b c"d gives ab cd.
            for (++i;; ++i) {
                if (i >= exec.size())
                    return std::nullopt;
                if (exec[i] == '"')
                    break;
                if (exec[i] == '\\' && i + 1 < exec.size())
                    ++i;
                current += exec[i];
            }
        } else if (c == '%') {
            if (i + 1 >= exec.size() || exec[i + 1] != '%')
                return std::nullopt; // a field code: not a plain program path
            current += '%';
            ++i;
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.push_back(std::move(current));
    return arguments;
}

} // namespace

std::string DesktopEntry::Format(const std::wstring& name, const std::wstring& programPath) {
    std::string text(kGroup);
    // For /opt/a$b the quoting gives "/opt/a\$b" and the escaping doubles the backslash, so the
    // file holds Exec="/opt/a\\$b".
    text += "\nType=Application\nName=" + EscapeString(WideToUtf8(name)) +
            "\nExec=" + EscapeString(QuoteArgument(WideToUtf8(programPath))) +
            "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    return text;
}

std::optional<std::wstring> DesktopEntry::ProgramOf(std::string_view content) {
    bool inGroup = false;
    std::optional<std::string> exec;
    while (!content.empty()) {
        const size_t end = content.find('\n');
        const std::string_view line = TrimBlanks(content.substr(0, end));
        // A last line without a line feed uses up the rest, which ends the loop.
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Another group's header ends the main group, so an Exec under it is not taken for the
            // program.
            inGroup = line == kGroup;
            continue;
        }
        const size_t equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos)
            continue;
        const std::string_view key = TrimBlanks(line.substr(0, equals));
        const std::string value = UnescapeString(TrimBlanks(line.substr(equals + 1)));
        // The first Exec wins, but the scan goes on because a key that disables the entry may
        // follow it.
        if (key == "Exec" && !exec)
            exec = value;
        else if ((key == "Hidden" && value == "true") ||
                 (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return std::nullopt;
    }
    if (!exec)
        return std::nullopt;
    const auto arguments = SplitExec(*exec);
    // An Exec such as "/opt/run -x" splits into two arguments and gives no result.
    if (!arguments || arguments->size() != 1)
        return std::nullopt;
    return Utf8ToWide(arguments->front());
}

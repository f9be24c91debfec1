#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The lines of one INI file, kept as their original bytes so that an edit changes only the
// lines it concerns. Knows the profile-string rules: sections "[name]", keys "name=value",
// names compared without regard to ASCII case, the first match wins, blanks trimmed, one pair
// of matching quotes around a value removed.
class IniDocument {
public:
    enum class Encoding { Utf16Le, Utf16Be, Utf8, Utf8WithBom };

    // A new, empty UTF-16LE file with its byte-order mark.
    IniDocument();
    // The file's bytes; the encoding comes from the byte-order mark, UTF-8 without one. No
    // bytes at all give a new UTF-16LE file.
    explicit IniDocument(std::string_view bytes);

    Encoding GetEncoding() const { return encoding; }

    // The value of the key in the first section of that name; nothing when there is no such
    // key or its line has no "=". The value is trimmed, unquoted and ends at a NUL.
    std::optional<std::wstring> Find(std::wstring_view section, std::wstring_view key) const;

    // Stores the value text exactly as given after "=". Adds the section at the end and the key
    // after the section's last non-blank line when missing.
    void Set(std::wstring_view section, std::wstring_view key, std::wstring_view valueText);
    // Removes every line of the key in the first section of that name.
    void DeleteKey(std::wstring_view section, std::wstring_view key);
    // Removes every section of that name with all its lines.
    void DeleteSection(std::wstring_view section);

    // The bytes of the file. Unchanged lines keep their bytes; a dangling odd byte at the end
    // of a UTF-16 file, which cannot be a character, is dropped.
    std::string Serialise() const;

private:
    struct Line {
        std::string raw;    // the line's bytes without its end
        std::string ending; // the bytes of its end: CR LF, LF, CR or none
        std::wstring text;  // the decoded line
        bool isHeader = false;
        std::wstring name; // section or key name, trimmed and case-folded, for lookups
    };

    static void Classify(Line& line);
    Line MakeLine(std::wstring text) const;
    std::string Encode(std::wstring_view text) const;
    // Index of the first header line of the section, or lines.size().
    size_t FindSection(std::wstring_view section) const;
    // Reads look sections up in an index of their first headers, built at the first read after
    // a change: a file of thousands of sections (the recordings history) is read key by key.
    // Changes drop it; writes look up by scanning, as each of them changes the lines.
    void BuildSectionIndex() const;
    void DropSectionIndex() { sectionIndex.reset(); }
    // One past the last line of the section whose header is at headerIndex.
    size_t SectionEnd(size_t headerIndex) const;

    Encoding encoding = Encoding::Utf16Le;
    std::string bom;
    std::vector<Line> lines;
    // Case-folded section name -> index of its first header line, while no line changed.
    mutable std::optional<std::unordered_map<std::wstring, size_t>> sectionIndex;
};

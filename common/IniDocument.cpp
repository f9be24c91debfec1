/*
 * Parses the bytes of an INI file into lines that hold both their original bytes and a decoded
 * form, looks up and edits those lines, and joins them again. The constructor picks the encoding,
 * splits and decodes; Classify then marks headers and stores the folded names that lookups
 * compare. Set, DeleteKey and DeleteSection drop the section index before they touch the lines,
 * because it stores line positions, and Find rebuilds it on demand. Output is built from the raw
 * bytes, so text that did not decode still comes out as it went in.
 */
#include "common/IniDocument.h"

#include "common/TextHelpers.h"

namespace {

// A fixed ASCII set, independent of the locale; a no-break space, for example, counts as part of a
// name or value.
bool IsIniSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f' || c == L'\r' || c == L'\n';
}

std::wstring_view Trim(std::wstring_view text) {
    while (!text.empty() && IsIniSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsIniSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Letters outside A-Z stay as they are, so names that differ only in the case of "Ä" and "ä" are
// different names.
wchar_t FoldAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Trimmed and folded: the form names are compared in.
std::wstring NameKey(std::wstring_view name) {
    name = Trim(name);
    std::wstring key(name);
    for (wchar_t& c : key)
        c = FoldAscii(c);
    return key;
}

// The section name when the line is a header "[name]" (up to its last "]").
std::optional<std::wstring_view> HeaderName(std::wstring_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != L'[')
        return std::nullopt;
    // Searching from the right keeps inner brackets: "[a]b] x" gives "a]b", and whatever follows
    // the last bracket is ignored. "[]" is a header too, with an empty name.
    const size_t close = line.rfind(L']');
    if (close == std::wstring_view::npos || close == 0)
        return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// Both views point into the line that was split, so they are valid only while that text is
// unchanged. An absent value means no "=", which differs from the empty value of "key=".
struct KeyLine {
    std::wstring_view name;
    std::optional<std::wstring_view> value;
};

KeyLine SplitKey(std::wstring_view line) {
    // The first "=" splits, so "a = b=c" gives the name "a" and the value " b=c", whose blanks are
    // left for CleanValue.
    const size_t equals = line.find(L'=');
    if (equals == std::wstring_view::npos)
        return {Trim(line), std::nullopt};
    return {Trim(line.substr(0, equals)), line.substr(equals + 1)};
}

std::wstring CleanValue(std::wstring_view value) {
    const size_t nul = value.find(L'\0');
    if (nul != std::wstring_view::npos)
        value = value.substr(0, nul);
    // Trimming comes before unquoting, so blanks inside quotes survive: a value of two blanks, x
    // and two blanks keeps them all if quoted. The size check keeps a lone quote character from
    // counting as both ends of a pair.
    value = Trim(value);
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == L'"' || value.front() == L'\''))
        value = value.substr(1, value.size() - 2);
    return std::wstring(value);
}

bool IsBlankLine(std::wstring_view line) {
    return Trim(line).empty();
}

// Reads a UTF-16 code unit at byte offset i.
char16_t Unit(std::string_view bytes, size_t i, bool bigEndian) {
    // Going through unsigned char stops bytes from 0x80 up being sign-extended, which would spoil
    // the other half of the unit. The caller must ensure that i + 1 is inside the bytes.
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
}

std::wstring DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::wstring text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t u = Unit(bytes, i, bigEndian);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = Unit(bytes, i + 2, bigEndian);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Joins a surrogate pair into one 32-bit character: D83D DE00 gives 0x10000 +
                // (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner falls through to
                // U+FFFD below, and the unit after it is then read on its own.
                text += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        text += (u >= 0xD800 && u <= 0xDFFF) ? L'\xFFFD' : static_cast<wchar_t>(u);
    }
    return text;
}

void AppendUnit(char16_t u, bool bigEndian, std::string& out) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
}

std::string EncodeUtf16(std::wstring_view text, bool bigEndian) {
    std::string out;
    out.reserve(text.size() * 2);
    for (wchar_t wc : text) {
        auto c = static_cast<char32_t>(wc);
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            c = 0xFFFD;
        if (c >= 0x10000) {
            // The reverse of DecodeUtf16: 0x1F600 becomes 0xF600, whose upper bits 0x3D give D83D
            // and whose low ten bits 0x200 give DE00.
            c -= 0x10000;
            AppendUnit(static_cast<char16_t>(0xD800 + (c >> 10)), bigEndian, out);
            AppendUnit(static_cast<char16_t>(0xDC00 + (c & 0x3FF)), bigEndian, out);
        } else {
            AppendUnit(static_cast<char16_t>(c), bigEndian, out);
        }
    }
    return out;
}

} // namespace

IniDocument::IniDocument() : bom("\xFF\xFE") {}

IniDocument::IniDocument(std::string_view bytes) {
    if (bytes.empty()) {
        bom = "\xFF\xFE";
        return;
    }
    size_t unitBytes = 1;
    bool bigEndian = false;
    if (bytes.substr(0, 2) == "\xFF\xFE") {
        encoding = Encoding::Utf16Le;
        unitBytes = 2;
    } else if (bytes.substr(0, 2) == "\xFE\xFF") {
        encoding = Encoding::Utf16Be;
        unitBytes = 2;
        bigEndian = true;
    } else if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        encoding = Encoding::Utf8WithBom;
    } else {
        encoding = Encoding::Utf8;
    }
    bom = std::string(bytes.substr(0, encoding == Encoding::Utf8 ? 0 : unitBytes == 2 ? 2 : 3));
    std::string_view body = bytes.substr(bom.size());
    // An even length lets Unit read two bytes at each position without running past the end.
    if (unitBytes == 2)
        body = body.substr(0, body.size() & ~size_t{1});

    // Splits at LF, CR LF or a lone CR, working on whole code units.
    const auto unitAt = [&](size_t i) -> char32_t {
        // Comparing whole units matters in UTF-16, where the byte 0x0A may be half of another
        // character, such as U+010A. In UTF-8 single bytes suffice, since bytes below 0x80 do not
        // occur inside longer sequences.
        return unitBytes == 2 ? Unit(body, i, bigEndian) : static_cast<unsigned char>(body[i]);
    };
    size_t start = 0;
    size_t i = 0;
    while (i < body.size()) {
        const char32_t u = unitAt(i);
        if (u != U'\n' && u != U'\r') {
            i += unitBytes;
            continue;
        }
        size_t end = i + unitBytes;
        // CR LF counts as one ending; otherwise each such line would be followed by an extra empty
        // one.
        if (u == U'\r' && end < body.size() && unitAt(end) == U'\n')
            end += unitBytes;
        Line line;
        line.raw = std::string(body.substr(start, i - start));
        line.ending = std::string(body.substr(i, end - i));
        lines.push_back(std::move(line));
        start = i = end;
    }
    // Only text after the last line end makes a further line, so a file ending in a line end gets
    // no empty line. This last line is the one that can have an empty ending, which Set must fill
    // in before adding anything after it.
    if (start < body.size()) {
        Line last;
        last.raw = std::string(body.substr(start));
        lines.push_back(std::move(last));
    }
    for (Line& line : lines) {
        line.text = unitBytes == 2 ? DecodeUtf16(line.raw, bigEndian) : Utf8ToWide(line.raw);
        Classify(line);
    }
}

void IniDocument::Classify(Line& line) {
    if (const auto header = HeaderName(line.text)) {
        line.isHeader = true;
        line.name = NameKey(*header);
    } else {
        line.isHeader = false;
        // Every line that is no header gets a key name, even without "=". Comments are not told
        // apart: "; a=1" is a key named "; a".
        line.name = NameKey(SplitKey(line.text).name);
    }
}

std::string IniDocument::Encode(std::wstring_view text) const {
    switch (encoding) {
    case Encoding::Utf16Le:
        return EncodeUtf16(text, false);
    case Encoding::Utf16Be:
        return EncodeUtf16(text, true);
    case Encoding::Utf8:
    case Encoding::Utf8WithBom:
        break;
    }
    return WideToUtf8(text);
}

IniDocument::Line IniDocument::MakeLine(std::wstring text) const {
    Line line;
    line.raw = Encode(text);
    line.ending = Encode(L"\r\n");
    // The text is moved only after Encode has read it, and Classify must follow because it reads
    // line.text.
    line.text = std::move(text);
    Classify(line);
    return line;
}

// Runs inside the const Find but writes the mutable index, so threads that share one document need
// a lock even for reading.
void IniDocument::BuildSectionIndex() const {
    if (sectionIndex) {
        return;
    }
    sectionIndex.emplace();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].isHeader) {
            sectionIndex->emplace(lines[i].name, i); // the first header of a name wins
        }
    }
}

// Both ways return the first header of the name, so callers get the same answer with or without
// the index. An existing index is trusted as it is, hence the need to drop it before any change.
size_t IniDocument::FindSection(std::wstring_view section) const {
    const std::wstring wanted = NameKey(section);
    if (sectionIndex) {
        const auto found = sectionIndex->find(wanted);
        return found == sectionIndex->end() ? lines.size() : found->second;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].isHeader && lines[i].name == wanted)
            return i;
    }
    return lines.size();
}

size_t IniDocument::SectionEnd(size_t headerIndex) const {
    size_t i = headerIndex + 1;
    while (i < lines.size() && !lines[i].isHeader)
        ++i;
    return i;
}

std::optional<std::wstring> IniDocument::Find(std::wstring_view section,
                                              std::wstring_view key) const {
    BuildSectionIndex();
    const size_t header = FindSection(section);
    if (header == lines.size())
        return std::nullopt;
    const size_t end = SectionEnd(header);
    const std::wstring wanted = NameKey(key);
    for (size_t i = header + 1; i < end; ++i) {
        if (lines[i].name != wanted)
            continue;
        const KeyLine keyLine = SplitKey(lines[i].text);
        // The first line of that name decides: without "=" the search ends here, even if a later
        // line of the same name has a value.
        if (!keyLine.value)
            return std::nullopt;
        return CleanValue(*keyLine.value);
    }
    return std::nullopt;
}

void IniDocument::Set(std::wstring_view section, std::wstring_view key,
                      std::wstring_view valueText) {
    DropSectionIndex();
    const size_t header = FindSection(section);
    if (header == lines.size()) {
        // Without this the new header would be glued to the text of the last line.
        if (!lines.empty() && lines.back().ending.empty())
            lines.back().ending = Encode(L"\r\n");
        lines.push_back(MakeLine(L"[" + std::wstring(Trim(section)) + L"]"));
        lines.push_back(MakeLine(std::wstring(Trim(key)) + L"=" + std::wstring(valueText)));
        return;
    }
    const size_t end = SectionEnd(header);
    const std::wstring wanted = NameKey(key);
    // Starts at the header, so a section with no filled lines gets the key right below it. With
    // the header at 4, keys at 5 and 6 and a blank line at 7, the new key goes in at 7 and the
    // blank line still closes the section.
    size_t lastFilled = header;
    for (size_t i = header + 1; i < end; ++i) {
        if (lines[i].name == wanted) {
            const KeyLine keyLine = SplitKey(lines[i].text);
            // The key keeps its spelling from the file but loses blanks around it. keyLine.name
            // points into the old line, so that line may be overwritten only after the new one is
            // built.
            Line replaced = MakeLine(std::wstring(keyLine.name) + L"=" + std::wstring(valueText));
            replaced.ending = lines[i].ending;
            lines[i] = std::move(replaced);
            return;
        }
        if (!IsBlankLine(lines[i].text))
            lastFilled = i;
    }
    if (lines[lastFilled].ending.empty())
        lines[lastFilled].ending = Encode(L"\r\n");
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastFilled + 1),
                 MakeLine(std::wstring(Trim(key)) + L"=" + std::wstring(valueText)));
}

void IniDocument::DeleteKey(std::wstring_view section, std::wstring_view key) {
    DropSectionIndex();
    const size_t header = FindSection(section);
    if (header == lines.size())
        return;
    size_t end = SectionEnd(header);
    const std::wstring wanted = NameKey(key);
    for (size_t i = header + 1; i < end;) {
        if (lines[i].name == wanted) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            // After erasing, the next line sits at i, so i stays and the section's end moves up by
            // one.
            --end;
        } else {
            ++i;
        }
    }
}

void IniDocument::DeleteSection(std::wstring_view section) {
    DropSectionIndex();
    // Each round erases at least the header it found, so the loop ends; the search starts afresh
    // because the positions have shifted.
    for (size_t header = FindSection(section); header < lines.size();
         header = FindSection(section)) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header),
                    lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
    }
}

std::string IniDocument::Serialise() const {
    std::string out = bom;
    for (const Line& line : lines) {
        out += line.raw;
        out += line.ending;
    }
    return out;
}

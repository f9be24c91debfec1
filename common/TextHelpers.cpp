/*
 * Converts between wide text, UTF-8 and named character sets. UTF-8 is decoded and encoded by
 * hand, one character at a time; other sets go through iconv with UTF-8 as the middle form, so
 * both directions pass through the same two routines. The locale functions only supply the set's
 * name. Bad input is replaced rather than reported; a false result means that iconv could not open
 * the conversion.
 */
#include "common/TextHelpers.h"

#include <cerrno>
#include <clocale>
#include <iconv.h>
#include <langinfo.h>
#include <memory>
#include <vector>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsScalarValue(char32_t c) {
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

// Decodes one UTF-8 sequence at text[pos]; advances pos past the maximal valid part, so an
// invalid sequence yields one replacement character (the Unicode "maximal subpart" rule).
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // The caller must pass a pos inside the text. The lead byte is consumed in any case, so a
    // decoding loop always moves forward.
    const unsigned char lead = byte(pos++);
    if (lead < 0x80)
        return lead;
    int count = 0;
    char32_t c = 0;
    // Limits for the first following byte only. They are narrowed after E0 and F0 to refuse
    // overlong forms, after ED to refuse surrogates, and after F4 to stop at U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2;
        c = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3;
        c = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Stray continuation bytes and the leads C0, C1 and F5 to FF end up here, giving one
        // replacement per byte.
        return kReplacement;
    }
    for (int i = 0; i < count; ++i) {
        if (pos >= text.size())
            return kReplacement;
        const unsigned char next = byte(pos);
        // pos stays on the byte that does not fit, so it is decoded next as a new lead: E2 82 41
        // gives one U+FFFD and then "A".
        if (next < low || next > high)
            return kReplacement;
        low = 0x80;
        high = 0xBF;
        // Each following byte adds six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC, the euro
        // sign.
        c = (c << 6) | (next & 0x3F);
        ++pos;
    }
    return c;
}

void AppendUtf8(char32_t c, std::string& out) {
    if (!IsScalarValue(c))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // The lead byte carries the top bits and each later byte six more: U+00E9 gives C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

IconvHandle OpenIconv(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // iconv_open reports failure as -1, not null. Turning it into an empty handle lets callers
    // test it plainly and keeps iconv_close away from it.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    return IconvHandle(cd);
}

// Converts one whole chunk and appends it; false (errno set) when iconv refuses it.
bool ConvertOne(iconv_t cd, const char* in, size_t inBytes, std::string& out) {
    char buffer[16];
    char* inPtr = const_cast<char*>(in);
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    if (iconv(cd, &inPtr, &inBytes, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return false;
    // Appended only after the whole chunk went through, so a refused character leaves nothing
    // behind and the caller can add its substitute.
    out.append(buffer, sizeof buffer - outLeft);
    return true;
}

} // namespace

bool Utf8ToWide(std::string_view utf8, std::wstring& wide) {
    wide = Utf8ToWide(utf8);
    return true;
}

std::wstring Utf8ToWide(std::string_view utf8) {
    std::wstring wide;
    wide.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size())
        wide += static_cast<wchar_t>(DecodeUtf8(utf8, pos));
    return wide;
}

std::string WideToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t c : wide)
        AppendUtf8(static_cast<char32_t>(c), out);
    return out;
}

std::string LocaleCodeset() {
    const char* codeset = nl_langinfo(CODESET);
    // The result is copied into a string because later locale calls may overwrite the storage of
    // nl_langinfo. The fallback is the name glibc gives to plain ASCII.
    return codeset && *codeset ? codeset : "ANSI_X3.4-1968";
}

bool CodesetToWide(std::string_view text, const char* codeset, std::wstring& wide) {
    IconvHandle cd = OpenIconv("UTF-8", codeset);
    if (!cd)
        return false;
    // Each input byte is offered alone first, then with the following bytes, so a byte that
    // starts no valid character is replaced and the rest still converts.
    std::string utf8;
    utf8.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        char buffer[64];
        char* inPtr = const_cast<char*>(text.data() + pos);
        size_t inLeft = text.size() - pos;
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        // iconv may have converted a good part before it stopped, so its output is kept in every
        // case, and pos moves to the first byte it did not take.
        utf8.append(buffer, sizeof buffer - outLeft);
        pos = text.size() - inLeft;
        if (rc == static_cast<size_t>(-1)) {
            // The 64-byte buffer was full, which is no error in the text; the next round goes on
            // from pos with the conversion state kept.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a sequence cut off by the end): replace one byte, go on.
            AppendUtf8(kReplacement, utf8);
            ++pos;
            // Puts the converter back into its initial state, so that a broken sequence does not
            // affect the bytes after it.
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    wide = Utf8ToWide(utf8);
    return true;
}

bool WideToCodeset(std::wstring_view wide, const char* codeset, std::string& text) {
    IconvHandle cd = OpenIconv(codeset, "UTF-8");
    if (!cd)
        return false;
    // The substitute has to be in the target set as well: in UTF-16LE "?" is the two bytes 3F 00.
    // If the set refuses even that, the ASCII byte is used.
    std::string defaultChar;
    if (!ConvertOne(cd.get(), "?", 1, defaultChar) || defaultChar.empty())
        defaultChar.assign(1, '?');
    std::string out;
    out.reserve(wide.size());
    std::string utf8;
    for (wchar_t c : wide) {
        utf8.clear();
        // Checked before AppendUtf8, which would turn such a value into U+FFFD; in a target set
        // that has U+FFFD, that would come out instead of "?".
        if (!IsScalarValue(static_cast<char32_t>(c))) {
            out += defaultChar;
            continue;
        }
        AppendUtf8(static_cast<char32_t>(c), utf8);
        if (!ConvertOne(cd.get(), utf8.data(), utf8.size(), out)) {
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
            out += defaultChar;
        }
    }
    // Stateful sets (ISO-2022) need their closing shift sequence.
    char buffer[16];
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    if (iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1))
        out.append(buffer, sizeof buffer - outLeft);
    text = std::move(out);
    return true;
}

bool AnsiToWide(std::string_view ansi, std::wstring& wide) {
    // The temporary string lives until the call returns, so the pointer stays valid throughout.
    return CodesetToWide(ansi, LocaleCodeset().c_str(), wide);
}

bool WideToOem(std::wstring_view wide, std::string& oem) {
    return WideToCodeset(wide, LocaleCodeset().c_str(), oem);
}

std::string Utf8ToOem(std::string_view utf8) {
    std::string oem;
    if (!WideToOem(Utf8ToWide(utf8), oem))
        return {};
    return oem;
}

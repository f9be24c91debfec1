/*
 * Formats wide text by trying ever larger buffers, since vswprintf reports a failure but not the
 * size it needs.
 */
#include "common/WideFormat.h"

#include <cerrno>
#include <cwchar>

namespace {
constexpr size_t kFirstSize = 260;
constexpr size_t kMaxSize = size_t{1} << 24; // 16 Mi characters
} // namespace

bool FormatWide(std::wstring& out, const wchar_t* format, va_list args) {
    out.clear();
    if (format == nullptr)
        return false;
    for (size_t size = kFirstSize; size <= kMaxSize; size *= 2) {
        out.resize(size);
        va_list copy;
        // Each attempt consumes its argument list, so every round needs a fresh copy.
        va_copy(copy, args);
        // Cleared so that an old EILSEQ cannot end the growth early.
        errno = 0;
        const int length = std::vswprintf(out.data(), size, format, copy);
        va_end(copy);
        if (length >= 0 && static_cast<size_t>(length) < size) {
            out.resize(static_cast<size_t>(length));
            return true;
        }
        if (errno == EILSEQ)
            break; // a character the locale cannot convert: no size helps
    }
    out.clear();
    return false;
}

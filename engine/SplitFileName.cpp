/*
 * Puts a split recording's counter into its path, ahead of the extension.
 */
#include "engine/SplitFileName.h"

std::wstring SplitFileName(const std::wstring& requestedPath, int counter) {
    const size_t slash = requestedPath.find_last_of(L'/');
    const size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    const size_t dot = requestedPath.rfind(L'.');
    const std::wstring number = L"_" + std::to_wstring(counter);
    // A dot before the name belongs to a directory: "a.b/rec" and 2 give "a.b/rec_2".
    if (dot == std::wstring::npos || dot < nameStart) {
        return requestedPath + number;
    }
    return requestedPath.substr(0, dot) + number + requestedPath.substr(dot);
}

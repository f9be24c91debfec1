/*
 * Builds each track's name by cutting the mix path at the extension's dot and setting the side's
 * word there.
 */
#include "engine/TrackFileName.h"

namespace {
const wchar_t* SideWord(TrackSide side) {
    return side == TrackSide::Microphone ? L"mic" : L"system";
}
} // namespace

std::wstring TrackFileName(const std::wstring& mixPath, TrackSide side) {
    const size_t slash = mixPath.find_last_of(L'/');
    const size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    const size_t dot = mixPath.rfind(L'.');
    const std::wstring word = std::wstring(L".") + SideWord(side);
    // A dot before the last slash belongs to a folder: "a.b/mix" has its dot at 1 and its name at
    // 4, so the result is "a.b/mix.mic".
    if (dot == std::wstring::npos || dot < nameStart) {
        return mixPath + word;
    }
    return mixPath.substr(0, dot) + word + mixPath.substr(dot);
}

std::array<std::wstring, 2> TrackFileNames(const std::wstring& mixPath) {
    return {TrackFileName(mixPath, TrackSide::Microphone),
            TrackFileName(mixPath, TrackSide::System)};
}

const wchar_t* TrackTitleSuffix(TrackSide side) {
    return side == TrackSide::Microphone ? L" (mic)" : L" (system)";
}

#pragma once
// Names of the track files a recording of both sources keeps beside its mix: one file per
// side, named after the mix with the side's word before the extension.
#include <array>
#include <string>

enum class TrackSide { Microphone, System };

// "dir/2026-12-17_101500.mp3" gives "dir/2026-12-17_101500.mic.mp3" (Microphone) and
// "dir/2026-12-17_101500.system.mp3" (System). The extension is the text after the last "."
// of the file name; a name without one gets the word at its end.
std::wstring TrackFileName(const std::wstring& mixPath, TrackSide side);
// Both track names of the mix, microphone first.
std::array<std::wstring, 2> TrackFileNames(const std::wstring& mixPath);
// The word a track's title gets appended (" (mic)", " (system)").
const wchar_t* TrackTitleSuffix(TrackSide side);

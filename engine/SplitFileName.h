#pragma once
// Names of the files of a split recording.
#include <string>

// The requested path with "_<counter>" before its extension: "dir/2024-05-01_093000.mp3"
// and 1 give "dir/2024-05-01_093000_1.mp3". The extension is the text after the last "." of
// the file name; a name without one gets the number at its end.
std::wstring SplitFileName(const std::wstring& requestedPath, int counter);

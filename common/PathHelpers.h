#pragma once

#include <filesystem>
#include <string>

// Path helpers. Wide paths become file-system names as UTF-8 bytes (what Qt 6 uses on this
// platform too), so a path handed over as std::wstring names the same file for every part of
// the program.

// The full path of the running program file (/proc/self/exe). False, leaving the output
// untouched, when it cannot be read. The whole path is returned, however long.
bool GetModulePath(std::wstring& path);

// Creates every missing folder of the path. 0 on success (also when the folder exists, with or
// without trailing separators), otherwise the errno of the failed step.
int MakeDirectories(const std::wstring& path);

// Turns every "/" into the platform's preferred folder separator. On Windows that is the
// backslash; here the slash is the separator and a backslash is an ordinary character of a
// name, so the text stays as it is.
void ToNativeSeparators(std::wstring& path);

// A wide path as a file-system path (UTF-8 bytes), and back.
std::filesystem::path ToFsPath(const std::wstring& path);
std::wstring FromFsPath(const std::filesystem::path& path);

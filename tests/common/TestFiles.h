#pragma once
// Byte-level helpers for the common library's tests.
#include <filesystem>
#include <string>
#include <string_view>

namespace commontest {

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
// UTF-16LE bytes of the text, as the Windows program writes them (no byte-order mark).
std::string Le(std::u16string_view text);
// Names of the entries of a folder, sorted.
std::string ListFolder(const std::filesystem::path& folder);

} // namespace commontest

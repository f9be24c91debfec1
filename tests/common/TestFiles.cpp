/*
 * Reads and writes whole files as raw bytes, so tests can compare exact contents, and turns text
 * or a folder into strings that are easy to compare.
 */
#include "TestFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace commontest {

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Low byte first: U+4E2D becomes 2D 4E.
std::string Le(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Sorted because directory iteration has no fixed order; files a and b give "a;b;".
std::string ListFolder(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names)
        list += name + ";";
    return list;
}

} // namespace commontest

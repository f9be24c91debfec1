// Time to save a recordings history of N entries the way the history store does (one "size"
// key, then four keys per entry), key by key and as one batch.
// Usage: ini_history_save [entries] [folder]
#include "common/CFileIni.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

double SaveSeconds(const std::filesystem::path& file, int entries, bool batch) {
    std::filesystem::remove(file);
    CFileIni ini;
    ini.SetFile(file.wstring());
    const auto start = std::chrono::steady_clock::now();
    if (batch)
        ini.BeginBatch();
    ini.SetSection(L"size");
    ini.SetInt(L"size", entries);
    for (int i = 0; i < entries; ++i) {
        ini.SetSection(std::to_wstring(i));
        ini.SetString(L"name", L"/home/user/音乐/岚音语音聊天录音导出的文件/20240101-120000-" +
                                   std::to_wstring(i) + L".mp3");
        ini.SetString(L"time", L"00:12:34");
        ini.SetString(L"size", L"12.34MB");
        ini.SetString(L"data", L"2024-01-01 12:00:00");
    }
    if (batch)
        ini.CommitBatch();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::filesystem::path folder =
        argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
    const auto file = folder / "bench-history.ini";
    std::printf("%d entries, key by key: %.3f s\n", entries, SaveSeconds(file, entries, false));
    std::printf("%d entries, one batch:  %.3f s\n", entries, SaveSeconds(file, entries, true));
    std::printf("file size: %ju bytes\n", static_cast<uintmax_t>(std::filesystem::file_size(file)));
    std::filesystem::remove(file);
    return 0;
}

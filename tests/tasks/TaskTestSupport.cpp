/*
 * Builds the inputs of the task tests and reads back their results: task records, the task file's
 * bytes, clock instants and a timed wait for start requests. ReadUtf16File and WriteUtf16File are
 * inverses for characters that fit one 16-bit unit, and Lines and TaskLines build the text
 * compared with or passed to them.
 */
#include "tests/tasks/TaskTestSupport.h"

#include "tasks/TaskText.h"

#include <chrono>
#include <fstream>
#include <iterator>

namespace tasktest {

void ManualClock::Set(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = 1; // daylight time first: a repeated local time names its first pass
    std::time_t at = std::mktime(&local);
    // When daylight time is not in force, mktime clears tm_isdst and shifts the fields: 12:00 in
    // winter becomes 11:00 where the shift is one hour. The fields are therefore filled in again
    // before the second call.
    if (local.tm_isdst == 0 || at == static_cast<std::time_t>(-1)) {
        // No daylight time in force then: read the fields as standard time.
        local = std::tm{};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        local.tm_isdst = 0;
        at = std::mktime(&local);
    }
    SetInstant(at);
}

bool CountingListener::WaitFor(int wanted, int limitMs) {
    std::unique_lock<std::mutex> guard(lock);
    // The condition is tested under the lock before sleeping, so requests that arrived earlier
    // count and the call returns at once.
    return changed.wait_for(guard, std::chrono::milliseconds(limitMs),
                            [&] { return count >= wanted; });
}

RecordTask MakeTask(const std::wstring& name, const std::wstring& date, const std::wstring& time,
                    int lengthSeconds) {
    RecordTask task;
    task.name = name;
    task.startText = tasktext::StartText(date, time);
    task.source = RecordSource::Both;
    task.state = TaskState::TaskPending;
    task.lengthSeconds = lengthSeconds;
    task.bitrateIndex = 1;
    task.sampleRate = 44100;
    task.channels = 2;
    task.trigger = date == tasktext::kDaily ? TriggerMode::TriggerDaily : TriggerMode::TriggerOnce;
    // Derived from the text just stored, so the two agree.
    task.startSecond = tasktext::SecondOfDay(task.startText);
    task.format = L"mp3";
    return task;
}

std::wstring ReadUtf16File(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return L"<no file>";
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The casts matter where char is signed: a plain 0xFF byte would compare as -1.
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xFE) {
        return L"<bad bom>";
    }
    std::wstring text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        // Low byte first: CF 6B becomes 0x6BCF, which is 每. An odd byte at the end is ignored.
        const unsigned unit =
            static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        text.push_back(static_cast<wchar_t>(unit)); // the task texts are all in the BMP
    }
    return text;
}

void WriteUtf16File(const std::filesystem::path& file, const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a store loads the file.
    std::ofstream(file, std::ios::binary) << bytes;
}

std::wstring Lines(std::initializer_list<std::wstring> lines) {
    std::wstring text;
    for (const auto& line : lines) {
        text += line;
        text += L"\r\n";
    }
    return text;
}

std::wstring TaskLines(int index, const RecordTask& task) {
    const std::wstring i = std::to_wstring(index);
    // The order of the keys is part of the expectation, because tests compare the whole text.
    // Enums are written as their integer values.
    return Lines({L"名称" + i + L"=" + task.name, L"开始时间" + i + L"=" + task.startText,
                  L"启动模式" + i + L"=" + std::to_wstring(static_cast<int>(task.source)),
                  L"状态" + i + L"=" + std::to_wstring(static_cast<int>(task.state)),
                  L"触发模式" + i + L"=" + std::to_wstring(static_cast<int>(task.trigger)),
                  L"时长" + i + L"=" + std::to_wstring(task.lengthSeconds),
                  L"比特率" + i + L"=" + std::to_wstring(task.bitrateIndex),
                  L"采样率" + i + L"=" + std::to_wstring(task.sampleRate),
                  L"声道" + i + L"=" + std::to_wstring(task.channels),
                  L"格式" + i + L"=" + task.format});
}

} // namespace tasktest

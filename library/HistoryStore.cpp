#include "library/HistoryStore.h"

#include "common/BatchWrite.h"
#include "common/CFileIni.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

const wchar_t* const kSizeSection = L"size";
const wchar_t* const kSizeKey = L"size";
const wchar_t* const kNameKey = L"name";
const wchar_t* const kTimeKey = L"time";
const wchar_t* const kEntrySizeKey = L"size";
const wchar_t* const kDateKey = L"data";

// No history holds this many recordings; a larger count is damage, and reading that many
// sections would hang the start.
constexpr int kMaxEntries = 100000;

QString ReadText(const CFileIni& ini, const wchar_t* key) {
    std::wstring value;
    ini.GetString(key, value);
    return QString::fromStdWString(value);
}

bool Storable(const RecordingEntry& entry) {
    for (const QString* text :
         {&entry.path, &entry.durationText, &entry.sizeText, &entry.dateText}) {
        if (text->contains(QLatin1Char('\n')) || text->contains(QLatin1Char('\r')) ||
            text->contains(QChar(0))) {
            return false;
        }
    }
    return true;
}

} // namespace

HistoryStore::HistoryStore(QString filePath) : filePath_(std::move(filePath)) {}

std::vector<RecordingEntry> HistoryStore::Load() const {
    std::vector<RecordingEntry> entries;
    if (filePath_.isEmpty()) {
        return entries;
    }
    CFileIni ini;
    ini.SetFile(filePath_.toStdWString());
    // Inside a batch the reads use the file read once, not once per key; nothing is written,
    // so its end leaves the file alone.
    BatchWrite reads(ini);
    ini.SetSection(kSizeSection);
    int count = 0;
    ini.GetInt(kSizeKey, count);
    if (count > kMaxEntries) {
        // A damaged count: the entries the file holds are the ones from "0" up to the first
        // section without a file name.
        count = kMaxEntries;
        for (int i = 0; i < kMaxEntries; ++i) {
            ini.SetSection(std::to_wstring(i));
            std::wstring name;
            if (!ini.GetString(kNameKey, name)) {
                count = i;
                break;
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        ini.SetSection(std::to_wstring(i));
        RecordingEntry entry;
        entry.path = ReadText(ini, kNameKey);
        entry.durationText = ReadText(ini, kTimeKey);
        entry.sizeText = ReadText(ini, kEntrySizeKey);
        entry.dateText = ReadText(ini, kDateKey);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool HistoryStore::Save(const std::vector<RecordingEntry>& entries) const {
    if (filePath_.isEmpty()) {
        return false;
    }
    int count = 0;
    for (const RecordingEntry& entry : entries) {
        count += Storable(entry) ? 1 : 0;
    }
    CFileIni ini;
    ini.SetFile(filePath_.toStdWString());
    ini.SetSection(kSizeSection);
    int oldCount = 0;
    ini.GetInt(kSizeKey, oldCount);
    oldCount = std::min(oldCount, kMaxEntries); // a damaged count removes no more than that

    BatchWrite write(ini);
    ini.SetInt(kSizeKey, count);
    int index = 0;
    for (const RecordingEntry& entry : entries) {
        if (!Storable(entry)) {
            continue;
        }
        ini.SetSection(std::to_wstring(index++));
        // Every key is written, an empty text as an empty value (which reads as missing), so
        // nothing of an older entry at this place stays behind.
        ini.SetString(kNameKey, entry.path.toStdWString());
        ini.SetString(kTimeKey, entry.durationText.toStdWString());
        ini.SetString(kEntrySizeKey, entry.sizeText.toStdWString());
        ini.SetString(kDateKey, entry.dateText.toStdWString());
    }
    // Sections of a longer earlier list are never read again; they go.
    for (int stale = count; stale < oldCount; ++stale) {
        ini.SetSection(std::to_wstring(stale));
        ini.DeleteSection();
    }
    return write.Commit();
}

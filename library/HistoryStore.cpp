#include "library/HistoryStore.h"

#include "common/AtomicFile.h"
#include "common/CFileIni.h"
#include "common/IniDocument.h"
#include "common/PathHelpers.h"

#include <string>
#include <utility>

namespace {

const wchar_t* const kSizeSection = L"size";
const wchar_t* const kSizeKey = L"size";
const wchar_t* const kNameKey = L"name";
const wchar_t* const kTimeKey = L"time";
const wchar_t* const kEntrySizeKey = L"size";
const wchar_t* const kDateKey = L"data";

QString ReadText(const IniDocument& document, const std::wstring& section, const wchar_t* key) {
    const std::optional<std::wstring> value = document.Find(section, key);
    return value ? QString::fromStdWString(*value) : QString();
}

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\v') ||
           c == QLatin1Char('\f');
}

// The text after "=": a value that reading would trim or unquote is written in double quotes,
// as the INI writer of the common library does.
std::wstring ValueText(const QString& value) {
    if (value.isEmpty()) {
        return {};
    }
    const QChar first = value.front();
    const QChar last = value.back();
    const bool quoted = value.size() >= 2 && first == last &&
                        (first == QLatin1Char('"') || first == QLatin1Char('\''));
    if (IsBlank(first) || IsBlank(last) || quoted) {
        return (QLatin1Char('"') + value + QLatin1Char('"')).toStdWString();
    }
    return value.toStdWString();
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
    const std::wstring path = filePath_.toStdWString();
    // The count through the INI reader: it creates a missing file and applies the integer rule.
    CFileIni ini;
    ini.SetFile(path);
    ini.SetSection(kSizeSection);
    int count = 0;
    ini.GetInt(kSizeKey, count);
    if (count <= 0) {
        return entries;
    }
    std::string bytes;
    if (ReadWholeFile(ToFsPath(path), bytes) != ReadResult::Ok) {
        return entries;
    }
    const IniDocument document(bytes);
    for (int i = 0; i < count; ++i) {
        const std::wstring section = std::to_wstring(i);
        RecordingEntry entry;
        entry.path = ReadText(document, section, kNameKey);
        entry.durationText = ReadText(document, section, kTimeKey);
        entry.sizeText = ReadText(document, section, kEntrySizeKey);
        entry.dateText = ReadText(document, section, kDateKey);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool HistoryStore::Save(const std::vector<RecordingEntry>& entries) const {
    if (filePath_.isEmpty()) {
        return false;
    }
    IniDocument document;
    int count = 0;
    for (const RecordingEntry& entry : entries) {
        count += Storable(entry) ? 1 : 0;
    }
    document.Set(kSizeSection, kSizeKey, std::to_wstring(count));
    int index = 0;
    for (const RecordingEntry& entry : entries) {
        if (!Storable(entry)) {
            continue;
        }
        const std::wstring section = std::to_wstring(index++);
        // An empty text is not written: a missing key reads as empty.
        const std::pair<const wchar_t*, const QString*> keys[] = {{kNameKey, &entry.path},
                                                                  {kTimeKey, &entry.durationText},
                                                                  {kEntrySizeKey, &entry.sizeText},
                                                                  {kDateKey, &entry.dateText}};
        for (const auto& [key, text] : keys) {
            if (!text->isEmpty()) {
                document.Set(section, key, ValueText(*text));
            }
        }
    }
    return WriteFileAtomically(ToFsPath(filePath_.toStdWString()), document.Serialise());
}

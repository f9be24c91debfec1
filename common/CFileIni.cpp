#include "common/CFileIni.h"

#include "common/AtomicFile.h"
#include "common/IniDocument.h"
#include "common/PathHelpers.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

constexpr wchar_t kTimeThrKey[] = L"TimeThr";
// The program's INI files hold a few kilobytes; a larger file is taken as damaged: it reads as
// empty and is never rewritten, so nothing in it is lost and reading it costs no memory.
constexpr size_t kMaxIniBytes = 16u << 20;

// One lock per file for the whole process, so two objects bound to the same file (the task
// store has two) never interleave their read-change-write steps.
std::mutex& FileLock(const std::filesystem::path& path) {
    // Never destroyed: a thread may still write a file while static objects go away at exit.
    static std::mutex& registryLock = *new std::mutex;
    static auto& locks = *new std::map<std::filesystem::path, std::unique_ptr<std::mutex>>;
    std::error_code error;
    std::filesystem::path key = std::filesystem::absolute(path, error);
    key = (error ? path : key).lexically_normal();
    const std::lock_guard<std::mutex> guard(registryLock);
    std::unique_ptr<std::mutex>& lock = locks[key];
    if (!lock)
        lock = std::make_unique<std::mutex>();
    return *lock;
}

bool HasLineBreakOrNul(const std::wstring& text) {
    return text.find_first_of(std::wstring_view(L"\r\n\0", 3)) != std::wstring::npos;
}

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f' || c == L'\r' || c == L'\n';
}

bool IsUsableName(const std::wstring& name) {
    const size_t first = name.find_first_not_of(L" \t\v\f");
    return first != std::wstring::npos && !HasLineBreakOrNul(name);
}

bool IsUsableKey(const std::wstring& key) {
    if (!IsUsableName(key) || key.find(L'=') != std::wstring::npos)
        return false;
    return key[key.find_first_not_of(L" \t\v\f")] != L'[';
}

// The text stored after "=": values that trimming or unquoting would change are quoted.
std::wstring ValueText(const std::wstring& value) {
    if (value.empty())
        return value;
    const wchar_t first = value.front(), last = value.back();
    const bool quoted = value.size() >= 2 && first == last && (first == L'"' || first == L'\'');
    if (IsBlank(first) || IsBlank(last) || quoted)
        return L"\"" + value + L"\"";
    return value;
}

// Reads the file, applies the edit and writes the result atomically when anything changed.
bool ModifyFile(const std::wstring& path, bool createIfMissing,
                const std::function<void(IniDocument&)>& edit) {
    if (path.empty())
        return false;
    const std::filesystem::path fsPath = ToFsPath(path);
    const std::lock_guard<std::mutex> guard(FileLock(fsPath));
    std::string bytes;
    switch (ReadWholeFile(fsPath, bytes, kMaxIniBytes)) {
    case ReadResult::Failed:
        return false;
    case ReadResult::Missing:
        if (!createIfMissing)
            return true;
        break;
    case ReadResult::Ok:
        break;
    }
    IniDocument document(bytes);
    const std::string before = document.Serialise();
    edit(document);
    std::string after = document.Serialise();
    if (after == before)
        return true;
    return WriteFileAtomically(fsPath, after);
}

// Leading decimal integer: blanks skipped, optional sign, digits up to the first other
// character; clamped to the int range.
int ParseInt(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    long long number = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        number = number * 10 + (text[i] - L'0');
        if (number > static_cast<long long>(INT_MAX) + 1)
            number = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        number = -number;
    if (number > INT_MAX)
        return INT_MAX;
    return static_cast<int>(number);
}

// Leading real number in the C locale's notation ([sign] digits [. digits] [e [sign] digits]);
// no number, or one out of range, gives 0.
double ParseReal(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    std::string number;
    const auto isDigit = [&](size_t at) {
        return at < text.size() && text[at] >= L'0' && text[at] <= L'9';
    };
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        if (text[i] == L'-')
            number += '-';
        ++i;
    }
    bool digits = false;
    for (; isDigit(i); ++i, digits = true)
        number += static_cast<char>(text[i]);
    if (i < text.size() && text[i] == L'.') {
        number += '.';
        for (++i; isDigit(i); ++i, digits = true)
            number += static_cast<char>(text[i]);
    }
    if (!digits)
        return 0.0;
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == L'+' || text[j] == L'-'))
            exponent += static_cast<char>(text[j++]);
        if (isDigit(j)) {
            for (; isDigit(j); ++j)
                exponent += static_cast<char>(text[j]);
            number += exponent;
        }
    }
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

} // namespace

// The writes collected between BeginBatch and CommitBatch.
struct CFileIni::Batch {
    IniDocument document;
    std::vector<Edit> edits;
    bool creates = false;
};

CFileIni::CFileIni() = default;
CFileIni::~CFileIni() {
    CommitBatch();
}

bool CFileIni::Apply(IfMissing ifMissing, Edit edit) {
    if (!batch)
        return ModifyFile(filePath, ifMissing == IfMissing::Create, edit);
    edit(batch->document);
    batch->creates = batch->creates || ifMissing == IfMissing::Create;
    batch->edits.push_back(std::move(edit));
    return true;
}

void CFileIni::BeginBatch() {
    if (batch)
        return;
    batch = std::make_unique<Batch>();
    std::string bytes;
    if (ReadWholeFile(ToFsPath(filePath), bytes, kMaxIniBytes) == ReadResult::Ok)
        batch->document = IniDocument(bytes);
}

bool CFileIni::CommitBatch() {
    if (!batch)
        return true;
    const std::unique_ptr<Batch> done = std::move(batch);
    if (done->edits.empty())
        return true;
    return ModifyFile(filePath, done->creates, [&](IniDocument& document) {
        for (const Edit& edit : done->edits)
            edit(document);
    });
}

void CFileIni::SetFile(const std::wstring& path) {
    CommitBatch(); // collected writes belong to the file bound so far
    filePath = path;
    if (path.empty())
        return;
    // O_EXCL: a file that exists, or appears meanwhile, is never touched.
    const int fd = ::open(ToFsPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    const char bom[] = {'\xFF', '\xFE'};
    [[maybe_unused]] const ssize_t written = ::write(fd, bom, sizeof bom);
    ::close(fd);
}

void CFileIni::SetSection(const std::wstring& section) {
    sectionName = section;
}

bool CFileIni::GetString(const std::wstring& key, std::wstring& value) const {
    value.clear();
    if (filePath.empty() || !IsUsableName(sectionName) || !IsUsableKey(key))
        return false;
    std::optional<std::wstring> found;
    if (batch) {
        found = batch->document.Find(sectionName, key);
    } else {
        std::string bytes;
        if (ReadWholeFile(ToFsPath(filePath), bytes, kMaxIniBytes) != ReadResult::Ok)
            return false;
        found = IniDocument(bytes).Find(sectionName, key);
    }
    if (!found || found->empty())
        return false;
    value = std::move(*found);
    return true;
}

bool CFileIni::GetInt(const std::wstring& key, int& value) const {
    std::wstring text;
    if (!GetString(key, text))
        return false;
    value = ParseInt(text);
    return true;
}

bool CFileIni::GetBool(const std::wstring& key, bool& value) const {
    std::wstring text;
    if (!GetString(key, text))
        return false;
    value = ParseInt(text) > 0;
    return true;
}

bool CFileIni::GetTimeThr(double& value) const {
    std::wstring text;
    if (!GetString(kTimeThrKey, text))
        return false;
    value = ParseReal(text);
    return true;
}

bool CFileIni::SetString(const std::wstring& key, const std::wstring& value) {
    if (!IsUsableName(sectionName) || !IsUsableKey(key) || HasLineBreakOrNul(value))
        return false;
    return Apply(IfMissing::Create,
                 [section = sectionName, key, text = ValueText(value)](IniDocument& document) {
                     document.Set(section, key, text);
                 });
}

bool CFileIni::SetInt(const std::wstring& key, int value) {
    return SetString(key, std::to_wstring(value));
}

bool CFileIni::SetBool(const std::wstring& key, bool value) {
    return SetString(key, value ? L"1" : L"0");
}

bool CFileIni::SetTimeThr(double value) {
    // "%f" in the C locale, whatever the process's locale says about the decimal point.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return false;
    return SetString(kTimeThrKey, std::wstring(buffer, result.ptr));
}

bool CFileIni::DeleteKey(const std::wstring& key) {
    if (!IsUsableName(sectionName) || !IsUsableKey(key))
        return false;
    return Apply(IfMissing::Skip, [section = sectionName, key](IniDocument& document) {
        document.DeleteKey(section, key);
    });
}

bool CFileIni::DeleteSection() {
    if (!IsUsableName(sectionName))
        return false;
    return Apply(IfMissing::Skip, [section = sectionName](IniDocument& document) {
        document.DeleteSection(section);
    });
}

#include "app/HotKeyStore.h"

#include "app/HotKeyRegistrar.h"
#include "common/BatchWrite.h"
#include "common/CFileIni.h"
#include "windows/VirtualKey.h"

#include <QCoreApplication>
#include <algorithm>
#include <string>

namespace HotKeyStore {
namespace {

constexpr int kMaxStoredEntries = 64;
const std::wstring kMarkModifiersKey = L"markhotkeymod";
const std::wstring kMarkKeyKey = L"markhotkeyvk";

std::wstring EntryKey(const wchar_t* prefix, size_t index) {
    return prefix + std::to_wstring(index);
}

} // namespace

std::vector<HotkeyEntry> Defaults() {
    return {
        HotkeyEntry{kStartStopId, VirtualKey::F1, HotkeyModifier::Control},
        HotkeyEntry{kPauseResumeId, VirtualKey::F2, HotkeyModifier::Control},
        HotkeyEntry{kShowFlowId, VirtualKey::F3, HotkeyModifier::Control},
        HotkeyEntry{kMarkId, VirtualKey::F4, HotkeyModifier::Control},
    };
}

QString Label(int32_t id) {
    switch (id) {
    case kStartStopId:
        return QCoreApplication::translate("HotKeyStore", "开始/停止录制热键 ");
    case kPauseResumeId:
        return QCoreApplication::translate("HotKeyStore", "暂停/恢复录制热键 ");
    case kShowFlowId:
        return QCoreApplication::translate("HotKeyStore", "显示/隐藏录制热键 ");
    case kMarkId:
        return QCoreApplication::translate("HotKeyStore", "添加标记热键 ");
    default:
        return {};
    }
}

std::vector<HotkeyEntry> Complete(const std::vector<HotkeyEntry>& stored) {
    std::vector<HotkeyEntry> table = Defaults();
    for (HotkeyEntry& slot : table) {
        const auto found = std::find_if(stored.begin(), stored.end(),
                                        [&](const HotkeyEntry& e) { return e.id == slot.id; });
        if (found != stored.end()) {
            slot = *found;
        }
    }
    return table;
}

std::vector<HotkeyEntry> Load(const CFileIni& ini) {
    int size = 0;
    ini.GetInt(L"size", size);
    // The program writes three entries; a damaged count must not make start-up read the file
    // millions of times, and entries past the first few could never be used anyway.
    size = std::min(size, kMaxStoredEntries);
    std::vector<HotkeyEntry> stored;
    for (int i = 0; i < size; ++i) {
        const size_t index = static_cast<size_t>(i);
        // One variable for the three reads, as the stored form has always been read.
        int value = 0;
        bool found = ini.GetInt(EntryKey(L"hotkey1mod", index), value);
        const auto modifiers = static_cast<uint16_t>(value & 0xFFFF);
        found = ini.GetInt(EntryKey(L"hotkey1vk", index), value) || found;
        const auto virtualKey = static_cast<uint16_t>(value & 0xFFFF);
        found = ini.GetInt(EntryKey(L"hotkey1id", index), value) || found;
        // An entry with none of its keys in the file is missing, not an entry {0, 0, 0} that
        // would take id 0's place with no key at all.
        // The mark's hotkey is never stored in this table.
        if (found && value != kMarkId) {
            stored.push_back(HotkeyEntry{value, virtualKey, modifiers});
        }
    }
    int markModifiers = 0;
    int markKey = 0;
    const bool markModifiersFound = ini.GetInt(kMarkModifiersKey, markModifiers);
    if (ini.GetInt(kMarkKeyKey, markKey) || markModifiersFound) {
        stored.push_back(HotkeyEntry{kMarkId, static_cast<uint16_t>(markKey & 0xFFFF),
                                     static_cast<uint16_t>(markModifiers & 0xFFFF)});
    }
    return Complete(stored);
}

std::vector<int32_t> RegisterAll(const std::vector<HotkeyEntry>& table,
                                 HotKeyRegistrar& registrar) {
    std::vector<int32_t> failed;
    for (const HotkeyEntry& entry : table) {
        if (!registrar.Register(entry.id, entry.modifiers, entry.virtualKey)) {
            failed.push_back(entry.id);
        }
    }
    return failed;
}

QString StoreAndRegister(const std::vector<HotkeyEntry>& table, HotKeyRegistrar& registrar,
                         CFileIni& ini) {
    BatchWrite write(ini); // the table reaches the file in one write
    const auto stored = std::count_if(table.begin(), table.end(),
                                      [](const HotkeyEntry& entry) { return entry.id != kMarkId; });
    ini.SetInt(L"size", static_cast<int>(stored));
    QString failures;
    for (size_t i = 0; i < table.size(); ++i) {
        const HotkeyEntry& entry = table[i];
        registrar.Unregister(static_cast<int32_t>(i));
        if (!registrar.Register(entry.id, entry.modifiers, entry.virtualKey)) {
            failures += Label(entry.id);
        } else if (entry.id == kMarkId) {
            ini.SetInt(kMarkModifiersKey, entry.modifiers);
            ini.SetInt(kMarkKeyKey, entry.virtualKey);
        } else {
            ini.SetInt(EntryKey(L"hotkey1mod", i), entry.modifiers);
            ini.SetInt(EntryKey(L"hotkey1vk", i), entry.virtualKey);
            ini.SetInt(EntryKey(L"hotkey1id", i), entry.id);
        }
    }
    return failures;
}

} // namespace HotKeyStore

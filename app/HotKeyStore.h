#pragma once
// The program's table of four global hotkeys: its defaults and failure labels, how it is read
// from and written to the settings file, and its registration with the platform. The first
// three are stored as they always were ("size" 3 and the "hotkey1..." entries); the mark's
// hotkey, added later, has keys of its own ("markhotkeymod", "markhotkeyvk") in the same
// section, so that the stored table keeps its form.
#include "windows/HotkeyEntry.h"

#include <QString>
#include <vector>

class CFileIni;
class HotKeyRegistrar;

namespace HotKeyStore {

// Hotkey ids and their actions.
constexpr int32_t kStartStopId = 0;
constexpr int32_t kPauseResumeId = 1;
constexpr int32_t kShowFlowId = 2;
constexpr int32_t kMarkId = 3;

// Ctrl+F1, Ctrl+F2, Ctrl+F3, Ctrl+F4 for ids 0, 1, 2, 3.
std::vector<HotkeyEntry> Defaults();

// The name of an id's action in the failure report, each ending with one blank; empty for an
// unknown id.
QString Label(int32_t id);

// The table the settings dialog needs: ids 0, 1, 2 and 3 in this order. The first stored entry
// of each id is kept; a missing id gets its default; entries with other ids are dropped.
std::vector<HotkeyEntry> Complete(const std::vector<HotkeyEntry>& stored);

// Reads "size" and the "hotkey1mod%d", "hotkey1vk%d", "hotkey1id%d" entries from the bound
// section. A key missing from an entry repeats the value read before it in that entry (0 for
// the first), then the mark's hotkey from "markhotkeymod" and "markhotkeyvk" (its default when
// neither is there). The result is completed as above.
std::vector<HotkeyEntry> Load(const CFileIni& ini);

// Registers every entry in table order (start-up); returns the ids of the entries that could
// not be registered, in table order.
std::vector<int32_t> RegisterAll(const std::vector<HotkeyEntry>& table, HotKeyRegistrar& registrar);

// After the settings dialog was confirmed: writes "size" (the entries but the mark's), then
// re-registers each entry and writes the entries that registered, the mark's under its own keys.
// Returns the labels of the entries that failed, one after the other; empty when all registered. An
// entry that failed keeps its earlier stored form.
QString StoreAndRegister(const std::vector<HotkeyEntry>& table, HotKeyRegistrar& registrar,
                         CFileIni& ini);

} // namespace HotKeyStore

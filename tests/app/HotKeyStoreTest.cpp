// The hotkey table's stored form in "config.ini": reading with completion to four entries (the
// mark's under keys of its own), and
// storing after the settings dialog with the failure labels of combinations that are taken.
#include "app/HotKeyStore.h"
#include "app/HotKeyRegistrar.h"
#include "common/CFileIni.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

// Lets EXPECT_EQ compare whole tables. It stands outside the unnamed namespace because
// std::vector's comparison finds it only through the namespace of HotkeyEntry.
bool operator==(const HotkeyEntry& a, const HotkeyEntry& b) {
    return a.id == b.id && a.virtualKey == b.virtualKey && a.modifiers == b.modifiers;
}

// Found by GoogleTest in the same way; a failed comparison then prints id, key and modifiers in
// decimal instead of raw bytes.
void PrintTo(const HotkeyEntry& e, std::ostream* os) {
    *os << "{" << e.id << ", " << e.virtualKey << ", " << e.modifiers << "}";
}

namespace {

using Entries = std::vector<HotkeyEntry>;
constexpr uint16_t kCtrl = HotkeyModifier::Control;

// Each test works on a config.ini in its own temporary folder. The tested code and the helpers
// share one CFileIni, declared after the folder so that it goes first.
class HotKeyStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ini.SetFile((dir / "config.ini").wstring());
        ini.SetSection(L"Settings");
    }
    // Writes only the given keys; the others stay absent, which several load cases depend on.
    void Write(const std::map<std::wstring, int>& values) {
        for (const auto& [key, value] : values) {
            ini.SetInt(key, value);
        }
    }
    // Gives an empty string for a key that is not stored.
    std::wstring Read(const std::wstring& key) {
        std::wstring value;
        ini.GetString(key, value);
        return value;
    }

    testsupport::TempDir dir;
    CFileIni ini;
};

// The id inside a stored entry decides its place in the table, not its slot number. Ids 0 to 2
// that are not found are filled from the defaults, and id 3 comes only from the mark's own keys.
TEST_F(HotKeyStoreTest, LoadCompletesTheTableToIdsZeroToThree) {
    const Entries defaults = HotKeyStore::Defaults();
    struct Case {
        const char* name;
        std::map<std::wstring, int> stored;
        Entries expected;
    };
    // Entries are written here as id, key, modifiers, but are read from the file as modifiers,
    // key, id, and a missing value takes over the one read before it. With only hotkey1mod0 = 2
    // stored, key and id become 2 as well, giving {2, 2, 2}. A missing modifier has nothing before
    // it and reads 0. Values are cut to 16 bits: 0x10002 becomes 2 and 0x20070 becomes 0x70.
    const Case cases[] = {
        {"nothing stored", {}, defaults},
        {"size 0", {{L"size", 0}}, defaults},
        {"one entry, id 1",
         {{L"size", 1}, {L"hotkey1mod0", 4}, {L"hotkey1vk0", 0x41}, {L"hotkey1id0", 1}},
         {defaults[0], {1, 0x41, 4}, defaults[2], defaults[3]}},
        {"three entries out of order",
         {{L"size", 3},
          {L"hotkey1mod0", 1},
          {L"hotkey1vk0", 0x43},
          {L"hotkey1id0", 2},
          {L"hotkey1mod1", 2},
          {L"hotkey1vk1", 0x41},
          {L"hotkey1id1", 0},
          {L"hotkey1mod2", 4},
          {L"hotkey1vk2", 0x42},
          {L"hotkey1id2", 1}},
         {{0, 0x41, 2}, {1, 0x42, 4}, {2, 0x43, 1}, defaults[3]}},
        {"a missing key repeats the value before it",
         {{L"size", 1}, {L"hotkey1mod0", 2}},
         {defaults[0], defaults[1], {2, 2, 2}, defaults[3]}},
        {"missing first key reads 0",
         {{L"size", 1}, {L"hotkey1vk0", 0x51}, {L"hotkey1id0", 2}},
         {defaults[0], defaults[1], {2, 0x51, 0}, defaults[3]}},
        {"first entry of an id wins, unknown ids dropped",
         {{L"size", 3},
          {L"hotkey1mod0", 2},
          {L"hotkey1vk0", 0x41},
          {L"hotkey1id0", 0},
          {L"hotkey1mod1", 2},
          {L"hotkey1vk1", 0x42},
          {L"hotkey1id1", 0},
          {L"hotkey1mod2", 2},
          {L"hotkey1vk2", 0x43},
          {L"hotkey1id2", 9}},
         {{0, 0x41, 2}, defaults[1], defaults[2], defaults[3]}},
        {"only the low 16 bits of key and flags",
         {{L"size", 1}, {L"hotkey1mod0", 0x10002}, {L"hotkey1vk0", 0x20070}, {L"hotkey1id0", 1}},
         {defaults[0], {1, 0x70, 2}, defaults[2], defaults[3]}},
        {"an entry without any of its keys is missing",
         {{L"size", 2}, {L"hotkey1mod1", 4}, {L"hotkey1vk1", 0x41}, {L"hotkey1id1", 1}},
         {defaults[0], {1, 0x41, 4}, defaults[2], defaults[3]}},
        {"a damaged count", {{L"size", 2000000000}}, defaults},
        // The mark's hotkey has keys of its own; the table never holds it.
        {"the mark's keys",
         {{L"markhotkeymod", 4}, {L"markhotkeyvk", 0x4D}},
         {defaults[0], defaults[1], defaults[2], {3, 0x4D, 4}}},
        {"id 3 in the table is not the mark's",
         {{L"size", 1}, {L"hotkey1mod0", 4}, {L"hotkey1vk0", 0x41}, {L"hotkey1id0", 3}},
         defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keys left by the previous case would otherwise fill the gaps that this case is about.
        ini.DeleteSection();
        ini.SetSection(L"Settings");
        Write(c.stored);
        EXPECT_EQ(HotKeyStore::Load(ini), c.expected);
    }
}

// A taken combination must neither stop the entries after it nor overwrite what the file holds for
// its slot.
TEST_F(HotKeyStoreTest, StoreWritesRegisteredEntriesAndNamesTheTakenOnes) {
    // The earlier stored form of entry 1, which must survive its failed registration.
    Write({{L"size", 3}, {L"hotkey1mod1", 1}, {L"hotkey1vk1", 0x71}, {L"hotkey1id1", 1}});
    HotKeyRegistrar otherProgram;
    ASSERT_TRUE(otherProgram.Register(0, kCtrl, 'B'));

    HotKeyRegistrar registrar;
    const Entries table{{0, 'A', kCtrl}, {1, 'B', kCtrl}, {2, 'C', kCtrl}};
    // The result lists the label of each failed entry, followed by a space; it is empty when all
    // succeed.
    EXPECT_EQ(HotKeyStore::StoreAndRegister(table, registrar, ini),
              QStringLiteral("暂停/恢复录制热键 "));

    EXPECT_EQ(Read(L"size"), L"3");
    // Key codes are stored in decimal: 'A' is 65 and 'C' is 67.
    EXPECT_EQ(Read(L"hotkey1vk0"), L"65");
    EXPECT_EQ(Read(L"hotkey1mod0"), L"2");
    EXPECT_EQ(Read(L"hotkey1id0"), L"0");
    // Still the earlier 0x71 (113) with modifier 1, not the refused 'B' (66) with modifier 2.
    EXPECT_EQ(Read(L"hotkey1vk1"), L"113");
    EXPECT_EQ(Read(L"hotkey1mod1"), L"1");
    EXPECT_EQ(Read(L"hotkey1vk2"), L"67");
    EXPECT_TRUE(registrar.IsRegistered(0));
    EXPECT_FALSE(registrar.IsRegistered(1));
    EXPECT_TRUE(registrar.IsRegistered(2));
}

// Four entries go in, but the count stays 3 and no slot 3 appears, so the mark cannot be mistaken
// for a table entry.
TEST_F(HotKeyStoreTest, TheMarksHotkeyIsStoredUnderItsOwnKeys) {
    HotKeyRegistrar registrar;
    const Entries table{{0, 'A', kCtrl}, {1, 'B', kCtrl}, {2, 'C', kCtrl}, {3, 'M', kCtrl}};
    EXPECT_TRUE(HotKeyStore::StoreAndRegister(table, registrar, ini).isEmpty());
    // The stored table keeps its three entries; the mark's keys come beside it.
    EXPECT_EQ(Read(L"size"), L"3");
    EXPECT_EQ(Read(L"hotkey1vk3"), L"");
    EXPECT_EQ(Read(L"markhotkeyvk"), L"77");
    EXPECT_EQ(Read(L"markhotkeymod"), L"2");
    EXPECT_TRUE(registrar.IsRegistered(3));
    // Loading puts both parts together again, so a stored table comes back unchanged.
    EXPECT_EQ(HotKeyStore::Load(ini), table);
}

// The free entry 2 adds nothing to the text, and the first failure does not hide the second.
TEST_F(HotKeyStoreTest, SeveralFailuresAreListedInTableOrder) {
    HotKeyRegistrar otherProgram;
    ASSERT_TRUE(otherProgram.Register(0, kCtrl, 'G'));
    ASSERT_TRUE(otherProgram.Register(1, kCtrl, 'H'));
    HotKeyRegistrar registrar;
    const Entries table{{0, 'G', kCtrl}, {1, 'H', kCtrl}, {2, 'J', kCtrl}};
    EXPECT_EQ(HotKeyStore::StoreAndRegister(table, registrar, ini),
              QStringLiteral("开始/停止录制热键 暂停/恢复录制热键 "));
}

// Entries 1 and 2 ask again for combinations this registrar already holds from the defaults; that
// must not count as taken. Only entry 0 changes, from Ctrl+F1 to Ctrl+N.
TEST_F(HotKeyStoreTest, ReRegisteringReplacesTheEarlierCombination) {
    HotKeyRegistrar registrar;
    HotKeyStore::RegisterAll(HotKeyStore::Defaults(), registrar);
    const Entries table{{0, 'N', kCtrl}, {1, 0x71, kCtrl}, {2, 0x72, kCtrl}};
    EXPECT_TRUE(HotKeyStore::StoreAndRegister(table, registrar, ini).isEmpty());
    // Ctrl+F1 is free again for other programs.
    HotKeyRegistrar otherProgram;
    EXPECT_TRUE(otherProgram.Register(0, kCtrl, 0x70));
    // The refusal proves that the new combination is really held, not just recorded.
    EXPECT_FALSE(otherProgram.Register(1, kCtrl, 'N'));
}

} // namespace

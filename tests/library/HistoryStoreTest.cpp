/*
 * Checks that a list of recordings survives being loaded from and saved to a UTF-16LE file of
 * numbered sections. The helpers encode and decode that file on their own, so the tests can hold
 * the store against the bytes on disk and not just against itself. Loading is tested on
 * hand-written files; saving is tested by reading back through the store and, for the layout,
 * through the helper. The last test kills a child process in the midst of saves and loads what is
 * left.
 */
#include "library/HistoryStore.h"

#include "tests/support/TempDir.h"

#include <QFile>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes `text` as the Windows profile functions leave a file: UTF-16LE with FF FE, CR LF.
void WriteUtf16File(const std::filesystem::path& path, const QString& text) {
    QString crlf = text;
    // Expects bare LF in `text`; a CR LF already there would become CR CR LF.
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    std::ofstream out(path, std::ios::binary);
    out.put(static_cast<char>(0xFF));
    out.put(static_cast<char>(0xFE));
    // Goes by UTF-16 code units, low byte first: 录 is U+5F55 and is written as 55 5F.
    for (const char16_t c : crlf.toStdU16String()) {
        out.put(static_cast<char>(c & 0xFF));
        out.put(static_cast<char>(c >> 8));
    }
}

// Gives an empty string when the FF FE mark is missing, so a file in another encoding fails the
// text checks. CR LF is kept as it stands.
QString ReadUtf16File(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xFE) {
        return {};
    }
    std::u16string text;
    // Starts behind the two mark bytes; an odd last byte is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        // The casts to unsigned char matter where char is signed: a byte from 0x80 up would
        // otherwise extend its sign and spoil the other half of the unit.
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return QString::fromStdU16String(text);
}

QString Q(const std::filesystem::path& p) {
    return QFile::decodeName(QByteArray::fromStdString(p.string()));
}

// Entry 3 of tag "a" gets the path "/录音/a/2024-05-01_123003.mp3", the duration "00:10:03" and the
// size "3.16M". The tag keeps two histories apart even at the same index.
std::vector<RecordingEntry> SomeEntries(int count, const QString& tag) {
    std::vector<RecordingEntry> entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back(
            RecordingEntry{QStringLiteral("/录音/%1/2024-05-01_1230%2.mp3")
                               .arg(tag)
                               .arg(i, 2, 10, QLatin1Char('0')),
                           QStringLiteral("00:10:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                           QStringLiteral("%1.16M").arg(i), QStringLiteral("2024-5-1  12:40:01")});
    }
    return entries;
}

// Order counts: the lists are compared entry by entry, and unequal lengths are ruled out first so
// that the index stays within both.
bool SameEntries(const std::vector<RecordingEntry>& a, const std::vector<RecordingEntry>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].path != b[i].path || a[i].durationText != b[i].durationText ||
            a[i].sizeText != b[i].sizeText || a[i].dateText != b[i].dateText) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(HistoryStore, LoadsAFileInTheWindowsLayout) {
    testsupport::TempDir dir;
    const auto file = dir / "history.ini";
    // The key "size" has two uses: in section [size] it is the number of entries, in a numbered
    // section the size text of that entry. The date stands under "data".
    WriteUtf16File(file,
                   QStringLiteral("[size]\nsize=2\n"
                                  "[0]\nname=/music/导出/2024-05-01_123000.mp3\ntime=00:10:00\n"
                                  "size=9.16M\ndata=2024-5-1  12:40:01\n"
                                  "[1]\nname=/music/导出/2024-04-30_080000.wav\ntime=00:00:42\n"
                                  "size=7.07M\ndata=2024-4-30  08:00:44\n"));
    const auto entries = HistoryStore(Q(file)).Load();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, QStringLiteral("/music/导出/2024-05-01_123000.mp3"));
    EXPECT_EQ(entries[0].ShownName(), QStringLiteral("2024-05-01_123000.mp3"));
    EXPECT_EQ(entries[0].durationText, QStringLiteral("00:10:00"));
    EXPECT_EQ(entries[0].sizeText, QStringLiteral("9.16M"));
    // Both blanks between date and time must come through, as the text is compared unchanged.
    EXPECT_EQ(entries[0].dateText, QStringLiteral("2024-5-1  12:40:01"));
    EXPECT_EQ(entries[1].path, QStringLiteral("/music/导出/2024-04-30_080000.wav"));
    EXPECT_EQ(entries[1].dateText, QStringLiteral("2024-4-30  08:00:44"));
}

TEST(HistoryStore, SizeBoundsTheReadingAndMissingKeysAreEmpty) {
    const struct {
        const char* text;
        std::size_t count;
    } cases[] = {
        // Section "2" lacks "time"; section "3" lies beyond "size" and is never read.
        {"[size]\nsize=3\n[0]\nname=/a/0.mp3\n[1]\nname=/a/1.mp3\n[2]\nname=/a/2.mp3\nsize=1.00M\n"
         "[3]\nname=/a/3.mp3\n",
         3},
        {"[0]\nname=/a/0.mp3\n", 0},             // no "size"
        {"[size]\nsize=abc\n[0]\nname=/a\n", 0}, // not a number
        {"", 0},
        // A damaged count far beyond any history: what the file holds is loaded.
        {"[size]\nsize=2147483647\n[0]\nname=/a/0.mp3\n[1]\nname=/a/1.mp3\n[2]\nname=/a/2.mp3\n"
         "size=1.00M\n",
         3},
        {"[size]\nsize=100001\n[0]\nname=/a/0.mp3\n", 1},
    };
    // The count is only an upper bound: 3 with four sections gives three entries, and 2147483647
    // with three sections gives three as well. With no count, or one that is not a number, nothing
    // is loaded even though section [0] is there.
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        const auto file = dir / "history.ini";
        WriteUtf16File(file, QString::fromUtf8(c.text));
        const auto entries = HistoryStore(Q(file)).Load();
        // Must be fatal, since entries[2] is read below.
        ASSERT_EQ(entries.size(), c.count) << c.text;
        // Both tables with three entries leave "time" out of section [2], so the same checks fit
        // either.
        if (c.count == 3) {
            EXPECT_EQ(entries[2].path, QStringLiteral("/a/2.mp3"));
            EXPECT_TRUE(entries[2].durationText.isEmpty());
            EXPECT_EQ(entries[2].sizeText, QStringLiteral("1.00M"));
        }
    }
}

TEST(HistoryStore, MissingFileIsCreatedEmpty) {
    testsupport::TempDir dir;
    const auto file = dir / "history.ini";
    // Load is the only call made, so the file found afterwards comes from it.
    EXPECT_TRUE(HistoryStore(Q(file)).Load().empty());
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(HistoryStore, SaveWritesTheLayoutInOrderAndReadsBack) {
    testsupport::TempDir dir;
    const auto file = dir / "history.ini";
    const HistoryStore store(Q(file));
    ASSERT_TRUE(store.Save(SomeEntries(5, QStringLiteral("a"))));
    // A shorter list with another tag goes over the longer one, so anything left of the first save
    // would show.
    auto fewer = SomeEntries(3, QStringLiteral("b"));
    fewer[1].durationText.clear(); // must not keep the older entry's text
    ASSERT_TRUE(store.Save(fewer));

    EXPECT_TRUE(SameEntries(store.Load(), fewer));
    // The raw text is needed because Load stops at the count and would not reveal leftover
    // sections behind it.
    const QString text = ReadUtf16File(file);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[size]\r\nsize=3\r\n[0]\r\nname=/录音/b/")));
    const qsizetype name = text.indexOf(QStringLiteral("name="));
    const qsizetype time = text.indexOf(QStringLiteral("time="));
    // Searched from the first name onwards, as the "size=3" at the top would otherwise be found
    // first.
    const qsizetype size = text.indexOf(QStringLiteral("size="), name);
    const qsizetype data = text.indexOf(QStringLiteral("data="));
    EXPECT_LT(name, time);
    EXPECT_LT(time, size);
    EXPECT_LT(size, data);
    EXPECT_FALSE(text.contains(QStringLiteral("[3]"))); // sections beyond the count are gone
    EXPECT_FALSE(text.contains(QStringLiteral("[4]")));
}

// A process killed at any moment of a save leaves the old history or the new one, never a mix.
TEST(HistoryStore, KillDuringSavesLeavesOneWholeHistory) {
    // Lengths and tags both differ, so a mixture of the two matches neither.
    const auto first = SomeEntries(12, QStringLiteral("first"));
    const auto second = SomeEntries(7, QStringLiteral("second"));
    for (int round = 0; round < 8; ++round) {
        testsupport::TempDir dir;
        const auto file = dir / "history.ini";
        const auto ready = dir / "ready";
        const HistoryStore store(Q(file));
        // Saved before the fork, so a whole history is on disk however early the kill comes.
        ASSERT_TRUE(store.Save(first));

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Tells the parent that the child is running; the delay before the kill counts from
            // here, not from the fork.
            std::ofstream(ready).put('1');
            // The child never leaves this loop by itself, so it cannot return into the test
            // runner.
            for (;;) {
                store.Save(second);
                store.Save(first);
            }
        }
        while (!std::filesystem::exists(ready)) {
            usleep(1000);
        }
        // Each round strikes at another moment, from 3 ms in the first to 52 ms in the eighth.
        usleep(static_cast<useconds_t>(3000 + round * 7000));
        kill(child, SIGKILL);
        int status = 0;
        // kill only sends the signal; waiting makes sure the child has ended before the file is
        // loaded, and reaps it.
        waitpid(child, &status, 0);

        const auto loaded = store.Load();
        EXPECT_TRUE(SameEntries(loaded, first) || SameEntries(loaded, second))
            << "round " << round << ": " << loaded.size() << " entries";
    }
}

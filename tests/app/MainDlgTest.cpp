// The main window's controller: first start, stored choices reapplied through the selection
// chain, the rate lists, mute buttons, tags, the export folder and the exit's writes.
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/EngineRecorder.h"
#include "app/ExportFolder.h"
#include "app/GlobalHotkeys.h"
#include "app/RecordingChoices.h"
#include "common/CFileIni.h"
#include "engine/Record.h"
#include "library/MainAdapter.h"
#include "tests/support/TempDir.h"
#include "windows/UiLanguage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The folder name that the export path must contain; the tests build their expected paths with it.
const QString kSubfolder = QStringLiteral("岚音语音聊天录音导出的文件");

// Text arrives as an input method commits it (Chinese cannot be typed key by key).
void TypeText(QLineEdit* edit, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    // sendEvent delivers at once, so the box holds the text, and whatever follows its changes has
    // run, when the helper returns.
    QApplication::sendEvent(edit, &event);
}

// Runs the whole application shell on XDG folders inside a directory of the test's own, so no test
// reads settings another one left. The order matters: SetUp redirects the folders, StoreSettings
// writes the file, and only then may Start read it.
class MainDlgTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::UsePrivateXdgFolders(dir_.Path()); }

    // Writes keys of section "Settings" into config.ini before the window starts.
    void StoreSettings(const std::map<std::wstring, std::wstring>& values) {
        // The folder has to exist before the ini file can be written into it. A failed ASSERT
        // leaves only this helper; the calling test goes on.
        ASSERT_TRUE(CSettingsStore::EnsureDataFolder());
        CFileIni ini;
        ini.SetFile(CSettingsStore::SettingsFile().toStdWString());
        ini.SetSection(L"Settings");
        for (const auto& [key, value] : values)
            ASSERT_TRUE(ini.SetString(key, value));
    }

    // The caller owns the shell; letting the pointer go out of scope ends that run of the program,
    // which is how a test can start it twice.
    std::unique_ptr<AppShell> Start() {
        auto dlg = std::make_unique<AppShell>();
        dlg->Start();
        return dlg;
    }

    // Looks a control up by object name and type at any depth of the window. ASSERT macros need a
    // void function, so a missing control is reported with EXPECT and null is still returned;
    // callers use the result without checking it.
    template <typename T> static T* Find(const AppShell& dlg, const char* name) {
        T* child = dlg.Window().findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Copies the texts in list order, so one comparison covers number, order and content of the
    // items.
    static QStringList Items(const QComboBox* list) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        return items;
    }

    // The default export folder is expected below this one, since SetUp points the user's folders
    // into the test directory.
    QString MusicFolder() const { return QString::fromStdString((dir_ / "music").string()); }

    // As a member of the fixture it outlives every shell that is local to a test body.
    testsupport::TempDir dir_;
};

TEST_F(MainDlgTest, FirstStartWithoutFilesUsesEveryDefault) {
    const auto dlg = Start();

    // The data folder and an empty settings file exist; nothing was stored.
    QFile config(CSettingsStore::SettingsFile());
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    // The two bytes are the byte order mark of UTF-16 little-endian. Nothing may follow it, as a
    // first start writes no keys.
    EXPECT_EQ(config.readAll(), QByteArray("\xFF\xFE", 2));

    const AppSettings s = dlg->CurrentSettings();
    EXPECT_TRUE(s.flow);
    EXPECT_TRUE(s.flowing);
    EXPECT_FALSE(s.split);
    // The length has its default even while splitting is off, ready for when it is switched on.
    EXPECT_DOUBLE_EQ(s.splitMinutes, 5.0);
    EXPECT_FALSE(s.closeDlg);
    EXPECT_EQ(s.closeType, 0);

    // The loop below indexes the table, so a wrong size has to stop the test here.
    ASSERT_EQ(dlg->Hotkeys().Table().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dlg->Hotkeys().Table()[i].id, i);
        EXPECT_EQ(dlg->Hotkeys().Table()[i].virtualKey, 0x70 + i); // F1, F2, F3, F4
        EXPECT_EQ(dlg->Hotkeys().Table()[i].modifiers, 2);         // Ctrl
    }

    EXPECT_EQ(Find<QComboBox>(*dlg, "source_cb")->currentText(),
              QStringLiteral("麦克风和系统声音"));
    // The list and the value behind it are checked separately: a list can show the right text
    // while the choice was never passed on.
    EXPECT_EQ(dlg->Choices().Source(), RecordSource::Both);
    EXPECT_EQ(Find<QComboBox>(*dlg, "type_cb")->currentText(), QStringLiteral("MP3"));
    EXPECT_EQ(dlg->Choices().Extension(), QStringLiteral("mp3"));
    EXPECT_EQ(Find<QComboBox>(*dlg, "quality_cb")->currentText(), QStringLiteral("128kbps"));
    EXPECT_EQ(Find<QComboBox>(*dlg, "channel_cb")->currentText(), QStringLiteral("立体声"));
    EXPECT_EQ(dlg->Choices().Params().channels, 2);
    EXPECT_EQ(dlg->Choices().Params().bitsPerSample, 16);
    // Position 6 is beyond MP3's three rates at 128 kbps: the first one stays selected.
    EXPECT_EQ(Items(Find<QComboBox>(*dlg, "hz_cb")), QStringList({"32000", "44100", "48000"}));
    EXPECT_EQ(Find<QComboBox>(*dlg, "hz_cb")->currentIndex(), 0);
    // The parameter holds the rate of the selected item, not its position: item 0 gives 32000.
    EXPECT_EQ(dlg->Choices().Params().sampleRate, 32000);

    const QString expected = MusicFolder() + QLatin1Char('/') + kSubfolder;
    EXPECT_EQ(dlg->Choices().ExportFolder(), expected);
    EXPECT_EQ(Find<QLineEdit>(*dlg, "edit_path")->text(), expected);
    // The box only displays the folder; in these tests it changes through SetExportFolder.
    EXPECT_FALSE(Find<QLineEdit>(*dlg, "edit_path")->isEnabled());
    // A tag never filled in has no key at all, unlike one that was typed and emptied again, which
    // keeps its key with empty text.
    EXPECT_TRUE(dlg->Choices().Params().tags.empty());

    // The maker's online pages have no addresses: their buttons are hidden.
    EXPECT_TRUE(Find<QAbstractButton>(*dlg, "btn_web")->isHidden());
    EXPECT_TRUE(Find<QAbstractButton>(*dlg, "btn_qq")->isHidden());
    // Nothing is being recorded yet, so there is nothing to stop.
    EXPECT_FALSE(Find<QAbstractButton>(*dlg, "btn_stop")->isEnabled());
    EXPECT_TRUE(Find<QAbstractButton>(*dlg, "btn_restore")->isHidden());
}

// Stored positions go through the selection chain: the format refills the bitrate list, the
// bitrate refills the rate list, the rate sets the rate of the next recording.
TEST_F(MainDlgTest, StoredPositionsAreReappliedThroughTheSelectionChain) {
    // One stored settings file and the state it must lead to. An empty list of rates means that
    // the items are not compared; the position and the rate belonging to it still are.
    struct Case {
        std::map<std::wstring, std::wstring> stored;
        QString format;
        QStringList bitrates;
        int bitratePos;
        QStringList rates;
        int ratePos;
        int channels;
        RecordSource source;
    };
    const QStringList tenLevels = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    const QStringList kbps5 = {"64kbps", "128kbps", "192kbps", "256kbps", "320kbps"};
    // A key left out is not the same as a bad one. The second case stores no channel and gets the
    // default, 2; the third stores position 5 and the fourth the word "stereo", and both end at
    // position 0, mono, so 1. Likewise the fourth stores no source and keeps Both, while -3 in the
    // third gives the first item, Microphone.
    const std::vector<Case> cases = {
        // OGG at level 9 (item data 10), mono, system sound only.
        {{{L"Format", L"2"}, {L"bit", L"9"}, {L"HZ", L"1"}, {L"channel", L"0"}, {L"source", L"1"}},
         "OGG",
         tenLevels,
         9,
         {},
         1,
         1,
         RecordSource::SystemSound},
        // WMA at 192 kbps drops its fourth rate; the stored rate position picks from the rest.
        {{{L"Format", L"7"}, {L"bit", L"2"}, {L"HZ", L"3"}, {L"source", L"0"}},
         "WMA",
         kbps5,
         2,
         {"8000", "11025", "16000", "44100"},
         3,
         2,
         RecordSource::Microphone},
        // Positions beyond their lists leave the first item; so does a negative one.
        {{{L"Format", L"42"},
          {L"bit", L"17"},
          {L"HZ", L"99"},
          {L"channel", L"5"},
          {L"source", L"-3"}},
         "MP3",
         kbps5,
         0,
         {},
         0,
         1,
         RecordSource::Microphone},
        // Text that is not a number reads as 0.
        {{{L"Format", L"abc"}, {L"bit", L"x"}, {L"HZ", L"?"}, {L"channel", L"stereo"}},
         "MP3",
         kbps5,
         0,
         {},
         0,
         1,
         RecordSource::Both},
    };
    for (const Case& c : cases) {
        // Each case gets folders of its own, or it would start with the keys of the case before.
        // The redirection must come before StoreSettings, and the directory is declared before the
        // shell so that it is destroyed after it.
        testsupport::TempDir root;
        testsupport::UsePrivateXdgFolders(root.Path());
        StoreSettings(c.stored);
        const auto dlg = Start();
        auto* type = Find<QComboBox>(*dlg, "type_cb");
        auto* quality = Find<QComboBox>(*dlg, "quality_cb");
        auto* hz = Find<QComboBox>(*dlg, "hz_cb");
        EXPECT_EQ(type->currentText(), c.format);
        EXPECT_EQ(Items(quality), c.bitrates);
        EXPECT_EQ(quality->currentIndex(), c.bitratePos);
        if (!c.rates.isEmpty()) {
            EXPECT_EQ(Items(hz), c.rates);
        }
        // The lookups below need an item at this position: a position of 3 takes at least four
        // rates.
        ASSERT_GT(hz->count(), c.ratePos);
        EXPECT_EQ(hz->currentIndex(), c.ratePos);
        // The rate is taken from the item's data. For WMA at 192 kbps position 3 means 44100; at
        // 64 kbps, where 22050 is still listed, the same position would mean 22050. The stored
        // position therefore makes sense only after the bitrate has refilled the list.
        EXPECT_EQ(dlg->Choices().Params().sampleRate, hz->itemData(c.ratePos).toInt());
        EXPECT_EQ(hz->itemText(c.ratePos), QString::number(dlg->Choices().Params().sampleRate));
        EXPECT_EQ(dlg->Choices().Params().channels, c.channels);
        EXPECT_EQ(dlg->Choices().Source(), c.source);
        // What the window writes back at exit is what it shows.
        const AppSettings s = dlg->CurrentSettings();
        // Positions that did not fit are not carried along: a stored format of 42 is shown as item
        // 0 and comes back as 0.
        EXPECT_EQ(s.formatPos, type->currentIndex());
        EXPECT_EQ(s.bitratePos, quality->currentIndex());
        EXPECT_EQ(s.ratePos, hz->currentIndex());
    }
}

// The rate lists of MP2, M4A and WMA as the list shows them: plain numbers carrying their rate.
TEST_F(MainDlgTest, RateListsFollowFormatAndBitrate) {
    const auto dlg = Start();
    auto* type = Find<QComboBox>(*dlg, "type_cb");
    auto* quality = Find<QComboBox>(*dlg, "quality_cb");
    auto* hz = Find<QComboBox>(*dlg, "hz_cb");
    // Format and bitrate are list positions, not values: 4 is MP2, 5 is M4A and 7 is WMA.
    struct Case {
        int format;
        int bitrate;
        QStringList rates;
    };
    // Rows of one format stand together, because a single window serves them all and switches
    // format only when the number changes.
    const std::vector<Case> cases = {
        {4, 0, {"24000"}},
        {4, 1, {"24000"}},
        {4, 2, {"48000"}},
        {4, 4, {"48000"}},
        {5, 0, {"22050", "24000", "32000", "44100", "48000", "64000"}},
        {5, 1, {"44100", "48000", "64000", "88200", "96000"}},
        {5, 2, {"64000", "88200", "96000"}},
        {7, 0, {"8000", "11025", "16000", "22050", "44100"}},
        {7, 2, {"8000", "11025", "16000", "44100"}},
        {7, 3, {"8000", "11025", "16000", "22050", "44100"}},
    };
    for (const Case& c : cases) {
        if (type->currentIndex() != c.format) {
            // Moves the bitrate off the first item beforehand, so that finding it at 0 after the
            // format change proves a reset rather than an untouched list.
            quality->setCurrentIndex(1);
            type->setCurrentIndex(c.format);
            EXPECT_EQ(quality->currentIndex(), 0) << "a new format selects its first bitrate";
        }
        // For a row with bitrate 0 this changes nothing, so the rates checked next are those the
        // format change alone has filled in.
        quality->setCurrentIndex(c.bitrate);
        EXPECT_EQ(Items(hz), c.rates) << c.format << " " << c.bitrate;
        EXPECT_EQ(hz->currentIndex(), 0);
        for (int i = 0; i < hz->count(); ++i)
            EXPECT_EQ(hz->itemData(i).toInt(), c.rates[i].toInt());
        // Refilling the list must also renew the parameter; otherwise a rate of the previous list,
        // perhaps missing from this one, would be used for recording.
        EXPECT_EQ(dlg->Choices().Params().sampleRate, c.rates[0].toInt());
    }
    // M4A offers three bitrates; WAV one item with nothing to choose.
    type->setCurrentIndex(5);
    EXPECT_EQ(Items(quality), QStringList({"64kbps", "128kbps", "192kbps"}));
    type->setCurrentIndex(1);
    EXPECT_EQ(Items(quality), QStringList({"无可用设置"}));
    EXPECT_EQ(dlg->Choices().Extension(), QStringLiteral("wav"));
}

TEST_F(MainDlgTest, MuteButtonsTouchOnlyTheirOwnSource) {
    const auto dlg = Start();
    // A reference into the engine that the shell owns, valid only as long as the shell lives. The
    // gains can be read from it without starting a recording.
    CaptureContext& context = dlg->Recorder().Engine().Context();
    struct Source {
        const char* button;
        const char* bar;
        // Atomics cannot be copied, so the table refers to the live gains, and each load sees the
        // present value.
        std::atomic<int32_t>& gain;
        std::atomic<int32_t>& otherGain;
        QString normal;
        QString muted;
    };
    const Source sources[] = {
        {"btn_mic", "bar_mic", context.microphone.gain, context.system.gain, "_skin.btn_mic_nor",
         "_skin.btn_mic_sil"},
        {"btn_speak", "bar_speak", context.system.gain, context.microphone.gain,
         "_skin.btn_speak_nor", "_skin.btn_speak_sil"},
    };
    for (const Source& s : sources) {
        auto* button = Find<QAbstractButton>(*dlg, s.button);
        auto* bar = Find<QSlider>(*dlg, s.bar);
        EXPECT_EQ(bar->value(), 50);
        EXPECT_EQ(s.gain.load(), 255);
        EXPECT_EQ(button->property("skin").toString(), s.normal);

        // Muting moves the slider to 1, not to 0, and the gain follows from 255 down to 5. The
        // other source's gain must stay as it was.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(bar->value(), 1);
        EXPECT_EQ(s.gain.load(), 5) << "a muted source stays faintly audible";
        EXPECT_EQ(s.otherGain.load(), 255);
        EXPECT_EQ(button->property("skin").toString(), s.muted);

        QTest::mouseClick(button, Qt::LeftButton);
        // The second click returns the slider to 50, where it stood before muting, and the gain
        // with it.
        EXPECT_EQ(bar->value(), 50);
        EXPECT_EQ(s.gain.load(), 255);
        EXPECT_EQ(button->property("skin").toString(), s.normal);

        // Moving the slider away from 1 brings the normal look back, and sets the gain.
        bar->setValue(1);
        // The muted look depends on the slider's position, not on the click: moving it to 1 is
        // enough.
        EXPECT_EQ(button->property("skin").toString(), s.muted);
        bar->setValue(30);
        EXPECT_EQ(button->property("skin").toString(), s.normal);
        // Only the range is checked, so the exact curve between the muted and the normal gain may
        // change without breaking the test.
        EXPECT_GT(s.gain.load(), 5);
        EXPECT_LT(s.gain.load(), 255);
        // Needed by the next pass, which expects the other source's gain to be 255; left at 30,
        // the microphone would fail the check made for the system sound.
        bar->setValue(50);
    }
}

TEST_F(MainDlgTest, TagEditsReachTheParameters) {
    // The keys are lower case in the settings file and upper case in the parameters, as the checks
    // below show.
    StoreSettings({{L"title", L"周会"}, {L"genre", L"Speech"}});
    const auto dlg = Start();
    // Stored tags enter the parameters as typed text would.
    auto tags = dlg->Choices().Params().tags;
    // The map is a copy, so a lookup with [] that inserts a missing key does not touch the
    // parameters of the window.
    EXPECT_EQ(tags[L"TITLE"], L"周会");
    EXPECT_EQ(tags[L"GENRE"], L"Speech");
    EXPECT_EQ(tags.count(L"ARTIST"), 0u);
    EXPECT_EQ(Find<QLineEdit>(*dlg, "edit_title")->text(), QStringLiteral("周会"));

    const std::pair<const char*, std::wstring> edits[] = {{"edit_title", L"TITLE"},
                                                          {"edit_art", L"ARTIST"},
                                                          {"edit_album", L"ALBUM"},
                                                          {"edit_date", L"DATE"},
                                                          {"edit_genre", L"GENRE"}};
    for (const auto& [name, key] : edits) {
        auto* edit = Find<QLineEdit>(*dlg, name);
        // The title and genre boxes still hold their stored texts, and committed text is inserted
        // beside what is there instead of replacing it.
        edit->clear();
        TypeText(edit, QStringLiteral("录音 2024"));
        EXPECT_EQ(dlg->Choices().Params().tags.at(key), L"录音 2024") << name;
        edit->selectAll();
        // Empties the box by a key press, as a user would, so the change takes the path of an
        // edit.
        QTest::keyClick(edit, Qt::Key_Delete);
        // An emptied box keeps its key, with empty text.
        ASSERT_EQ(dlg->Choices().Params().tags.count(key), 1u) << name;
        EXPECT_EQ(dlg->Choices().Params().tags.at(key), L"") << name;
    }
}

TEST_F(MainDlgTest, ExportFolderRules) {
    struct Case {
        QString given;
        QString expected;
    };
    const QString sub = kSubfolder;
    // Repeated and trailing slashes go, and the subfolder is appended unless the path already has
    // it as a part, at its end or further up. So "/data//Rec///x" becomes "/data/Rec/x" plus the
    // subfolder.
    const std::vector<Case> cases = {
        {"/data/Rec", "/data/Rec/" + sub},
        {"/data/Rec/", "/data/Rec/" + sub},
        {"/data//Rec///x", "/data/Rec/x/" + sub},
        {"/data/" + sub + "/mine", "/data/" + sub + "/mine"}, // already inside: not again
        {"/data/" + sub, "/data/" + sub},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportFolder::Normalize(c.given), c.expected) << c.given.toStdString();

    const auto dlg = Start();
    // The double slash at the end shows that a folder set through the choices is cleaned by the
    // same rules.
    const QString chosen = QString::fromStdString((dir_ / "Rec").string()) + "//";
    dlg->Choices().SetExportFolder(chosen);
    const QString expected = QString::fromStdString((dir_ / "Rec").string()) + "/" + sub;
    EXPECT_EQ(dlg->Choices().ExportFolder(), expected);
    EXPECT_EQ(Find<QLineEdit>(*dlg, "edit_path")->text(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir()) << "the folder is created";
}

TEST_F(MainDlgTest, ExitWritesTheChoicesAndTheNextStartReadsThem) {
    {
        // The block ends the first run before the file is read and the second run starts, so
        // nothing can pass from one to the other except through the file.
        const auto dlg = Start();
        Find<QComboBox>(*dlg, "type_cb")->setCurrentIndex(3); // FLAC
        // Must follow the format: choosing a format refills this list and selects its first item,
        // which would undo a bitrate chosen earlier.
        Find<QComboBox>(*dlg, "quality_cb")->setCurrentIndex(4);
        Find<QComboBox>(*dlg, "channel_cb")->setCurrentIndex(0);
        Find<QComboBox>(*dlg, "source_cb")->setCurrentIndex(0);
        TypeText(Find<QLineEdit>(*dlg, "edit_album"), QStringLiteral("专辑一"));
        dlg->Choices().SetExportFolder(QString::fromStdString((dir_ / "out").string()));
        // The test does not really exit the program, so it asks for the exit's writes itself.
        dlg->WriteExitSettings();
    }
    CFileIni ini;
    ini.SetFile(CSettingsStore::SettingsFile().toStdWString());
    ini.SetSection(L"Settings");
    // Starts at a value that is no list position, so a failed read cannot pass for a stored one.
    int value = -1;
    EXPECT_TRUE(ini.GetInt(L"Format", value));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(ini.GetInt(L"bit", value));
    EXPECT_EQ(value, 4);
    std::wstring text;
    EXPECT_TRUE(ini.GetString(L"album", text));
    EXPECT_EQ(text, L"专辑一");
    EXPECT_TRUE(ini.GetString(L"path", text));
    // Looks only for the subfolder, which shows that the completed path is stored and not the
    // folder as it was given.
    EXPECT_NE(text.find(kSubfolder.toStdWString()), std::wstring::npos);
    // "flowing" is written only by the settings dialog; missing, it reads as on.
    EXPECT_FALSE(ini.GetString(L"flowing", text));

    const auto again = Start();
    EXPECT_EQ(Find<QComboBox>(*again, "type_cb")->currentText(), QStringLiteral("FLAC"));
    // FLAC's list shows plain levels, so position 4 reads "4". Finding it again shows that the
    // bitrate was reapplied after the format had filled the list.
    EXPECT_EQ(Find<QComboBox>(*again, "quality_cb")->currentText(), QStringLiteral("4"));
    EXPECT_EQ(Find<QComboBox>(*again, "channel_cb")->currentText(), QStringLiteral("单声道"));
    EXPECT_EQ(again->Choices().Source(), RecordSource::Microphone);
    EXPECT_EQ(Find<QLineEdit>(*again, "edit_album")->text(), QStringLiteral("专辑一"));
    EXPECT_TRUE(again->CurrentSettings().flowing);
}

TEST_F(MainDlgTest, StoredWindowChoicesAndAddresses) {
    // Each value differs from the default that a first start shows, so a key that is not read is
    // noticed; the empty path is the exception.
    StoreSettings({{L"flow", L"0"},
                   {L"flowing", L"0"},
                   {L"split", L"1"},
                   {L"TimeThr", L"2.500000"},
                   {L"closedlg", L"1"},
                   {L"closetype", L"1"},
                   {L"path", L""},
                   {L"weburl", L"https://example.org/"}});
    const auto dlg = Start();
    const AppSettings s = dlg->CurrentSettings();
    EXPECT_FALSE(s.flow);
    EXPECT_FALSE(s.flowing);
    EXPECT_TRUE(s.split);
    EXPECT_DOUBLE_EQ(s.splitMinutes, 2.5);
    EXPECT_TRUE(s.closeDlg);
    EXPECT_EQ(s.closeType, 1);
    // An empty "path" keeps the default folder.
    EXPECT_EQ(dlg->Choices().ExportFolder(), MusicFolder() + QLatin1Char('/') + kSubfolder);
    // Each button depends on its own address: storing "weburl" shows this one and leaves the other
    // hidden.
    EXPECT_FALSE(Find<QAbstractButton>(*dlg, "btn_web")->isHidden());
    EXPECT_TRUE(Find<QAbstractButton>(*dlg, "btn_qq")->isHidden());
}

// A damaged settings file never stops the start: what cannot be read keeps its default.
TEST_F(MainDlgTest, DamagedSettingsFileStartsWithDefaults) {
    // The lengths are given because the data contains zero bytes, at which a plain literal would
    // end. The last entry is 8-bit text without a byte order mark, and its source, 99999999999, is
    // beyond the 2147483647 a 32-bit int can hold.
    const std::vector<QByteArray> files = {
        QByteArray("\xFF\xFE\x00", 3),                     // odd byte count
        QByteArray("\xFF\xFE[\x00S\x00", 6),               // a section that never closes
        QByteArray("\x00\x01\x02\xFF\xFE\xFF\xFF\x00", 8), // noise
        QByteArray("[Settings]\r\nFormat=\r\nbit==\r\nHZ=1e99\r\nsource=99999999999\r\n"),
    };
    for (const QByteArray& bytes : files) {
        testsupport::TempDir root;
        testsupport::UsePrivateXdgFolders(root.Path());
        ASSERT_TRUE(CSettingsStore::EnsureDataFolder());
        QFile file(CSettingsStore::SettingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is still buffered; the start must find all the bytes on disk.
        file.close();
        const auto dlg = Start();
        auto* type = Find<QComboBox>(*dlg, "type_cb");
        auto* hz = Find<QComboBox>(*dlg, "hz_cb");
        // The checks ask for a usable window, with an item selected in each of these lists and an
        // extension set, and leave open which values those are.
        EXPECT_GE(type->currentIndex(), 0);
        EXPECT_GE(hz->currentIndex(), 0);
        EXPECT_FALSE(dlg->Choices().Extension().isEmpty());
        EXPECT_GE(Find<QComboBox>(*dlg, "source_cb")->currentIndex(), 0);
    }
}

TEST_F(MainDlgTest, ListHeaderMakesRoomForTheScrollBar) {
    const auto dlg = Start();
    // The scroll bar depends on the height the layout gives the list, so the window has to be
    // shown first.
    dlg->Window().show();
    auto* header = Find<QWidget>(*dlg, "header_lv");
    dlg->Window().RefreshListHeader();
    EXPECT_EQ(header->property("inset").toString(), QStringLiteral("0,0,0,0"));
    EXPECT_EQ(header->layout()->contentsMargins().right(), 0);

    // Enough rows to scroll: the header keeps 16 pixels free above the scroll bar.
    for (int i = 0; i < 40; ++i)
        dlg->List().AddRecording(QStringLiteral("/tmp/r%1.mp3").arg(i), QStringLiteral("00:00:01"),
                                 QStringLiteral("0.01M"), QStringLiteral("2024-5-1  09:30:05"));
    // Lets the list lay out its new rows; until then the scroll bar the header must allow for may
    // not be there yet.
    QApplication::processEvents();
    dlg->Window().RefreshListHeader();
    // The skin's inset and the layout's margin have to change together. The inset is text in the
    // order left, top, right, bottom, so the 16 is its third number.
    EXPECT_EQ(header->property("inset").toString(), QStringLiteral("0,0,16,0"));
    EXPECT_EQ(header->layout()->contentsMargins().right(), 16);
}

} // namespace

namespace {

// The main window in each language of the interface.
struct WindowLanguage {
    // Becomes part of the test's name and of the picture's file name, so it may hold only letters,
    // digits and underscores.
    const char* name;
    bool english;
    const char* title;
};

// GoogleTest finds this by the argument's type and prints the name in failures instead of the raw
// bytes of the struct.
void PrintTo(const WindowLanguage& language, std::ostream* out) {
    *out << language.name;
}

class MainDlgLanguageTest : public MainDlgTest,
                            public ::testing::WithParamInterface<WindowLanguage> {
protected:
    void SetUp() override {
        // The base class redirects the folders; without this call the test would run on the user's
        // own settings.
        MainDlgTest::SetUp();
        if (GetParam().english) {
            ASSERT_TRUE(UiLanguage::InstallEnglish(*qApp));
        }
    }
    // The application object is shared by all tests of the program, and others here expect Chinese
    // texts such as "立体声", so the translation must not stay installed.
    void TearDown() override { UiLanguage::Uninstall(*qApp); }
};

// Every text of the main window fits its control, at the layout's size and maximised, in both
// languages; with SONAVERK_SHOT_DIR set, the faces are saved there as PNG files to be looked at.
TEST_P(MainDlgLanguageTest, EveryTextFitsAtLayoutSizeAndMaximised) {
    const auto shell = Start();
    CMainDlg* dlg = &shell->Window();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    // The window opens at its smallest size, where texts have the least room.
    EXPECT_EQ(dlg->size(), QSize(1020, 670));
    EXPECT_EQ(dlg->minimumSize(), QSize(1020, 670));
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8(GetParam().title));

    const QString shotDir = qEnvironmentVariable("SONAVERK_SHOT_DIR");
    // The order matters, as nothing shrinks the window again after the second pass.
    for (const char* face : {"normal", "maximised"}) {
        if (QString::fromLatin1(face) == QLatin1String("maximised")) {
            // The offscreen screen (800 x 600) is smaller than the window, so maximising there
            // would squeeze it below its minimum: give it a full HD screen's area instead.
            dlg->resize(1920, 1080);
            // Under a window system a resize may take effect later, so the test waits up to five
            // seconds for it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->width() == 1920; }, 5000));
        }
        // The children get their new sizes only when the layout has run; measuring earlier would
        // test the previous face.
        QApplication::processEvents();
        for (const QLabel* label : dlg->findChildren<QLabel*>()) {
            // A wrapped label may spread its text over several lines, so the width of the text on
            // one line says nothing about it.
            if (!label->isVisibleTo(dlg) || label->text().isEmpty() || label->wordWrap())
                continue;
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            EXPECT_GE(label->contentsRect().width(), needed)
                << face << ": " << label->objectName().toStdString() << " "
                << label->text().toStdString();
            EXPECT_GE(label->contentsRect().height(), label->fontMetrics().height())
                << face << ": " << label->objectName().toStdString();
        }
        for (const QAbstractButton* button : dlg->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(dlg) || button->text().isEmpty())
                continue;
            // The icon's width is counted even for a button without an icon, because iconSize then
            // still gives the style's size. This makes the check stricter, not looser.
            const int needed = button->fontMetrics().horizontalAdvance(button->text()) +
                               button->iconSize().width();
            EXPECT_GE(button->width(), needed)
                << face << ": " << button->objectName().toStdString();
        }
        // Only the selected text is measured, not the other items, and 40 pixels of the width do
        // not count as room for it.
        for (const QComboBox* list : dlg->findChildren<QComboBox*>()) {
            const int needed = list->fontMetrics().horizontalAdvance(list->currentText());
            EXPECT_GE(list->width() - 40, needed)
                << face << ": " << list->objectName().toStdString();
        }
        if (!shotDir.isEmpty())
            dlg->grab().save(shotDir + QStringLiteral("/main-%1-%2.png")
                                           .arg(QString::fromLatin1(GetParam().name),
                                                QString::fromLatin1(face)));
    }
}

// Chinese is the language without a translation, so its title checks the texts in the code, while
// the English title can come only from the installed translation.
INSTANTIATE_TEST_SUITE_P(Languages, MainDlgLanguageTest,
                         ::testing::Values(WindowLanguage{"Chinese", false, "岚音语音聊天录音软件"},
                                           WindowLanguage{"English", true,
                                                          "Sonaverk Voice Chat Recorder"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// The recordings list in the main window: playing with the real player (heard on the sound
// server's output), the refusals and prompts, renaming and removing files.
#include "tests/app/FlowTestFixture.h"

#include "engine/FileChapters.h"
#include "library/RecordingDelegate.h"
#include "library/RecordingListView.h"
#include "library/RecordingMarks.h"
#include "library/RecordingTexts.h"
#include "tests/support/PulseTone.h"
#include "tests/support/RecordingListDriver.h"
#include "tests/support/ToneAnalysis.h"
#include "windows/SDlgItemdel.h"
#include "windows/SDlgTip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace flowtest;

namespace {

class FlowListTest : public FlowWindowTest {
protected:
    // Three WAV files of different tones, listed newest first: 300 Hz, 600 Hz, 900 Hz.
    void AddToneFiles(double seconds = 20.0) {
        const std::filesystem::path folder = dir / "files";
        std::filesystem::create_directories(folder);
        for (const double hz : {900.0, 600.0, 300.0}) {
            const auto path = folder / ("tone" + std::to_string(static_cast<int>(hz)) + ".wav");
            WriteToneWav(path, hz, seconds);
            List().AddRecording(Q(path), QStringLiteral("00:00:20"), QStringLiteral("3.66M"),
                                QStringLiteral("2024-5-1  12:00:00"));
        }
    }
    QListView& ListView() const { return *window->Window().RecordingsView(); }
    // Clicks the button `name` ("btn_play", "btn_remove", "btn_rename") of a row.
    void ClickRow(int row, const char* name) {
        const QLatin1String button(name);
        const RecordingDelegate::Part part =
            button == QLatin1String("btn_play")     ? RecordingDelegate::Part::Play
            : button == QLatin1String("btn_remove") ? RecordingDelegate::Part::Remove
                                                    : RecordingDelegate::Part::Rename;
        testsupport::ClickRowPart(ListView(), row, part);
    }
    QString PlaySkin(int row) { return RecordingDelegate::PlaySkin(List().index(row)); }
    // The amplitude of `hz` in what the system's output plays now.
    double Heard(double hz) {
        const std::vector<float> played = testsupport::RecordFromSource("speakers.monitor", 0.6);
        return testsupport::ToneAmplitude(testsupport::ChannelOf(played, 2, -1), 48000, hz);
    }
    bool HearsOnly(double hz) {
        return WaitUntil(
            [&] { return Heard(hz) > 0.1 && Heard(hz == 300.0 ? 900.0 : 300.0) < 0.02; });
    }
    bool HearsNothing() {
        return WaitUntil([&] { return Heard(300.0) < 0.02 && Heard(900.0) < 0.02; });
    }
};

} // namespace

TEST_F(FlowListTest, PlayingOneRowStopsAnotherAndStopsOnASecondClick) {
    StartSoundServer();
    OpenWindow();
    AddToneFiles();

    ClickRow(0, "btn_play");
    EXPECT_EQ(window->Controller().PlayingRow(), 0);
    EXPECT_EQ(PlaySkin(0), QStringLiteral("_skin.btn_liststop"));
    EXPECT_TRUE(HearsOnly(300.0));

    ClickRow(2, "btn_play"); // the first one stops, the third plays
    EXPECT_EQ(window->Controller().PlayingRow(), 2);
    EXPECT_EQ(PlaySkin(0), QStringLiteral("_skin.btn_play"));
    EXPECT_EQ(PlaySkin(1), QStringLiteral("_skin.btn_play"));
    EXPECT_EQ(PlaySkin(2), QStringLiteral("_skin.btn_liststop"));
    EXPECT_TRUE(HearsOnly(900.0));

    // While a row plays, the start button refuses to record.
    const int shown = SDlgTip::ShownCount();
    SDlgTip::QueueAnswer(SDlgTip::IdOk);
    Click("btn_start");
    EXPECT_EQ(SDlgTip::ShownCount(), shown + 1);
    EXPECT_EQ(SDlgTip::LastShown().mainText, QStringLiteral("播放过程中无法录制！"));
    EXPECT_FALSE(window->Controller().IsRecording());

    ClickRow(2, "btn_play"); // stop
    EXPECT_EQ(window->Controller().PlayingRow(), -1);
    EXPECT_EQ(PlaySkin(2), QStringLiteral("_skin.btn_play"));
    EXPECT_TRUE(HearsNothing());
}

TEST_F(FlowListTest, PlaybackToTheEndClearsTheMark) {
    StartSoundServer();
    OpenWindow();
    AddToneFiles(1.0);
    ClickRow(1, "btn_play");
    ASSERT_EQ(window->Controller().PlayingRow(), 1);
    ASSERT_TRUE(WaitUntil([&] { return window->Controller().PlayingRow() == -1; }));
    EXPECT_EQ(List().Playing(), -1);
    EXPECT_EQ(PlaySkin(1), QStringLiteral("_skin.btn_play"));
}

TEST_F(FlowListTest, PlayWhileRecordingIsRefused) {
    StartSoundServer();
    testsupport::PulseTone system("speakers", 440.0);
    ASSERT_TRUE(system.Start());
    ASSERT_TRUE(pulse->WaitForShortLatency("speakers"));
    OpenWindow();
    AddToneFiles();
    Click("btn_start");
    ASSERT_TRUE(window->Controller().IsRecording());
    SDlgTip::QueueAnswer(SDlgTip::IdOk);
    ClickRow(0, "btn_play");
    EXPECT_EQ(SDlgTip::LastShown().mainText, QStringLiteral("录制过程中无法播放！"));
    EXPECT_EQ(SDlgTip::LastShown().okCaption, QStringLiteral("确定"));
    EXPECT_EQ(SDlgTip::LastShown().noCaption, QStringLiteral("取消"));
    EXPECT_EQ(window->Controller().PlayingRow(), -1);
    EXPECT_EQ(List().Playing(), -1);
    for (int i = 0; i < List().Count(); ++i) {
        EXPECT_EQ(PlaySkin(i), QStringLiteral("_skin.btn_play"));
    }
    SDlgTip::QueueAnswer(SDlgTip::IdClose);
    Click("btn_stop");
    ASSERT_TRUE(WaitUntil([&] { return !window->Controller().EndAwaited(); }));
}

TEST_F(FlowListTest, MissingFileRemovesItsRowAndTheRowsBelowKeepTheirFiles) {
    StartSoundServer();
    OpenWindow();
    AddToneFiles();
    const QString gone = List().EntryAt(1).path;
    std::filesystem::remove(gone.toStdString());

    SDlgTip::QueueAnswer(SDlgTip::IdOk);
    ClickRow(1, "btn_play");
    EXPECT_EQ(SDlgTip::LastShown().mainText, QStringLiteral("找不到音频文件！"));
    ASSERT_EQ(List().Count(), 2);
    EXPECT_EQ(window->Controller().PlayingRow(), -1);
    EXPECT_TRUE(List().EntryAt(1).path.endsWith(QStringLiteral("tone900.wav")));

    // The row that moved up plays its own file.
    ClickRow(1, "btn_play");
    EXPECT_EQ(window->Controller().PlayingRow(), 1);
    EXPECT_TRUE(HearsOnly(900.0));
    ClickRow(1, "btn_play");

    // Renaming a file that has gone also removes its row, and no other row changes.
    std::filesystem::remove(List().EntryAt(0).path.toStdString());
    SDlgTip::QueueAnswer(SDlgTip::IdOk);
    window->RecordingsList().RenameTyped(0, QStringLiteral("renamed"));
    EXPECT_EQ(SDlgTip::LastShown().mainText, QStringLiteral("找不到音频文件！"));
    ASSERT_EQ(List().Count(), 1);
    EXPECT_TRUE(List().EntryAt(0).path.endsWith(QStringLiteral("tone900.wav")));
}

TEST_F(FlowListTest, RenameKeepsTheExtensionAndNeverOverwrites) {
    OpenWindow();
    AddToneFiles(0.2);
    const QString folder = Q(dir / "files");

    // Typed in the row: the extension typed is replaced by the recording's own.
    ClickRow(0, "btn_rename");
    QLineEdit* edit = testsupport::RenameEdit(ListView());
    ASSERT_NE(edit, nullptr);
    edit->insert(QStringLiteral("会议.mp3")); // replaces the selected name, as typing does
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(testsupport::RenameEdit(ListView()), nullptr);
    EXPECT_EQ(List().EntryAt(0).path, folder + QStringLiteral("/会议.wav"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/会议.wav")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/tone300.wav")));

    // A forbidden character: nothing happens.
    window->RecordingsList().RenameTyped(0, QStringLiteral("a:b"));
    EXPECT_EQ(List().EntryAt(0).path, folder + QStringLiteral("/会议.wav"));

    // Onto another recording's name: fails silently, both files stay as they were.
    const qint64 otherSize = QFile(folder + QStringLiteral("/tone600.wav")).size();
    const int shown = SDlgTip::ShownCount();
    window->RecordingsList().RenameTyped(0, QStringLiteral("tone600"));
    EXPECT_EQ(SDlgTip::ShownCount(), shown);
    EXPECT_EQ(List().EntryAt(0).path, folder + QStringLiteral("/会议.wav"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/会议.wav")));
    EXPECT_EQ(QFile(folder + QStringLiteral("/tone600.wav")).size(), otherSize);
    EXPECT_EQ(List().data(List().index(0), Qt::DisplayRole).toString(), QStringLiteral("会议.wav"));

    // The new name is kept across a restart.
    CloseWindow();
    OpenWindow();
    EXPECT_EQ(List().EntryAt(0).path, folder + QStringLiteral("/会议.wav"));
}

TEST_F(FlowListTest, RemoveWithAndWithoutDeletingTheFile) {
    OpenWindow();
    AddToneFiles(0.2);
    const QString top = List().EntryAt(0).path;
    const QString middle = List().EntryAt(1).path;

    SDlgItemdel::QueueAnswer(SDlgItemdel::IdCancel, true);
    ClickRow(0, "btn_remove");
    EXPECT_EQ(List().Count(), 3);
    EXPECT_TRUE(QFile::exists(top));

    SDlgItemdel::QueueAnswer(SDlgItemdel::IdOk, false);
    ClickRow(0, "btn_remove");
    EXPECT_EQ(List().Count(), 2);
    EXPECT_TRUE(QFile::exists(top)); // only the row went

    SDlgItemdel::QueueAnswer(SDlgItemdel::IdOk, true);
    ClickRow(0, "btn_remove");
    EXPECT_EQ(List().Count(), 1);
    EXPECT_FALSE(QFile::exists(middle)); // "删除本地文件" deleted it
}

// A recording with track files is one entry: renaming and removing take its track files
// along, a track file that is missing (renamed or removed outside the program) stops neither,
// and a name taken by another file leaves the whole set as it was.
TEST_F(FlowListTest, RenameAndRemoveTakeTheTrackFilesAlong) {
    OpenWindow();
    AddToneFiles(0.2); // tone300, tone600, tone900 from the top
    const std::filesystem::path folder = dir / "files";
    const auto copyTrack = [&](const char* from, const char* to) {
        std::filesystem::copy_file(folder / from, folder / to);
    };
    copyTrack("tone300.wav", "tone300.mic.wav");
    copyTrack("tone300.wav", "tone300.system.wav");
    copyTrack("tone600.wav", "tone600.mic.wav"); // its system track was removed elsewhere
    const auto exists = [&](const char* name) { return std::filesystem::exists(folder / name); };

    window->RecordingsList().RenameTyped(0, QStringLiteral("会议"));
    EXPECT_EQ(List().EntryAt(0).path, Q(folder / "会议.wav"));
    EXPECT_TRUE(exists("会议.wav") && exists("会议.mic.wav") && exists("会议.system.wav"));
    EXPECT_FALSE(exists("tone300.wav") || exists("tone300.mic.wav") ||
                 exists("tone300.system.wav"));

    window->RecordingsList().RenameTyped(1, QStringLiteral("周会"));
    EXPECT_EQ(List().EntryAt(1).path, Q(folder / "周会.wav"));
    EXPECT_TRUE(exists("周会.wav") && exists("周会.mic.wav"));
    EXPECT_FALSE(exists("周会.system.wav") || exists("tone600.mic.wav"));

    // A stray file holds one of the new track names: nothing moves.
    copyTrack("tone900.wav", "占用.system.wav");
    window->RecordingsList().RenameTyped(0, QStringLiteral("占用"));
    EXPECT_EQ(List().EntryAt(0).path, Q(folder / "会议.wav"));
    EXPECT_TRUE(exists("会议.wav") && exists("会议.mic.wav") && exists("会议.system.wav"));
    EXPECT_FALSE(exists("占用.wav") || exists("占用.mic.wav"));

    // Removing: the prompt says that the track files go too, and they do.
    SDlgItemdel::QueueAnswer(SDlgItemdel::IdOk, true);
    ClickRow(0, "btn_remove");
    EXPECT_EQ(SDlgItemdel::LastHadTracks(), true);
    EXPECT_FALSE(exists("会议.wav") || exists("会议.mic.wav") || exists("会议.system.wav"));
    // Without "删除本地文件" only the row goes; the files stay together.
    SDlgItemdel::QueueAnswer(SDlgItemdel::IdOk, false);
    ClickRow(0, "btn_remove");
    EXPECT_TRUE(exists("周会.wav") && exists("周会.mic.wav"));
    // A recording without track files: the prompt does not mention them.
    SDlgItemdel::QueueAnswer(SDlgItemdel::IdOk, true);
    ClickRow(0, "btn_remove");
    EXPECT_EQ(SDlgItemdel::LastHadTracks(), false);
    EXPECT_FALSE(exists("tone900.wav"));
    EXPECT_EQ(List().Count(), 0);
    EXPECT_TRUE(exists("占用.system.wav")); // not the recording's: left alone

    // A recording renamed to look like another's track file is an entry of its own: removing
    // that other recording neither mentions nor deletes it.
    copyTrack("占用.system.wav", "solo.wav");
    copyTrack("占用.system.wav", "solo.mic.wav");
    for (const char* name : {"solo.mic.wav", "solo.wav"}) {
        List().AddRecording(Q(folder / name), QStringLiteral("00:00:00"), QStringLiteral("0.03M"),
                            QStringLiteral("2024-5-1  12:00:00"));
    }
    SDlgItemdel::QueueAnswer(SDlgItemdel::IdOk, true);
    ClickRow(0, "btn_remove");
    EXPECT_EQ(SDlgItemdel::LastHadTracks(), false);
    EXPECT_FALSE(exists("solo.wav"));
    EXPECT_TRUE(exists("solo.mic.wav"));
    EXPECT_EQ(List().EntryAt(0).path, Q(folder / "solo.mic.wav"));
}

TEST_F(FlowListTest, RemovingThePlayingRowStopsTheSound) {
    StartSoundServer();
    OpenWindow();
    AddToneFiles();
    ClickRow(2, "btn_play");
    ASSERT_TRUE(HearsOnly(900.0));

    // A row above goes: the playing entry moves up and stays the one playing.
    SDlgItemdel::QueueAnswer(SDlgItemdel::IdOk, false);
    ClickRow(0, "btn_remove");
    EXPECT_EQ(window->Controller().PlayingRow(), 1);
    EXPECT_EQ(List().Playing(), 1);
    EXPECT_EQ(PlaySkin(1), QStringLiteral("_skin.btn_liststop"));

    SDlgItemdel::QueueAnswer(SDlgItemdel::IdOk, false);
    ClickRow(1, "btn_remove");
    EXPECT_EQ(window->Controller().PlayingRow(), -1);
    EXPECT_TRUE(HearsNothing());
}

// A recording's next part is listed at the top while a prompt is open, and every row below moves
// down. The answer acts on the entry that was clicked.
TEST_F(FlowListTest, PromptsActOnTheirEntryWhileARecordingListsParts) {
    StartSoundServer();
    StoreSplit(2.0 / 60.0); // a part every two seconds
    OpenWindow();
    AddToneFiles(0.2); // 300, 600, 900 Hz from the top
    const QString clicked = List().EntryAt(1).path;
    const QString above = List().EntryAt(0).path;
    const QString below = List().EntryAt(2).path;
    Click("btn_start");
    ASSERT_TRUE(window->Controller().IsRecording());
    AllowPrompts(true);

    // Answers the prompt once a part was listed after it opened: `answer` clicks its buttons.
    const auto answerAfterAPart = [&](const std::function<void(QWidget*)>& answer) {
        const int rowsBefore = List().Count();
        auto* poll = new QTimer(&window->Window());
        QObject::connect(poll, &QTimer::timeout, [=, this] {
            QWidget* prompt = QApplication::activeModalWidget();
            if (prompt != nullptr && List().Count() > rowsBefore) {
                poll->stop();
                answer(prompt);
                poll->deleteLater();
            }
        });
        poll->start(50);
    };

    // "删除提醒" with "删除本地文件": the clicked recording goes with its file, no other.
    answerAfterAPart([](QWidget* prompt) {
        prompt->findChild<QCheckBox*>(QStringLiteral("chk_auto"))->click();
        prompt->findChild<QAbstractButton*>(QStringLiteral("btn_ok"))->click();
    });
    const int shown = SDlgItemdel::ShownCount();
    ClickRow(1, "btn_remove");
    ASSERT_TRUE(WaitUntil([&] { return !window->Controller().WaitingForAnswer(); }));
    EXPECT_EQ(SDlgItemdel::ShownCount(), shown + 1);
    EXPECT_EQ(List().IndexOfPath(clicked), -1);
    EXPECT_FALSE(QFile::exists(clicked));
    EXPECT_NE(List().IndexOfPath(above), -1);
    EXPECT_NE(List().IndexOfPath(below), -1);
    EXPECT_TRUE(QFile::exists(above));
    EXPECT_TRUE(QFile::exists(below));

    // "找不到音频文件！" for a renamed file that has gone: its own row leaves the list.
    ASSERT_TRUE(QFile::remove(below));
    const int row = List().IndexOfPath(below);
    ASSERT_GE(row, 0);
    answerAfterAPart([](QWidget* prompt) {
        prompt->findChild<QAbstractButton*>(QStringLiteral("btn_ok"))->click();
    });
    window->RecordingsList().RenameTyped(row, QStringLiteral("renamed"));
    ASSERT_TRUE(WaitUntil([&] { return !window->Controller().WaitingForAnswer(); }));
    EXPECT_EQ(SDlgTip::LastShown().mainText, QStringLiteral("找不到音频文件！"));
    EXPECT_EQ(List().IndexOfPath(below), -1);
    EXPECT_NE(List().IndexOfPath(above), -1);
    EXPECT_TRUE(QFile::exists(above));

    AllowPrompts(false);
    SDlgTip::QueueAnswer(SDlgTip::IdClose);
    Click("btn_stop");
    EXPECT_FALSE(window->Controller().IsRecording());
    ASSERT_TRUE(WaitUntil([&] { return !window->Controller().EndAwaited(); }));
}

// A recording's marks go where it goes: renaming it moves its marks in the program's mark store
// and the text file that keeps them beside a WAV; deleting it forgets both; removing only the
// row keeps them with the file that stays.
TEST_F(FlowListTest, RenameAndRemoveTakeTheMarksAlong) {
    OpenWindow();
    AddToneFiles(0.2); // tone300, tone600, tone900 from the top
    const std::filesystem::path folder = dir / "files";
    RecordingMarkStore& marks = window->Marks();
    const QList<RecordingMark> kept{{1200, QStringLiteral("标记 1")},
                                    {3400, QStringLiteral("开场")}};
    ASSERT_TRUE(marks.Write(Q(folder / "tone300.wav"), kept));
    ASSERT_TRUE(marks.Write(Q(folder / "tone600.wav"), kept));
    std::string failure;
    ASSERT_TRUE(WriteMarksText((folder / "tone300.wav").string(), {{1.2, "标记 1"}}, failure));
    const auto exists = [&](const char* name) { return std::filesystem::exists(folder / name); };

    window->RecordingsList().RenameTyped(0, QStringLiteral("会议"));
    EXPECT_EQ(marks.Read(Q(folder / "会议.wav")), kept);
    EXPECT_TRUE(marks.Read(Q(folder / "tone300.wav")).isEmpty());
    EXPECT_TRUE(exists("会议.wav.marks.txt"));
    EXPECT_FALSE(exists("tone300.wav.marks.txt"));

    SDlgItemdel::QueueAnswer(SDlgItemdel::IdOk, true);
    ClickRow(0, "btn_remove");
    EXPECT_TRUE(marks.Read(Q(folder / "会议.wav")).isEmpty());
    EXPECT_FALSE(exists("会议.wav.marks.txt"));

    SDlgItemdel::QueueAnswer(SDlgItemdel::IdOk, false);
    ClickRow(0, "btn_remove");
    EXPECT_EQ(marks.Read(Q(folder / "tone600.wav")), kept); // the file stays, so do its marks
}

#include "library/MainAdapter.h"
#include "library/RecordingRow.h"

#include "tests/support/TempDir.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

QString Q(const std::filesystem::path& p) {
    return QFile::decodeName(QByteArray::fromStdString(p.string()));
}

// The owner's side of the list, recording what the list asked of it.
class ScriptedListener : public IListItemClickListener {
public:
    std::function<bool(int)> play = [](int) { return true; };
    std::function<bool(int)> remove = [](int) { return true; };
    std::function<bool(int, const QString&)> rename = [](int, const QString&) { return true; };
    std::vector<int> played;
    std::vector<int> removed;
    std::vector<std::pair<int, QString>> renamed;

    bool OnItemPlay(int index) override {
        played.push_back(index);
        return play(index);
    }
    bool OnItemRemove(int index) override {
        removed.push_back(index);
        return remove(index);
    }
    bool OnItemRename(int index, const QString& newName) override {
        renamed.emplace_back(index, newName);
        return rename(index, newName);
    }
};

class MainAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(700, 400);
        view.show();
        adapter.SetListener(&listener);
        adapter.SetHistoryFile(Q(dir / "history.ini"));
        adapter.LoadHistory();
    }

    void AddFiles(int count) {
        for (int i = 0; i < count; ++i) {
            adapter.AddRecording(QStringLiteral("/rec/file%1.mp3").arg(i),
                                 QStringLiteral("00:00:0%1").arg(i), QStringLiteral("0.01M"),
                                 QStringLiteral("2024-5-1  12:00:0%1").arg(i));
        }
    }

    QToolButton* Button(int row, const char* name) {
        RecordingRow* widget = adapter.RowAt(row);
        return widget ? widget->findChild<QToolButton*>(QLatin1String(name)) : nullptr;
    }
    QString Skin(int row) { return Button(row, "btn_play")->property("skin").toString(); }
    std::vector<bool> Flags() {
        std::vector<bool> flags;
        for (int i = 0; i < adapter.Count(); ++i) {
            flags.push_back(adapter.PlayFlag(i));
        }
        return flags;
    }

    testsupport::TempDir dir;
    QListView view;
    MainAdapter adapter{&view};
    ScriptedListener listener;
};

} // namespace

TEST_F(MainAdapterTest, NewestFirstWithOneBoundRowPerEntry) {
    AddFiles(3);
    ASSERT_EQ(adapter.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        RecordingRow* row = adapter.RowAt(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Index(), i);
        const auto* name = row->findChild<QLineEdit*>(QStringLiteral("filename"));
        EXPECT_EQ(name->text(), QStringLiteral("file%1.mp3").arg(2 - i));
        EXPECT_EQ(name->toolTip(), name->text());
        EXPECT_FALSE(name->isEnabled());
        EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("filetime"))->text(),
                  QStringLiteral("00:00:0%1").arg(2 - i));
        EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("filedata"))->text(),
                  QStringLiteral("2024-5-1  12:00:0%1").arg(2 - i));
        EXPECT_EQ(Skin(i), QStringLiteral("_skin.btn_play"));
        EXPECT_EQ(Button(i, "btn_play")->toolTip(), QStringLiteral("开始播放"));
    }
    // Kept at once: a second list over the same file reads the same entries.
    MainAdapter reread(nullptr);
    reread.SetHistoryFile(Q(dir / "history.ini"));
    reread.LoadHistory();
    ASSERT_EQ(reread.Count(), 3);
    EXPECT_EQ(reread.EntryAt(0).path, QStringLiteral("/rec/file2.mp3"));
}

// A click on a play button asks the owner for that row; the owner decides what plays and sets
// the mark, which the rows show. (The rules of what plays are the recording flow's.)
TEST_F(MainAdapterTest, PlayClicksAskTheOwnerAndTheMarkShowsTheStopLook) {
    AddFiles(4);
    QTest::mouseClick(Button(0, "btn_play"), Qt::LeftButton);
    EXPECT_EQ(listener.played, std::vector<int>{0});
    EXPECT_EQ(adapter.Playing(), -1) << "the owner sets the mark, not the click";
    adapter.SetPlaying(0);
    EXPECT_EQ(adapter.Playing(), 0);
    EXPECT_EQ(Skin(0), QStringLiteral("_skin.btn_liststop"));
    EXPECT_EQ(Button(0, "btn_play")->toolTip(), QStringLiteral("停止播放"));

    // Another row: only the new one shows the stop look.
    adapter.SetPlaying(2);
    EXPECT_EQ(Flags(), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(Skin(0), QStringLiteral("_skin.btn_play"));
    EXPECT_EQ(Skin(2), QStringLiteral("_skin.btn_liststop"));

    // None: every row shows the play look.
    QTest::mouseClick(Button(2, "btn_play"), Qt::LeftButton);
    EXPECT_EQ(listener.played, (std::vector<int>{0, 2}));
    adapter.SetPlaying(-1);
    EXPECT_EQ(adapter.Playing(), -1);
    EXPECT_EQ(Flags(), std::vector<bool>(4, false));
    EXPECT_EQ(Skin(2), QStringLiteral("_skin.btn_play"));
}

TEST_F(MainAdapterTest, PlayingMarkMovesWithItsEntry) {
    AddFiles(4); // file3 file2 file1 file0
    adapter.SetPlaying(2);
    ASSERT_EQ(adapter.EntryAt(adapter.Playing()).ShownName(), QStringLiteral("file1.mp3"));

    adapter.AddRecording(QStringLiteral("/rec/new.mp3"), {}, {}, {});
    EXPECT_EQ(adapter.Playing(), 3);
    EXPECT_EQ(Skin(3), QStringLiteral("_skin.btn_liststop"));

    adapter.RemoveEntry(0);
    EXPECT_EQ(adapter.Playing(), 2);
    adapter.RemoveEntry(3);
    EXPECT_EQ(adapter.Playing(), 2);
    EXPECT_EQ(adapter.EntryAt(2).ShownName(), QStringLiteral("file1.mp3"));

    adapter.RemoveEntry(2); // the playing one
    EXPECT_EQ(adapter.Playing(), -1);
    EXPECT_EQ(Flags(), std::vector<bool>(2, false));
    EXPECT_EQ(adapter.Count(), 2);
    EXPECT_EQ(adapter.RowAt(1)->Index(), 1);
}

TEST_F(MainAdapterTest, RemoveClickAsksTheOwnerForThatRow) {
    AddFiles(3);
    listener.remove = [this](int index) {
        adapter.RemoveEntry(index);
        return true;
    };
    QTest::mouseClick(Button(1, "btn_remove"), Qt::LeftButton);
    EXPECT_EQ(listener.removed, std::vector<int>{1});
    ASSERT_EQ(adapter.Count(), 2);
    EXPECT_EQ(adapter.EntryAt(0).ShownName(), QStringLiteral("file2.mp3"));
    EXPECT_EQ(adapter.EntryAt(1).ShownName(), QStringLiteral("file0.mp3"));
    // The rows below moved up and act on their own entries.
    QTest::mouseClick(Button(1, "btn_remove"), Qt::LeftButton);
    EXPECT_EQ(listener.removed, (std::vector<int>{1, 1}));
    ASSERT_EQ(adapter.Count(), 1);
    EXPECT_EQ(adapter.EntryAt(0).ShownName(), QStringLiteral("file2.mp3"));
    EXPECT_TRUE(Button(0, "btn_remove")->toolTip() == QStringLiteral("删除"));
}

TEST_F(MainAdapterTest, RenameInPlaceWithEnter) {
    AddFiles(2);
    RecordingRow* row = adapter.RowAt(1);
    auto* edit = row->findChild<QLineEdit*>(QStringLiteral("filename"));
    auto* renameButton = row->findChild<QToolButton*>(QStringLiteral("btn_rename"));
    EXPECT_TRUE(renameButton->isHidden());
    EXPECT_EQ(renameButton->toolTip(), QStringLiteral("重命名"));

    row->BeginRename();
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(edit->selectedText(), QStringLiteral("file0.mp3"));
    QTest::keyClicks(edit, QStringLiteral("meeting.wav"));
    QTest::keyClick(edit, Qt::Key_Return);

    ASSERT_EQ(listener.renamed.size(), 1u);
    EXPECT_EQ(listener.renamed[0].first, 1);
    EXPECT_EQ(listener.renamed[0].second, QStringLiteral("meeting.mp3"));
    EXPECT_EQ(adapter.EntryAt(1).path, QStringLiteral("/rec/meeting.mp3"));
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(edit->text(), QStringLiteral("meeting.mp3"));

    // Kept in the history file at once.
    MainAdapter reread(nullptr);
    reread.SetHistoryFile(Q(dir / "history.ini"));
    reread.LoadHistory();
    EXPECT_EQ(reread.EntryAt(1).path, QStringLiteral("/rec/meeting.mp3"));
}

TEST_F(MainAdapterTest, RefusedOrFailedRenameKeepsTheName) {
    AddFiles(1);
    adapter.RenameEntry(0, QStringLiteral("a:b"));
    EXPECT_TRUE(listener.renamed.empty()); // refused before asking the owner
    EXPECT_EQ(adapter.EntryAt(0).path, QStringLiteral("/rec/file0.mp3"));

    listener.rename = [](int, const QString&) { return false; };
    adapter.RenameEntry(0, QStringLiteral("taken"));
    ASSERT_EQ(listener.renamed.size(), 1u);
    EXPECT_EQ(adapter.EntryAt(0).path, QStringLiteral("/rec/file0.mp3"));
    EXPECT_EQ(adapter.RowAt(0)->findChild<QLineEdit*>(QStringLiteral("filename"))->text(),
              QStringLiteral("file0.mp3"));
}

TEST_F(MainAdapterTest, LosingTheFocusEndsTheRenaming) {
    AddFiles(1);
    QLineEdit other(&view);
    other.show();
    RecordingRow* row = adapter.RowAt(0);
    auto* edit = row->findChild<QLineEdit*>(QStringLiteral("filename"));
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    row->BeginRename();
    edit->setText(QStringLiteral("notes"));
    other.setFocus();
    QApplication::processEvents();
    ASSERT_EQ(listener.renamed.size(), 1u);
    EXPECT_EQ(listener.renamed[0].second, QStringLiteral("notes.mp3"));
    EXPECT_FALSE(edit->isEnabled());
}

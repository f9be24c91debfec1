/*
 * Puts a MainAdapter, its RecordingListView and a HistoryKeeper together over a real QListView and
 * checks what the rows show, what clicks ask for and what reaches the history file. Clicks come
 * out of RecordingListView as requests naming a file path. ScriptedOwner records them and answers,
 * and only that answer, or a direct call on the adapter, changes the entries. The newest entry is
 * row 0, so after AddFiles(n) file i sits at row n - 1 - i.
 */
#include "library/MainAdapter.h"
#include "library/HistoryKeeper.h"
#include "library/RecordingDelegate.h"
#include "library/RecordingListView.h"

#include "tests/support/RecordingListDriver.h"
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

// Hands the path's native bytes to Qt's file name decoding, so a folder with characters outside
// ASCII still comes out as the name Qt would open.
QString PathText(const std::filesystem::path& p) {
    return QFile::decodeName(QByteArray::fromStdString(p.string()));
}

// The owner's side of the list, recording what the list's view asked of it. A rename it
// accepts gives the entry its new name, as the recording flow does.
class ScriptedOwner {
public:
    // By default a remove request is recorded but the row stays; a test that wants it gone sets
    // its own function before clicking.
    std::function<void(const QString&)> remove = [](const QString&) {};
    std::function<bool(const QString&, const QString&)> rename =
        [](const QString&, const QString&) { return true; };
    std::vector<QString> played;
    std::vector<QString> removed;
    std::vector<std::pair<QString, QString>> renamed;

    // The lambdas hold this object and the adapter by address, and the connections name no
    // receiver object, so Qt does not drop them when either goes. Both must live as long as the
    // view can emit.
    void Attach(RecordingListView& view, MainAdapter& list) {
        QObject::connect(&view, &RecordingListView::PlayRequested,
                         [this](const QString& path) { played.push_back(path); });
        QObject::connect(&view, &RecordingListView::RemoveRequested, [this](const QString& path) {
            removed.push_back(path);
            remove(path);
        });
        QObject::connect(&view, &RecordingListView::RenameRequested,
                         [this, &list](const QString& path, const QString& newName) {
                             // Recorded before the answer is known, so a rename the script turns
                             // down still counts as asked.
                             renamed.emplace_back(path, newName);
                             if (rename(path, newName)) {
                                 // The row is looked up by the old path, which the entry still has
                                 // here; SetEntryName changes the path as well as the shown name.
                                 list.SetEntryName(list.IndexOfPath(path), newName);
                             }
                         });
    }
};

class MainAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Showing the view at a fixed size gives the rows real rectangles, which the row height
        // check reads.
        view.resize(700, 400);
        view.show();
        owner.Attach(listView, adapter);
        keeper.Load();
    }

    // Adds file0 first, so it ends up lowest: AddFiles(3) leaves file2 at row 0 with the duration
    // 00:00:02. The times are built from a single digit, so they stay well formed for counts up to
    // 10.
    void AddFiles(int count) {
        for (int i = 0; i < count; ++i) {
            adapter.AddRecording(QStringLiteral("/rec/file%1.mp3").arg(i),
                                 QStringLiteral("00:00:0%1").arg(i), QStringLiteral("0.01M"),
                                 QStringLiteral("2024-5-1  12:00:0%1").arg(i));
        }
    }

    using Part = RecordingDelegate::Part;
    void Click(int row, Part part) { testsupport::ClickRowPart(view, row, part); }
    // Asks the delegate which picture the row would get, so the look is checked without comparing
    // pixels.
    QString Skin(int row) { return RecordingDelegate::PlaySkin(adapter.index(row)); }
    QString Tip(int row, Part part) {
        return listView.Delegate()->ToolTip(adapter.index(row), part);
    }
    QString Text(int row, int role) { return adapter.data(adapter.index(row), role).toString(); }
    // One flag for each row, so a mark left behind on another row fails a test too, not just a
    // missing one.
    std::vector<bool> Flags() {
        std::vector<bool> flags;
        for (int i = 0; i < adapter.Count(); ++i) {
            flags.push_back(adapter.PlayFlag(i));
        }
        return flags;
    }

    // The order of these members matters: the keeper's path is built from dir, and keeper and
    // listView take the view and adapter declared above them. Destruction runs the other way, so
    // what they refer to outlives them.
    testsupport::TempDir dir;
    QListView view;
    MainAdapter adapter;
    HistoryKeeper keeper{adapter, PathText(dir / "history.ini")};
    RecordingListView listView{view, adapter};
    ScriptedOwner owner;
};

} // namespace

TEST_F(MainAdapterTest, NewestFirstWithOnePaintedRowPerEntry) {
    AddFiles(3);
    ASSERT_EQ(adapter.Count(), 3);
    EXPECT_EQ(view.itemDelegate(), listView.Delegate());
    // Row i holds file 2 - i: row 0 is file2.mp3, added last, and row 2 is file0.mp3.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view.visualRect(adapter.index(i)).height(), RecordingDelegate::kRowHeight);
        EXPECT_EQ(Text(i, Qt::DisplayRole), QStringLiteral("file%1.mp3").arg(2 - i));
        EXPECT_EQ(Tip(i, Part::Name), Text(i, Qt::DisplayRole));
        EXPECT_EQ(Text(i, MainAdapter::DurationRole), QStringLiteral("00:00:0%1").arg(2 - i));
        EXPECT_EQ(Text(i, MainAdapter::DateRole), QStringLiteral("2024-5-1  12:00:0%1").arg(2 - i));
        EXPECT_EQ(Skin(i), QStringLiteral("_skin.btn_play"));
        EXPECT_EQ(Tip(i, Part::Play), QStringLiteral("开始播放"));
    }
    EXPECT_EQ(testsupport::RenameEdit(view), nullptr) << "no name is being edited";
    // Kept at once: a second list over the same file reads the same entries.
    MainAdapter reread;
    HistoryKeeper rereadKeeper(reread, PathText(dir / "history.ini"));
    // No save was asked of the first keeper, so whatever is read here was written as the entries
    // were added.
    rereadKeeper.Load();
    ASSERT_EQ(reread.Count(), 3);
    // file2 on top again shows that the order survives the file, not just the number of entries.
    EXPECT_EQ(reread.EntryAt(0).path, QStringLiteral("/rec/file2.mp3"));
}

// A click on a play button asks the owner to play that row's entry, named by its file; the
// owner decides what plays and sets the mark, which the rows show. (The rules of what plays
// are the recording flow's.)
TEST_F(MainAdapterTest, PlayClicksAskTheOwnerAndTheMarkShowsTheStopLook) {
    AddFiles(4); // file3 file2 file1 file0
    Click(0, Part::Play);
    EXPECT_EQ(owner.played, std::vector<QString>{QStringLiteral("/rec/file3.mp3")});
    EXPECT_EQ(adapter.Playing(), -1) << "the owner sets the mark, not the click";
    // ScriptedOwner only records play requests, so the test sets the mark itself.
    adapter.SetPlaying(0);
    EXPECT_EQ(adapter.Playing(), 0);
    EXPECT_EQ(Skin(0), QStringLiteral("_skin.btn_liststop"));
    EXPECT_EQ(Tip(0, Part::Play), QStringLiteral("停止播放"));

    // Another row: only the new one shows the stop look.
    adapter.SetPlaying(2);
    // The mark went from row 0 to row 2 without being cleared in between, so setting it must also
    // take it off the old row.
    EXPECT_EQ(Flags(), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(Skin(0), QStringLiteral("_skin.btn_play"));
    EXPECT_EQ(Skin(2), QStringLiteral("_skin.btn_liststop"));

    // None: every row shows the play look.
    Click(2, Part::Play);
    // A click on the row already playing sends the same request as any other; that it means stop
    // is left to the owner.
    EXPECT_EQ(owner.played, (std::vector<QString>{QStringLiteral("/rec/file3.mp3"),
                                                  QStringLiteral("/rec/file1.mp3")}));
    adapter.SetPlaying(-1);
    EXPECT_EQ(adapter.Playing(), -1);
    EXPECT_EQ(Flags(), std::vector<bool>(4, false));
    EXPECT_EQ(Skin(2), QStringLiteral("_skin.btn_play"));
}

TEST_F(MainAdapterTest, PlayingMarkMovesWithItsEntry) {
    AddFiles(4); // file3 file2 file1 file0
    // The mark is set by row but belongs to the entry, here file1. Each step below changes the
    // rows around it and expects the index to follow.
    adapter.SetPlaying(2);
    ASSERT_EQ(adapter.EntryAt(adapter.Playing()).ShownName(), QStringLiteral("file1.mp3"));

    // The new entry takes row 0 and pushes file1 from row 2 to row 3.
    adapter.AddRecording(QStringLiteral("/rec/new.mp3"), {}, {}, {});
    EXPECT_EQ(adapter.Playing(), 3);
    EXPECT_EQ(Skin(3), QStringLiteral("_skin.btn_liststop"));

    // Removing new.mp3, above the mark, brings file1 back to row 2.
    adapter.RemoveEntry(0);
    EXPECT_EQ(adapter.Playing(), 2);
    // Row 3 is file0, below the mark, so the index must not move.
    adapter.RemoveEntry(3);
    EXPECT_EQ(adapter.Playing(), 2);
    EXPECT_EQ(adapter.EntryAt(2).ShownName(), QStringLiteral("file1.mp3"));

    adapter.RemoveEntry(2); // the playing one
    EXPECT_EQ(adapter.Playing(), -1);
    // Checked over both remaining rows: no neighbour inherits the mark of the removed entry.
    EXPECT_EQ(Flags(), std::vector<bool>(2, false));
    EXPECT_EQ(adapter.Count(), 2);
    EXPECT_EQ(Skin(1), QStringLiteral("_skin.btn_play"));
}

TEST_F(MainAdapterTest, RemoveClickAsksTheOwnerForThatRow) {
    AddFiles(3); // file2 file1 file0
    // The row is looked up from the path when the request arrives, as rows shift with each
    // removal.
    owner.remove = [this](const QString& path) { adapter.RemoveEntry(adapter.IndexOfPath(path)); };
    Click(1, Part::Remove);
    EXPECT_EQ(owner.removed, std::vector<QString>{QStringLiteral("/rec/file1.mp3")});
    ASSERT_EQ(adapter.Count(), 2);
    EXPECT_EQ(adapter.EntryAt(0).ShownName(), QStringLiteral("file2.mp3"));
    EXPECT_EQ(adapter.EntryAt(1).ShownName(), QStringLiteral("file0.mp3"));
    // The rows below moved up and act on their own entries.
    Click(1, Part::Remove);
    EXPECT_EQ(owner.removed, (std::vector<QString>{QStringLiteral("/rec/file1.mp3"),
                                                   QStringLiteral("/rec/file0.mp3")}));
    ASSERT_EQ(adapter.Count(), 1);
    EXPECT_EQ(adapter.EntryAt(0).ShownName(), QStringLiteral("file2.mp3"));
    EXPECT_TRUE(Tip(0, Part::Remove) == QStringLiteral("删除"));
}

TEST_F(MainAdapterTest, RenameInPlaceWithEnter) {
    AddFiles(2); // file1 file0
    EXPECT_EQ(Tip(1, Part::Rename), QStringLiteral("重命名"));

    Click(1, Part::Rename);
    QLineEdit* edit = testsupport::RenameEdit(view);
    ASSERT_NE(edit, nullptr);
    // The whole name is selected when the editor opens, so the keys typed next replace it instead
    // of adding to it.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("file0.mp3"));
    QTest::keyClicks(edit, QStringLiteral("meeting.wav"));
    QTest::keyClick(edit, Qt::Key_Return);

    // One request, not two: Return closes the editor, and losing the focus would by itself end a
    // renaming as well.
    ASSERT_EQ(owner.renamed.size(), 1u);
    EXPECT_EQ(owner.renamed[0].first, QStringLiteral("/rec/file0.mp3"));
    // The typed .wav is dropped and the recording's own extension kept, so meeting.wav arrives as
    // meeting.mp3.
    EXPECT_EQ(owner.renamed[0].second, QStringLiteral("meeting.mp3"));
    EXPECT_EQ(adapter.EntryAt(1).path, QStringLiteral("/rec/meeting.mp3"));
    EXPECT_EQ(testsupport::RenameEdit(view), nullptr) << "the renaming ended";
    EXPECT_EQ(Text(1, Qt::DisplayRole), QStringLiteral("meeting.mp3"));

    // Kept in the history file at once.
    MainAdapter reread;
    HistoryKeeper rereadKeeper(reread, PathText(dir / "history.ini"));
    rereadKeeper.Load();
    EXPECT_EQ(reread.EntryAt(1).path, QStringLiteral("/rec/meeting.mp3"));
}

TEST_F(MainAdapterTest, RefusedOrFailedRenameKeepsTheName) {
    AddFiles(1);
    // RenameTyped takes the text directly, so no editor is opened here. The colon makes the name
    // unacceptable.
    listView.RenameTyped(0, QStringLiteral("a:b"));
    EXPECT_TRUE(owner.renamed.empty()); // refused before asking the owner
    EXPECT_EQ(adapter.EntryAt(0).path, QStringLiteral("/rec/file0.mp3"));

    owner.rename = [](const QString&, const QString&) { return false; };
    listView.RenameTyped(0, QStringLiteral("taken"));
    // A count of one also shows that the first name, a:b, never reached the owner.
    ASSERT_EQ(owner.renamed.size(), 1u);
    EXPECT_EQ(adapter.EntryAt(0).path, QStringLiteral("/rec/file0.mp3"));
    EXPECT_EQ(Text(0, Qt::DisplayRole), QStringLiteral("file0.mp3"));
}

TEST_F(MainAdapterTest, LosingTheFocusEndsTheRenaming) {
    AddFiles(1);
    // A child of the view, so the focus can move away from the editor while the window stays
    // active.
    QLineEdit other(&view);
    other.show();
    view.activateWindow();
    // Focus only moves to a widget in an active window; without this wait the setFocus below might
    // not reach the editor as a loss of focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    Click(0, Part::Rename);
    QLineEdit* edit = testsupport::RenameEdit(view);
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("notes"));
    other.setFocus();
    // Lets pending events run, so an editor that is closed through the event loop is gone before
    // the checks.
    QApplication::processEvents();
    ASSERT_EQ(owner.renamed.size(), 1u);
    EXPECT_EQ(owner.renamed[0].second, QStringLiteral("notes.mp3"));
    EXPECT_EQ(testsupport::RenameEdit(view), nullptr);
}

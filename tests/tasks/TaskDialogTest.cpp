// The task dialogs with real widgets: the creation dialog's proposal, spin and typing rules,
// checks and prompts, and the task lists' rows, colours and removal with confirmation.
#include "tasks/CTriggerTask.h"
#include "tasks/SDlgTask.h"
#include "tasks/SDlgTriList.h"
#include "tasks/TaskAdapter.h"
#include "tasks/TaskRowDelegate.h"
#include "tests/support/TempDir.h"
#include "tests/tasks/TaskTestSupport.h"
#include "windows/SDlgTip.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tasktest;

namespace {

// Searches the whole widget tree by object name and gives null when no child has that name and
// type. Most callers dereference the result directly, so a renamed widget crashes the test instead
// of failing a check.
template <typename T> T* Find(QWidget* parent, const char* name) {
    return parent->findChild<T*>(QLatin1String(name));
}
QString Text(QWidget* parent, const char* name) {
    return Find<QLineEdit>(parent, name)->text();
}

// Replaces the text of a line edit as a user would. ASCII text goes through real key events, so
// the dialog's reaction to typing is exercised; other text, such as 每天 or a Chinese task name, is
// inserted in one step.
void TypeInto(QWidget* dialog, const char* name, const QString& text) {
    auto* edit = Find<QLineEdit>(dialog, name);
    edit->clear();
    bool ascii = true;
    for (QChar c : text) {
        ascii = ascii && c.unicode() < 0x80;
    }
    if (ascii) {
        QTest::keyClicks(edit, text);
    } else {
        edit->insert(text); // the test library types only ASCII keys
    }
}

// Runs the creation dialog against an empty store in a temporary folder and a clock that moves
// only when a test sets it. Expected dates and times are therefore fixed values, derived from
// 2024-05-01 14:55:20 unless the test sets another time.
class TaskDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Queued answers and the record of shown prompts are static in SDlgTip and outlive a test,
        // so they are cleared before each one.
        SDlgTip::ClearAnswers();
        SDlgTip::ResetShown();
        store.LoadTasks(File());
        clock.Set(2024, 5, 1, 14, 55, 20);
    }
    void TearDown() override { SDlgTip::ClearAnswers(); }
    std::wstring File() const { return (dir / "usersetting.ini").wstring(); }

    // A creation dialog set up as the main window does (MP3, second bitrate item).
    std::unique_ptr<SDlgTask> MakeTaskDialog() {
        auto dialog = std::make_unique<SDlgTask>(nullptr, store, &clock);
        // The settings are assigned before Initialize, which fills the read-only boxes from them.
        dialog->source = RecordSource::Both;
        dialog->sampleRate = 44100;
        dialog->channels = 2;
        dialog->bitrateIndex = 1;
        dialog->format = QStringLiteral("mp3");
        dialog->Initialize();
        dialog->show(); // clicks reach only shown widgets
        return dialog;
    }

    // Presses OK while the failure prompt (if any) is answered with "确定".
    void PressOk(SDlgTask& dialog) {
        // The answer has to be waiting before the click, because the prompt opens and is answered
        // while the click is being handled. When OK succeeds the answer is left unused, and
        // clearing it keeps it from answering a later prompt.
        SDlgTip::QueueAnswer(SDlgTip::IdOk);
        QTest::mouseClick(Find<QPushButton>(&dialog, "btn_ok"), Qt::LeftButton);
        SDlgTip::ClearAnswers();
    }

    testsupport::TempDir dir;
    ManualClock clock;
    CTriggerTask store;
};

// 14:55:20 plus ten minutes gives the proposed start of 15:05:20 on the same day. The proposed
// length happens to be ten minutes as well, but it is a separate field.
TEST_F(TaskDialogTest, ProposesTodayAndTenMinutesFromNow) {
    auto dialog = MakeTaskDialog();
    EXPECT_EQ(Text(dialog.get(), "edit_data"), QStringLiteral("2024-05-01"));
    EXPECT_EQ(Text(dialog.get(), "edit_start"), QStringLiteral("15:05:20"));
    EXPECT_EQ(Text(dialog.get(), "edit_length"), QStringLiteral("00:10:00"));
    EXPECT_EQ(Text(dialog.get(), "name_ed"), QStringLiteral("Task_1"));
    EXPECT_TRUE(Find<QRadioButton>(dialog.get(), "radio_1")->isChecked());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("创建任务"));
    EXPECT_EQ(dialog->size(), QSize(730, 638));

    // The limits for date and times are the lengths of their full forms: 10 characters for
    // 2024-05-01 and 8 for 15:05:20.
    const struct {
        const char* name;
        int maxLength;
    } limits[] = {{"name_ed", 20}, {"edit_data", 10}, {"edit_start", 8}, {"edit_length", 8}};
    for (const auto& limit : limits) {
        auto* edit = Find<QLineEdit>(dialog.get(), limit.name);
        EXPECT_EQ(edit->maxLength(), limit.maxLength) << limit.name;
        EXPECT_EQ(edit->contextMenuPolicy(), Qt::NoContextMenu) << limit.name;
    }
    // These four only mirror the main window's settings, so the user cannot edit them here.
    for (const char* name : {"source_ed", "bit_ed", "channel_ed", "hz_ed"}) {
        EXPECT_FALSE(Find<QLineEdit>(dialog.get(), name)->isEnabled()) << name;
    }
}

// 23:55:00 plus ten minutes is 00:05:00 of the next day. The last day of December makes the carry
// pass through day, month and year at once.
TEST_F(TaskDialogTest, ProposalFromTenToMidnightIsTomorrow) {
    clock.Set(2024, 12, 31, 23, 55, 0);
    auto dialog = MakeTaskDialog();
    EXPECT_EQ(Text(dialog.get(), "edit_data"), QStringLiteral("2025-01-01"));
    EXPECT_EQ(Text(dialog.get(), "edit_start"), QStringLiteral("00:05:00"));
}

TEST_F(TaskDialogTest, ShowsTheMainWindowsRecordingSettings) {
    // The meaning of bitrateIndex depends on the format: mp3 and m4a look up a rate (1 gives
    // 128kbps, 2 gives 192kbps), ogg and flac show the number itself, and wav has no such setting
    // and shows a fixed text.
    const struct {
        const char* format;
        int bitrateIndex;
        RecordSource source;
        int channels;
        int rate;
        const char* bit;
        const char* sourceText;
        const char* channelText;
    } cases[] = {
        {"mp3", 1, RecordSource::Both, 2, 44100, "128kbps", "麦克风和系统声音", "立体声"},
        {"wav", 0, RecordSource::Microphone, 1, 48000, "无可用设置", "麦克风", "单声道"},
        {"ogg", 3, RecordSource::SystemSound, 2, 22050, "3", "系统声音", "立体声"},
        {"flac", 9, RecordSource::Both, 2, 96000, "9", "麦克风和系统声音", "立体声"},
        {"m4a", 2, RecordSource::Both, 1, 44100, "192kbps", "麦克风和系统声音", "单声道"},
    };
    for (const auto& c : cases) {
        // Built directly and not with MakeTaskDialog, which would fix the settings and call
        // Initialize before the case could supply its own. The dialog need not be shown, since
        // nothing is clicked.
        SDlgTask dialog(nullptr, store, &clock);
        dialog.format = QString::fromUtf8(c.format);
        dialog.bitrateIndex = c.bitrateIndex;
        dialog.source = c.source;
        dialog.channels = c.channels;
        dialog.sampleRate = c.rate;
        dialog.Initialize();
        EXPECT_EQ(Text(&dialog, "bit_ed"), QString::fromUtf8(c.bit)) << c.format;
        EXPECT_EQ(Text(&dialog, "source_ed"), QString::fromUtf8(c.sourceText)) << c.format;
        EXPECT_EQ(Text(&dialog, "channel_ed"), QString::fromUtf8(c.channelText)) << c.format;
        EXPECT_EQ(Text(&dialog, "hz_ed"), QStringLiteral("%1Hz").arg(c.rate)) << c.format;
    }
}

// Choosing daily replaces the date with 每天, and going back to once writes a date again. The clock
// moves on a day between the clicks, so a dialog that merely restored its first proposal would
// show 2024-05-01 and fail.
TEST_F(TaskDialogTest, TriggerChoiceSetsTheDate) {
    auto dialog = MakeTaskDialog();
    QTest::mouseClick(Find<QRadioButton>(dialog.get(), "radio_2"), Qt::LeftButton);
    EXPECT_EQ(Text(dialog.get(), "edit_data"), QStringLiteral("每天"));
    EXPECT_EQ(dialog->Trigger(), TriggerMode::TriggerDaily);
    clock.Set(2024, 5, 2, 9, 0, 0); // the date as of the click
    QTest::mouseClick(Find<QRadioButton>(dialog.get(), "radio_1"), Qt::LeftButton);
    EXPECT_EQ(Text(dialog.get(), "edit_data"), QStringLiteral("2024-05-02"));
    EXPECT_EQ(dialog->Trigger(), TriggerMode::TriggerOnce);
}

// The spin boxes serve as up and down buttons: their own value gives only the direction of a step,
// while the time is held elsewhere in the dialog. That is why the start values 2 and 0 have no
// relation to the times shown.
TEST_F(TaskDialogTest, SpinButtonsStepTheHeldTimeBySeconds) {
    clock.Set(2024, 5, 1, 23, 49, 59); // proposes 23:59:59 today
    auto dialog = MakeTaskDialog();
    auto* spinLength = Find<QSpinBox>(dialog.get(), "spin_length");
    auto* spinTime = Find<QSpinBox>(dialog.get(), "spin_time");
    EXPECT_EQ(spinTime->value(), 2);
    EXPECT_EQ(spinLength->value(), 0);

    spinLength->stepUp();
    EXPECT_EQ(Text(dialog.get(), "edit_length"), QStringLiteral("00:10:01"));
    spinLength->stepDown();
    spinLength->stepDown(); // wraps from 0 to 100: still a step down
    EXPECT_EQ(Text(dialog.get(), "edit_length"), QStringLiteral("00:09:59"));
    // 00:09:59 is 599 seconds, so 598 steps leave one. On the way the spin box passes its wrap
    // several more times, and each wrap must still count as a single step down.
    for (int i = 0; i < 598; ++i) {
        spinLength->stepDown();
    }
    EXPECT_EQ(Text(dialog.get(), "edit_length"), QStringLiteral("00:00:01"));
    spinLength->stepDown();
    EXPECT_EQ(Text(dialog.get(), "edit_length"), QStringLiteral("00:00:00"));

    EXPECT_EQ(Text(dialog.get(), "edit_start"), QStringLiteral("23:59:59"));
    // The start is a time of day, so a step up from the last second of the day goes round to
    // midnight.
    spinTime->stepUp();
    EXPECT_EQ(Text(dialog.get(), "edit_start"), QStringLiteral("00:00:00"));

    // Typed text is taken only by OK; a spin click steps the held value and replaces it.
    TypeInto(dialog.get(), "edit_start", QStringLiteral("08:00:00"));
    // The held value is still the 00:00:00 of the previous step, so the result is 00:00:01; had
    // the typed text been taken, it would be 08:00:01.
    spinTime->stepUp();
    EXPECT_EQ(Text(dialog.get(), "edit_start"), QStringLiteral("00:00:01"));
}

// Hours are held to 23 and minutes and seconds to 59, separately: 25:70:99 becomes 23:59:59, with
// no carry from one part to the next. The length box follows the same rule, so no length of a day
// or more can be typed. A value within the limits stays as typed.
TEST_F(TaskDialogTest, TypingIsLimitedToATimeOfDay) {
    auto dialog = MakeTaskDialog();
    TypeInto(dialog.get(), "edit_start", QStringLiteral("25:70:99"));
    EXPECT_EQ(Text(dialog.get(), "edit_start"), QStringLiteral("23:59:59"));
    TypeInto(dialog.get(), "edit_length", QStringLiteral("99:99:99"));
    EXPECT_EQ(Text(dialog.get(), "edit_length"), QStringLiteral("23:59:59"));
    TypeInto(dialog.get(), "edit_length", QStringLiteral("01:30:00"));
    EXPECT_EQ(Text(dialog.get(), "edit_length"), QStringLiteral("01:30:00"));
}

TEST_F(TaskDialogTest, RefusesBadInputWithTheFailurePrompt) {
    // This task exists for the first case only, whose start is the same 15:05:20. The other cases
    // use different times, so their refusal has to come from the bad field and not from a clash.
    ASSERT_TRUE(store.AddTask(MakeTask(L"daily", L"每天", L"15:05:20")));
    const struct {
        const char* why;
        const char* start;
        const char* date;
        const char* length;
        bool daily;
    } cases[] = {
        {"clash with a daily task", "15:05:20", "2024-05-01", "00:10:00", false},
        {"length 00:00:00", "16:00:00", "2024-05-01", "00:00:00", false},
        {"five-character start", "12:30", "2024-05-01", "00:10:00", false},
        {"letters in the start", "12:3a:00", "2024-05-01", "00:10:00", false},
        {"date without dashes", "16:00:00", "20240501", "00:10:00", false},
        {"date that does not exist", "16:00:00", "2024-02-30", "00:10:00", false},
        {"daily chosen, a date typed", "16:00:00", "2024-05-01", "00:10:00", true},
        {"once chosen, 每天 typed", "16:00:00", "每天", "00:10:00", false},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, so that no text or radio choice carries over from the case
        // before.
        auto dialog = MakeTaskDialog();
        if (c.daily) {
            // Clicked before the fields are typed, because the click writes 每天 into the date box
            // and would overwrite the typed date.
            QTest::mouseClick(Find<QRadioButton>(dialog.get(), "radio_2"), Qt::LeftButton);
        }
        TypeInto(dialog.get(), "edit_start", QString::fromUtf8(c.start));
        TypeInto(dialog.get(), "edit_data", QString::fromUtf8(c.date));
        TypeInto(dialog.get(), "edit_length", QString::fromUtf8(c.length));
        // Resets the count, so that the check below sees the prompts of this case alone.
        SDlgTip::ResetShown();
        PressOk(*dialog);
        EXPECT_EQ(SDlgTip::ShownCount(), 1) << c.why;
        const TipPrompt shown = SDlgTip::LastShown();
        EXPECT_EQ(shown.title, QStringLiteral("提示")) << c.why;
        // The prompt is the same for each kind of bad input: even a malformed date is reported
        // with the text about a time conflict.
        EXPECT_EQ(shown.mainText, QStringLiteral("创建失败！")) << c.why;
        EXPECT_EQ(shown.secondText, QStringLiteral("开始时间与其他任务时间冲突!")) << c.why;
        EXPECT_EQ(shown.iconSkin, QString()) << c.why;
        EXPECT_EQ(shown.okCaption, QStringLiteral("确定")) << c.why;
        EXPECT_EQ(shown.noCaption, QStringLiteral("取消")) << c.why;
        EXPECT_FALSE(dialog->Added()) << c.why;
        // 0 is the result of a dialog that has not been finished. The typed start must still be
        // there too, so the user can correct it.
        EXPECT_EQ(dialog->result(), 0) << c.why << ": the dialog stays open";
        EXPECT_EQ(Text(dialog.get(), "edit_start"), QString::fromUtf8(c.start)) << c.why;
    }
    // Only the daily task added at the top remains, so none of the refused inputs reached the
    // store.
    EXPECT_EQ(store.DailyTasks().size(), 1u);
    EXPECT_TRUE(store.OnceTasks().empty());
}

// Follows an accepted task from the boxes into the store, first as a one-time task and then as a
// daily one. One-time tasks are filed under their date, daily tasks in a list of their own.
TEST_F(TaskDialogTest, OkAddsTheTaskWithTheMainWindowsSettings) {
    auto dialog = MakeTaskDialog();
    TypeInto(dialog.get(), "name_ed", QStringLiteral("早会"));
    TypeInto(dialog.get(), "edit_length", QStringLiteral("01:02:05"));
    PressOk(*dialog);
    // PressOk had an answer ready, but success must not show any prompt.
    EXPECT_EQ(SDlgTip::ShownCount(), 0);
    EXPECT_TRUE(dialog->Added());
    EXPECT_EQ(dialog->result(), SDlgTip::IdOk);
    const auto tasks = store.OnceTasks()[L"2024-05-01"];
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].name, L"早会");
    // The stored start joins date and time with two spaces; a daily task has 每天 in the place of
    // the date.
    EXPECT_EQ(tasks[0].startText, L"2024-05-01  15:05:20");
    // 01:02:05 is 3600 + 120 + 5 = 3725 seconds.
    EXPECT_EQ(tasks[0].lengthSeconds, 3725);
    EXPECT_EQ(tasks[0].source, RecordSource::Both);
    EXPECT_EQ(tasks[0].bitrateIndex, 1);
    EXPECT_EQ(tasks[0].sampleRate, 44100);
    EXPECT_EQ(tasks[0].channels, 2);
    EXPECT_EQ(tasks[0].format, L"mp3");
    EXPECT_EQ(tasks[0].state, TaskState::TaskPending);
    EXPECT_EQ(tasks[0].trigger, TriggerMode::TriggerOnce);

    auto daily = MakeTaskDialog();
    // The click alone supplies the 每天 that the daily task needs as its date; the test types only
    // the time.
    QTest::mouseClick(Find<QRadioButton>(daily.get(), "radio_2"), Qt::LeftButton);
    TypeInto(daily.get(), "edit_start", QStringLiteral("07:00:00"));
    PressOk(*daily);
    EXPECT_TRUE(daily->Added());
    ASSERT_EQ(store.DailyTasks().size(), 1u);
    EXPECT_EQ(store.DailyTasks()[0].startText, L"每天  07:00:00");
}

// The two ways out give different results, IdCancel for the button and IdClose for the title bar,
// and neither adds the proposed task.
TEST_F(TaskDialogTest, CancelAndCloseResults) {
    auto cancelled = MakeTaskDialog();
    QTest::mouseClick(Find<QPushButton>(cancelled.get(), "btn_cancel"), Qt::LeftButton);
    EXPECT_EQ(cancelled->result(), SDlgTip::IdCancel);
    auto closed = MakeTaskDialog();
    QTest::mouseClick(Find<QToolButton>(closed.get(), "btn_close"), Qt::LeftButton);
    EXPECT_EQ(closed->result(), SDlgTip::IdClose);
    EXPECT_TRUE(store.OnceTasks().empty());
}

// Adds a second store, loaded from a file with one daily and three dated tasks in four different
// states. The base class's store stays empty and plays no part in these tests.
class TaskListTest : public TaskDialogTest {
protected:
    void SetUp() override {
        TaskDialogTest::SetUp();
        // States as the scheduler and the main window leave them, written by hand.
        auto conflict = MakeTask(L"conflict", L"2024-05-02", L"09:00:00", 3725);
        // The only task on its date, with a length of 3725 seconds that the list has to show as
        // 01:02:05.
        conflict.state = TaskState::TaskConflict;
        conflict.source = RecordSource::Microphone;
        auto done = MakeTask(L"done", L"2024-05-01", L"10:00:00");
        done.state = TaskState::TaskDone;
        done.source = RecordSource::SystemSound;
        auto running = MakeTask(L"running", L"2024-05-01", L"11:00:00");
        running.state = TaskState::TaskRunning;
        const auto daily = MakeTask(L"daily", L"每天", L"07:00:00");
        // [All] names the groups, and each group has a section with its size and its tasks
        // numbered from 0. The groups are out of order on purpose, with the later date first and
        // 每天 in the middle, so the row order seen in the tests cannot simply be the file's order.
        WriteUtf16File(dir / "list.ini", Lines({L"[All]", L"size=3", L"0=2024-05-02", L"1=每天",
                                                L"2=2024-05-01", L"[2024-05-02]", L"size=1"}) +
                                             TaskLines(0, conflict) +
                                             Lines({L"[每天]", L"size=1"}) + TaskLines(0, daily) +
                                             Lines({L"[2024-05-01]", L"size=2"}) +
                                             TaskLines(0, done) + TaskLines(1, running));
        listStore.LoadTasks((dir / "list.ini").wstring());
    }

    using Column = TaskRowDelegate::Column;

    // The text a row shows in `column`.
    static QString Cell(TaskAdapter* adapter, int row, Column column) {
        return TaskRowDelegate::CellText(adapter->index(row), column);
    }
    // The list of a dialog, its rows laid out.
    static QListView* List(QWidget* dialog) {
        // A list view lays out its items lazily. Without the forced layout, the row rectangles
        // used for clicking could be empty or out of date.
        auto* view = Find<QListView>(dialog, "lv_test");
        view->doItemsLayout();
        return view;
    }
    // The centre of the remove button of `row` as the list shows it.
    static QPoint RemoveButton(QListView* view, int row) {
        // The button is painted by the delegate and is not a widget, so it cannot be found by
        // name. Its place is computed from the row's rectangle, in viewport coordinates.
        return TaskRowDelegate::RemoveButtonRect(view->visualRect(view->model()->index(row, 0)))
            .center();
    }
    static void ClickRemove(QListView* view, int row) {
        // Sent to the viewport, the child widget that receives an item view's mouse events; the
        // coordinates match it as well.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RemoveButton(view, row));
    }

    CTriggerTask listStore;
};

TEST_F(TaskListTest, RowsDailyFirstThenByDateWithStateColours) {
    SDlgTriList dialog(nullptr, listStore);
    dialog.Initialize();
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("任务列表"));
    EXPECT_EQ(dialog.size(), QSize(730, 376));
    const struct {
        const char* name;
        const char* state;
        const char* color;
        const char* start;
        const char* length;
        const char* mode;
    } rows[] = {
        {"daily", "未执行", "#555555", "每天  07:00:00", "00:10:00", "麦克风和系统声音"},
        {"done", "已完成", "#555555", "2024-05-01  10:00:00", "00:10:00", "系统声音"},
        {"running", "执行中", "#555555", "2024-05-01  11:00:00", "00:10:00", "麦克风和系统声音"},
        {"conflict", "有冲突", "#dd2421", "2024-05-02  09:00:00", "01:02:05", "麦克风"},
    };
    // The adapter supplies the rows in display order: the daily task, then the two of 2024-05-01
    // in their file order, then the one of 2024-05-02.
    TaskAdapter* adapter = dialog.Adapter();
    ASSERT_EQ(adapter->Count(), 4);
    QListView* view = List(&dialog);
    // Ties the checks below to the screen: they ask TaskRowDelegate for texts and colours, which
    // says something about the list only if the view draws with the adapter's delegate.
    ASSERT_EQ(view->itemDelegate(), adapter->Delegate());
    for (int i = 0; i < 4; ++i) {
        const QModelIndex index = adapter->index(i);
        EXPECT_EQ(Cell(adapter, i, Column::Name), QString::fromUtf8(rows[i].name));
        EXPECT_EQ(Cell(adapter, i, Column::State), QString::fromUtf8(rows[i].state))
            << rows[i].name;
        EXPECT_EQ(index.data(TaskAdapter::StateColorRole).toString(),
                  QString::fromUtf8(rows[i].color));
        EXPECT_EQ(TaskRowDelegate::CellColour(index, Column::State), QColor(rows[i].color))
            << rows[i].name;
        EXPECT_EQ(Cell(adapter, i, Column::Start), QString::fromUtf8(rows[i].start));
        EXPECT_EQ(Cell(adapter, i, Column::Length), QString::fromUtf8(rows[i].length));
        EXPECT_EQ(Cell(adapter, i, Column::Source), QString::fromUtf8(rows[i].mode));
        // The remove button drawn in row i belongs to row i.
        EXPECT_EQ(view->indexAt(RemoveButton(view, i)).row(), i);
        EXPECT_EQ(view->visualRect(index).height(), 41);
    }
    const char* headers[] = {"hdr_name",   "hdr_state", "hdr_start",
                             "hdr_length", "hdr_mode",  "hdr_action"};
    const char* headerTexts[] = {"任务名称", "状态", "开始时间", "时长", "录制模式", "操作"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Find<QLabel>(&dialog, headers[i])->text(), QString::fromUtf8(headerTexts[i]));
    }
    QTest::mouseClick(Find<QToolButton>(&dialog, "btn_close"), Qt::LeftButton);
    // Closing this list gives 0, unlike the creation dialog, whose close button gives IdClose.
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(TaskListTest, RemovalAsksFirstAndActsOnTheStoreAtOnce) {
    {
        // The inner scope destroys this dialog before the next list is built, so what that list
        // shows can come only from the store.
        SDlgTask dialog(nullptr, listStore, &clock);
        dialog.Initialize();
        dialog.show();
        TaskAdapter* adapter = dialog.Adapter();
        ASSERT_EQ(adapter->Count(), 4);

        // "取消" keeps the row and the task.
        QListView* view = List(&dialog);
        SDlgTip::QueueAnswer(SDlgTip::IdCancel);
        // Row 1 is "done", since the daily task takes row 0. It shares its date with "running", so
        // a removal has to pick the right one of the two tasks in that group.
        ClickRemove(view, 1);
        const TipPrompt shown = SDlgTip::LastShown();
        EXPECT_EQ(shown.title, QStringLiteral("提醒"));
        EXPECT_EQ(shown.mainText, QStringLiteral("是否在列表中删除该计划任务？"));
        EXPECT_EQ(shown.secondText, QString());
        EXPECT_EQ(shown.iconSkin, QString());
        EXPECT_EQ(shown.okCaption, QStringLiteral("确定"));
        EXPECT_EQ(shown.noCaption, QStringLiteral("取消"));
        EXPECT_EQ(adapter->Count(), 4);
        EXPECT_EQ(listStore.OnceTasks()[L"2024-05-01"].size(), 2u);

        // "确定" removes both; the later rows move up with new indexes.
        SDlgTip::QueueAnswer(SDlgTip::IdOk);
        ClickRemove(view, 1);
        ASSERT_EQ(adapter->Count(), 3);
        EXPECT_EQ(Cell(adapter, 1, Column::Name), QStringLiteral("running"));
        // Lays the rows out again after the removal, so that the button of row 2 is looked up at
        // its new place.
        view->doItemsLayout();
        EXPECT_EQ(view->indexAt(RemoveButton(view, 2)).row(), 2);
        // Closing the dialog does not bring it back.
        QTest::mouseClick(Find<QPushButton>(&dialog, "btn_cancel"), Qt::LeftButton);
    }
    SDlgTriList list(nullptr, listStore);
    list.Initialize();
    ASSERT_EQ(list.Adapter()->Count(), 3);
    // The removal was made in the other dialog, yet this one lacks the task too: both work on the
    // same store.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(list.Adapter()->Row(i).name, L"done");
    }
    // A second store reading the same file stands for a restart of the program. The test itself
    // saves nothing, so the removal must have written the file.
    CTriggerTask restarted;
    restarted.LoadTasks((dir / "list.ini").wstring());
    const auto tasks = restarted.OnceTasks()[L"2024-05-01"];
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].name, L"running");
}

TEST_F(TaskListTest, RemoveButtonOfARowRemovesThatRowsTask) {
    SDlgTriList dialog(nullptr, listStore);
    dialog.Initialize();
    dialog.show();
    TaskAdapter* adapter = dialog.Adapter();
    ASSERT_EQ(adapter->Count(), 4);
    QListView* view = List(&dialog);

    // A click on the row beside its button removes nothing.
    const QRect conflictRow = view->visualRect(adapter->index(3));
    // No answer is queued for this click, as a click outside the button is not expected to ask
    // anything.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      TaskRowDelegate::CellRect(conflictRow, Column::Name).center());
    EXPECT_EQ(adapter->Count(), 4);

    SDlgTip::QueueAnswer(SDlgTip::IdOk);
    // Row 3 is "conflict", the last row, and the check after it makes sure that this task went and
    // not a neighbour.
    ClickRemove(view, 3);
    ASSERT_EQ(adapter->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(adapter->Row(i).name, L"conflict");
    }
    // It was the only task of its date, so the date's group must go too and not stay behind empty.
    // count is used because the subscript operator would create the missing entry.
    EXPECT_EQ(listStore.OnceTasks().count(L"2024-05-02"), 0u);
    CTriggerTask restarted;
    restarted.LoadTasks((dir / "list.ini").wstring());
    // The emptied date must not come back from the file either.
    EXPECT_EQ(restarted.OnceTasks().count(L"2024-05-02"), 0u);
}

} // namespace

// The player below the recordings list in the real program, heard on the sound server's
// output: a recording whose sound tells its own time (second k holds a tone of 400 + 100 k Hz)
// is selected, played from a click on its seek bar and from a click on one of its marks, and
// what the speakers play then is the recording at the chosen moment. A mark renamed in the
// player is renamed in the file's chapters.
#include "tests/app/FlowTestFixture.h"

#include "library/CallPictureBar.h"
#include "library/PlayerPanel.h"
#include "library/RecordingDelegate.h"
#include "library/RecordingMarks.h"
#include "tests/support/ChapterProbe.h"
#include "tests/support/PulseTone.h"
#include "tests/support/RecordingListDriver.h"
#include "tests/support/ToneAnalysis.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

using namespace flowtest;

namespace {

constexpr int kSeconds = 10;
constexpr int kMonitorHz = 48000;

double SecondHz(int second) {
    return 400.0 + 100.0 * second;
}

// For each 50 ms block of what was heard: the second whose tone sounds in it, -1 for none.
std::vector<int> HeardSeconds(const std::vector<float>& mono) {
    const size_t block = kMonitorHz / 20;
    std::vector<int> seconds;
    for (size_t start = 0; start + block <= mono.size(); start += block) {
        const std::vector<float> part(mono.begin() + static_cast<long>(start),
                                      mono.begin() + static_cast<long>(start + block));
        int heard = -1;
        for (int second = 0; second < kSeconds; ++second) {
            if (testsupport::ToneAmplitude(part, kMonitorHz, SecondHz(second)) > 0.2) {
                heard = second;
            }
        }
        seconds.push_back(heard);
    }
    return seconds;
}

std::string Shown(const std::vector<int>& heard) {
    std::string shown;
    for (const int second : heard) {
        shown += second < 0 ? '.' : static_cast<char>('0' + second);
    }
    return shown;
}

class FlowPlayerTest : public FlowWindowTest {
protected:
    void SetUp() override {
        FlowWindowTest::SetUp();
        StartSoundServer();
        OpenWindow();
        const std::filesystem::path folder = dir / "files";
        std::filesystem::create_directories(folder);
        path_ = Q(folder / "timed.mp3");
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i "
                                    "'aevalsrc=0.5*sin(2*PI*(400+100*floor(t))*t):s=44100:d=" +
                                    std::to_string(kSeconds) + "' -ac 2 -b:a 128k '" +
                                    path_.toStdString() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        List().AddRecording(path_, QStringLiteral("00:00:10"), QStringLiteral("0.16M"),
                            QStringLiteral("2026-12-18  09:30:05"));
        ASSERT_TRUE(window->Marks().Write(
            path_, {{2000, QStringLiteral("标记 1")}, {6500, QStringLiteral("标记 2")}}));
        // A click on the row (not on its buttons) selects it: the player shows it.
        testsupport::ClickRowPart(*window->Window().RecordingsView(), 0,
                                  RecordingDelegate::Part::Size);
        panel_ = window->Window().Player();
        ASSERT_EQ(panel_->Recording(), path_);
        ASSERT_TRUE(WaitUntil([&] { return panel_->Bar()->Picture().lanes.size() == 1; }));
        ASSERT_EQ(panel_->Bar()->Marks().size(), 2);
    }

    // What the speakers play for `seconds` after `act` ran on the UI thread. The recording
    // starts a second before, so that a slow start of it never cuts the first sound.
    std::vector<int> HearWhile(double seconds, const std::function<void()>& act) {
        constexpr int kLeadMs = 1000;
        auto recorded = std::async(std::launch::async, [seconds] {
            return testsupport::RecordFromSource("speakers.monitor", seconds + kLeadMs / 1000.0,
                                                 kMonitorHz, 1);
        });
        Pump(kLeadMs);
        act();
        Pump(static_cast<int>(seconds * 1000));
        return HeardSeconds(recorded.get());
    }

    // Checks that the first sound heard is second `second` for `blocks` blocks of 50 ms (one
    // either way), followed by the next second.
    static void ExpectHeardFrom(const std::vector<int>& heard, int second, int blocks) {
        const auto first = std::find_if(heard.begin(), heard.end(), [](int s) { return s >= 0; });
        ASSERT_NE(first, heard.end()) << Shown(heard);
        EXPECT_EQ(*first, second) << Shown(heard);
        const auto next =
            std::find_if(first, heard.end(), [&](int s) { return s >= 0 && s != second; });
        ASSERT_NE(next, heard.end()) << Shown(heard);
        EXPECT_EQ(*next, second + 1) << Shown(heard);
        EXPECT_NEAR(std::count(first, next, second), blocks, 1) << Shown(heard);
    }

    QString path_;
    PlayerPanel* panel_ = nullptr;
};

TEST_F(FlowPlayerTest, AClickOnTheBarPlaysFromThere) {
    CallPictureBar* bar = panel_->Bar();
    // The pixel whose moment is 3.25 s to the bar (half a pixel's time either way).
    int x = bar->XOf(3250);
    const qint64 chosen = bar->MillisecondsAt(x);
    ASSERT_NEAR(chosen, 3250, 30);
    const std::vector<int> heard = HearWhile(
        2.5, [&] { QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, bar->height() - 10)); });
    EXPECT_EQ(window->Controller().PlayingPath(), path_);
    // 3.25 s: three quarters of second 3, then second 4.
    ExpectHeardFrom(heard, 3, static_cast<int>((4000 - chosen) / 50));
}

TEST_F(FlowPlayerTest, AClickOnAMarkPlaysFromItAndTheMarkCanBeRenamed) {
    CallPictureBar* bar = panel_->Bar();
    const QPoint flag(bar->XOf(6500) + 3, 4);
    ASSERT_EQ(bar->MarkAt(flag), 1);
    const std::vector<int> heard =
        HearWhile(2.0, [&] { QTest::mouseClick(bar, Qt::LeftButton, {}, flag); });
    // 6.5 s: half a second of second 6, then second 7.
    ExpectHeardFrom(heard, 6, 10);

    // A double click on the flag opens its name; Enter renames it, in the file too.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, flag);
    auto* edit = bar->findChild<QLineEdit*>(QStringLiteral("edit_mark_name"));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("标记 2"));
    edit->setText(QStringLiteral("报价"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->isVisible());
    ASSERT_TRUE(WaitUntil([&] {
        return bar->Marks().size() == 2 && bar->Marks()[1].name == QStringLiteral("报价");
    }));
    EXPECT_EQ(window->Marks().Read(path_)[1].name, QStringLiteral("报价"));
    bool ok = false;
    const std::vector<testsupport::ProbedChapter> chapters =
        testsupport::ReadChapters(path_.toStdString(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[0].title, "标记 1");
    EXPECT_EQ(chapters[1].title, "报价");
    EXPECT_NEAR(chapters[1].startSeconds, 6.5, 0.01);
}

} // namespace

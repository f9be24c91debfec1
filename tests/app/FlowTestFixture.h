#pragma once
// The real program (AppShell) with its main window for the recording-flow tests: its own data and
// export folders, its own PulseAudio server (so tones and unloaded sinks never meet another
// test's), prompts answered through their answer seams, and a guard that fails a test instead of
// hanging when a prompt nobody expected is shown.
#include "app/AppCommand.h"
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/RecordingChoices.h"
#include "app/RecordingController.h"
#include "library/MainAdapter.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class QAbstractButton;
class QLabel;

namespace flowtest {

inline QString Q(const std::filesystem::path& p) {
    return QFile::decodeName(QByteArray::fromStdString(p.string()));
}

// Processes events until `done` holds or `timeoutMs` passed; returns `done()`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000);
// Processes events for about `ms` milliseconds.
void Pump(int ms);

// A 16-bit PCM WAV file holding a sine.
void WriteToneWav(const std::filesystem::path& path, double frequencyHz, double seconds,
                  int rate = 48000, int channels = 2);

class FlowWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts this test's sound server (before any window, so every audio thread uses it).
    void StartSoundServer();
    // Creates and initialises the main window; the export folder is `exportFolder` (default:
    // "export" in the test's folder).
    void OpenWindow(const QString& exportFolder = {});
    void CloseWindow();
    // Stores splitting every `minutes` in the settings file, for the window opened next.
    void StoreSplit(double minutes);

    QAbstractButton* Button(const char* name) const;
    QLabel* Label(const char* name) const;
    void Click(const char* name);
    MainAdapter& List() const { return window->List(); }
    QString ExportFolder() const;
    // Lets a test answer real prompts itself: the guard that closes unexpected ones pauses.
    void AllowPrompts(bool allowed);

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::PrivatePulseServer> pulse;
    // The program as main() assembles it.
    std::unique_ptr<AppShell> window;

private:
    QTimer modalGuard_;
};

} // namespace flowtest

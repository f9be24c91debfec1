#include "tests/app/FlowTestFixture.h"

#include "app/CSettingsStore.h"
#include "common/CFileIni.h"
#include "tests/support/ToneAnalysis.h"
#include "windows/SDlgClose.h"
#include "windows/SDlgItemdel.h"
#include "windows/SDlgTip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <fstream>

namespace flowtest {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QTest::qWait(20);
    }
    return done();
}

void Pump(int ms) {
    QTest::qWait(ms);
}

void WriteToneWav(const std::filesystem::path& path, double frequencyHz, double seconds, int rate,
                  int channels) {
    const int frames = static_cast<int>(seconds * rate);
    const std::vector<int16_t> samples =
        testsupport::MakeSine(frequencyHz, rate, channels, frames, 0.5);
    std::ofstream out(path, std::ios::binary);
    const auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    put32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(static_cast<uint16_t>(channels));
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate * channels * 2));
    put16(static_cast<uint16_t>(channels * 2));
    put16(16);
    out.write("data", 4);
    put32(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

void FlowWindowTest::SetUp() {
    testsupport::UsePrivateXdgFolders(dir.Path());
    SDlgTip::ClearAnswers();
    SDlgTip::ResetShown();
    SDlgClose::ClearAnswers();
    SDlgItemdel::ClearAnswers();
    // A prompt without a queued answer would wait for a person: fail and close it instead.
    modalGuard_.setInterval(200);
    QObject::connect(&modalGuard_, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "unexpected prompt: " << modal->metaObject()->className() << " "
                          << SDlgTip::LastShown().mainText.toStdString();
            modal->close();
        }
    });
    modalGuard_.start();
}

void FlowWindowTest::TearDown() {
    CloseWindow();
    modalGuard_.stop();
    pulse.reset();
}

void FlowWindowTest::StartSoundServer() {
    pulse = std::make_unique<testsupport::PrivatePulseServer>();
    ASSERT_TRUE(pulse->Ok());
}

void FlowWindowTest::OpenWindow(const QString& exportFolder) {
    window = std::make_unique<AppShell>();
    window->Start();
    window->Window().show();
    window->Choices().SetExportFolder(exportFolder.isEmpty() ? Q(dir / "export") : exportFolder);
}

void FlowWindowTest::StoreSplit(double minutes) {
    ASSERT_TRUE(CSettingsStore::EnsureDataFolder());
    CFileIni ini;
    ini.SetFile(CSettingsStore::SettingsFile().toStdWString());
    ini.SetSection(L"Settings");
    ASSERT_TRUE(ini.SetBool(L"split", true));
    // Written in full, so that the parts last the very interval asked for.
    ASSERT_TRUE(ini.SetString(L"TimeThr", QString::number(minutes, 'g', 17).toStdWString()));
}

void FlowWindowTest::CloseWindow() {
    window.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QAbstractButton* FlowWindowTest::Button(const char* name) const {
    return window->Window().findChild<QAbstractButton*>(QLatin1String(name));
}

QLabel* FlowWindowTest::Label(const char* name) const {
    return window->Window().findChild<QLabel*>(QLatin1String(name));
}

void FlowWindowTest::Click(const char* name) {
    QAbstractButton* button = Button(name);
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

void FlowWindowTest::AllowPrompts(bool allowed) {
    if (allowed) {
        modalGuard_.stop();
    } else {
        modalGuard_.start();
    }
}

QString FlowWindowTest::ExportFolder() const {
    return window->Choices().ExportFolder();
}

} // namespace flowtest

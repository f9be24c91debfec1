#pragma once
// The settings dialog ("更多设置"): on its general page the microphone device, when the floating
// window shows, splitting every N minutes, the four global hotkeys and start with login; on its
// call page ("通话") the choices for recording calls. The caller hands in the settings, runs
// the dialog and takes them back only when Run() returned IdOk. The dialog stores and
// registers nothing itself.
//
// The hotkey controls write into the caller's table as soon as a combination is set; when the
// dialog ends any other way than with IdOk, the table gets its earlier entries back.
//
// Test seam: SetTestDriver() makes Run() show the dialog without a modal loop and hand it to
// the driver, which works its controls; Run() then returns the dialog's result (IdClose when
// the driver left it open).
#include "windows/CaptureAppsPanel.h"
#include "windows/HotkeyEntry.h"
#include "windows/MoreSettings.h"
#include "windows/SDlgTipFrame.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class SHotKeyCtrl;

namespace Ui {
class DlgOther;
}

class SDlgOther : public SDlgTipFrame {
    Q_OBJECT
public:
    // `settings` are the choices the dialog starts from; Settings() gives them back as the
    // user left them, for the caller to take after IdOk.
    SDlgOther(QWidget* parent, HotkeyTable& hotkeys, const MoreSettings& settings = {});
    ~SDlgOther() override;

    const MoreSettings& Settings() const { return settings_; }
    // The hotkeys' state, set before Run(): the ids of those another program holds (their
    // controls are marked), and whether the desktop binds them (its global-shortcut portal:
    // the controls are read-only and a note says the desktop's settings assign the keys).
    void ShowHotkeyState(std::vector<int32_t> taken, bool byDesktop);
    // Where the call page's list of applications and their live levels come from (set before
    // Run(); either may be empty).
    void SetApplicationSources(CaptureAppsPanel::AppsFn list, CaptureAppsPanel::LevelFn level);

    // Fills the controls from the settings (once), then runs the dialog modally.
    int Run();

    // The interval of the minutes edit: the longest leading number of the text, read as a
    // standard stream extraction reads it (2.5 -> 2.5, 3min -> 3, 2,5 -> 2). False for a text
    // without a leading number and for a number not greater than zero.
    static bool ParseInterval(const QString& text, double& minutes);

    static void SetTestDriver(std::function<void(SDlgOther&)> driver);

    void done(int result) override;

private:
    void Initialize();
    void FillDevices();
    void OnOk();
    // The call page's choices for watching calls (SCallChoices).
    void AddCallChoices();
    // The call page's choice of the system sound's source (captureApps).
    void AddCaptureAppsPanel();
    void ShowHotkeyMode(SHotKeyCtrl* const (&controls)[4]);
    void OnHotKeySet(size_t index, uint16_t virtualKey, uint16_t modifiers);

    std::unique_ptr<Ui::DlgOther> ui_;
    MoreSettings settings_;
    std::vector<int32_t> takenHotkeys_;
    bool hotkeysByDesktop_ = false;
    CaptureAppsPanel::AppsFn listApplications_;
    CaptureAppsPanel::LevelFn applicationLevel_;
    HotkeyTable& hotkeys_;
    const HotkeyTable hotkeysBefore_;
    bool initialised_ = false;
    CaptureAppsPanel* captureAppsPanel_ = nullptr; // on the call page
};

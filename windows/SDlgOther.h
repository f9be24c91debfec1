#pragma once
// The settings dialog ("更多设置"): on its general page the microphone device, when the floating
// window shows, splitting every N minutes, the three global hotkeys and start with login; on its
// call page ("通话") the choices for recording calls. The caller fills the fields,
// runs the dialog and reads the fields back only when Run() returned IdOk. The dialog stores
// and registers nothing itself.
//
// The hotkey controls write into the caller's table as soon as a combination is set; when the
// dialog ends any other way than with IdOk, the table gets its earlier entries back.
//
// Test seam: SetTestDriver() makes Run() show the dialog without a modal loop and hand it to
// the driver, which works its controls; Run() then returns the dialog's result (IdClose when
// the driver left it open).
#include "windows/CaptureAppsPanel.h"
#include "windows/HotkeyEntry.h"
#include "windows/SDlgTipFrame.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class SHotKeyCtrl;

namespace Ui {
class DlgOther;
}

class SDlgOther : public SDlgTipFrame {
    Q_OBJECT
public:
    SDlgOther(QWidget* parent, HotkeyTable& hotkeys);
    ~SDlgOther() override;

    // Fields set by the caller before Run() and read back after IdOk.
    bool flow = false;         // show the floating window while idle ("flow")
    bool flowing = false;      // show it while recording ("flowing")
    bool autoRun = false;      // start with login ("auto")
    bool split = false;        // split recordings ("split")
    double splitMinutes = 5.0; // "TimeThr"
    // The sound server's source chosen for the microphone, empty for the server's default.
    // It changes only when the user picks an entry, so a choice that is unplugged while the
    // dialog is open is kept.
    QString micSource;
    // Ids of the hotkeys that could not be registered (another program holds them); their
    // controls are marked. Set before Run().
    std::vector<int32_t> takenHotkeys;
    // The desktop binds the hotkeys (its global-shortcut portal): the hotkey controls are
    // read-only and a note says the desktop's settings assign the keys. Set before Run().
    bool hotkeysByDesktop = false;
    // The call page ("通话"): the choices added for recording calls.
    QStringList captureApps;  // process binaries whose sound alone is the system side
    bool tracks = false;      // each side also in a file of its own
    bool stereoSplit = false; // microphone left, system sound right
    bool silenceWatch = true; // tell when a recorded side stays silent
    bool echoCancel = true;   // the speakers' echo taken out of the microphone
    bool levelSides = false;  // both sides led to one loudness
    bool noiseReduce = false; // hum and steady noise taken out of the microphone
    int callStart = 0;        // on a detected call: 0 nothing, 1 remind, 2 record
    QStringList callIgnore;   // process binaries never taken for a call
    // Where the call page's list of applications and their live levels come from (set before
    // Run(); either may be empty).
    CaptureAppsPanel::AppsFn listApplications;
    CaptureAppsPanel::LevelFn applicationLevel;

    // Fills the controls from the fields (once), then runs the dialog modally.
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
    void ShowHotkeyMode(SHotKeyCtrl* const (&controls)[3]);
    void OnHotKeySet(size_t index, uint16_t virtualKey, uint16_t modifiers);

    std::unique_ptr<Ui::DlgOther> ui_;
    HotkeyTable& hotkeys_;
    const HotkeyTable hotkeysBefore_;
    bool initialised_ = false;
    CaptureAppsPanel* captureAppsPanel_ = nullptr; // on the call page
};

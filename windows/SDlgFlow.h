#pragma once
// The floating window: the elapsed time with a start/pause and a stop button, and the tray
// menu on a right click. It never drives a recording itself: its commands go out
// through flowCommand, delivered synchronously. UI thread only.
#include "windows/SDlgFlowBase.h"

#include <memory>

namespace Ui {
class DlgFlow;
}
class QLabel;
class QToolButton;
class TrayIconMenu;

class SDlgFlow : public SDlgFlowBase {
    Q_OBJECT
public:
    // The codes of flowCommand (the window message WM_FLOW_COMMAND).
    static constexpr int kStop = 0;
    static constexpr int kStartOrPause = 1;
    static constexpr int kExit = 2;
    static constexpr int kHide = 3;
    static constexpr int kShowMain = 4;   // "打开主界面" of the right-click menu
    static constexpr int kToggleMain = 5; // a double click: show or put away the main window
    static constexpr int kMark = 6;       // "添加标记" of the right-click menu

    explicit SDlgFlow(QWidget* parent = nullptr);
    ~SDlgFlow() override;

    // Looks up "flow_time", "flow_start" and "flow_stop", then places the window (base).
    void Initialize() override;

    void SetFlowTime(const QString& text);
    // True: the start button offers start or resume (skin "_skin.flow_start"); false: it offers
    // pause ("_skin.flow_pause").
    void SetStartButtonState(bool startOffered);
    // The stop button and the menu's "添加标记" (both only while a recording runs).
    void EnableStopButton(bool enabled);
    // The marks under the elapsed time: the microphone's side and the system sound's side of
    // the recording carry no sound.
    void SetSilenceMarks(bool microphone, bool systemSound);

    // A command of the right-click menu (5 hide the window, 6 open the main window, 7 exit).
    void OnMenuCommand(int id);
    TrayIconMenu* Menu() const { return menu_; }

signals:
    void flowCommand(int code);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void AddSilenceMarks();

    std::unique_ptr<Ui::DlgFlow> ui_;
    QLabel* flowTime_ = nullptr;
    QToolButton* flowStart_ = nullptr;
    QToolButton* flowStop_ = nullptr;
    QLabel* micSilent_ = nullptr;   // "flow_mic_silent"
    QLabel* speakSilent_ = nullptr; // "flow_speak_silent"
    TrayIconMenu* menu_ = nullptr;  // child
};

#pragma once
// CMainDlg, the program's main window: its widgets and window chrome. It shows what it is told
// (the next recording's choices, the flow's state and elapsed time, the recordings list, the
// input levels) and passes on what the user does: the lists and edits edit the choices, every
// other control asks for an AppCommand through commandRequested. It is the recording flow's view;
// the flow's prompts open over it. The program around it is assembled by AppShell.
// UI thread only.

#include "app/AppCommand.h"
#include "app/IRecordingView.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class MainWnd;
}

class LevelMeter;
class PlayerPanel;
class QListView;
class QTimer;
class RecordingChoices;

class CMainDlg : public QWidget, public IRecordingView {
    Q_OBJECT
public:
    // The input levels while recording: the microphone's and the system sound's peaks.
    struct Levels {
        int microphone = 0;
        int systemSound = 0;
    };

    explicit CMainDlg(RecordingChoices& choices, QWidget* parent = nullptr);
    ~CMainDlg() override;

    // The list view the recordings list binds its rows into.
    QListView* RecordingsView() const;
    // The player of the selected recording, below the list.
    PlayerPanel* Player() const { return player_; }
    // Where the live input levels beside the volume sliders come from while recording.
    void SetLevelSource(std::function<Levels()> source) { levelSource_ = std::move(source); }
    // Where they come from between recordings, while the window shows: the next recording's
    // streams, which run ahead of its start then.
    void SetIdleLevelSource(std::function<Levels()> source) {
        idleLevelSource_ = std::move(source);
    }
    // "官方网站" and "在线客服": an empty address hides its button.
    void SetOnlineAddresses(const QString& webUrl, const QString& serviceUrl);

    // The flow's state and its elapsed time (the controller's StateChanged and ElapsedChanged).
    void ShowState(RecordingState state);
    void ShowElapsed(double seconds);
    // The marks beside the elapsed time: the microphone's side and the system sound's side
    // of the recording carry no sound (SilenceMonitor).
    void ShowSilence(bool microphone, bool systemSound);
    // Shows the choices in the lists and edits.
    void ShowChoices();

    // The volume sliders' positions (1 to 100; 1 is muted).
    int MicPosition() const;
    int SpeakPosition() const;
    // Mute toggle of the microphone ("btn_mic") or the system sound ("btn_speak").
    void ToggleMicMute();
    void ToggleSpeakMute();

    // Asks for an export folder ("btn_select") and makes it the choices' one.
    void ChooseExportFolder();
    void RefreshListHeader();
    // Shows the main window normally and in front (second start, tray, notifications).
    void BringToFront();
    // Puts a shown window away (hidden while a tray icon can bring it back, minimised
    // otherwise); brings a hidden or minimised one to the front.
    void ToggleShown();
    // From now on a close request closes the window (the program ends).
    void AcceptClose() { closeAccepted_ = true; }

    // IRecordingView
    void ListChanged() override { RefreshListHeader(); }
    void RevealFile(const QString& path) override;

signals:
    void commandRequested(AppCommand command);
    // A volume slider moved: its new position.
    void micPositionChanged(int position);
    void speakPositionChanged(int position);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectControls();
    void AddLevelMeters();
    void AddSilenceMarks();
    // The player below the list, with its keys: Space plays or pauses, Left and Right step.
    void AddPlayer();
    void UpdateLevelMeters();
    // Between recordings the meters run while the window shows, and their timer only then.
    void FollowIdleLevels();
    void OnWindowStateChanged();
    void OnMicBarMoved(int position);
    void OnSpeakBarMoved(int position);
    static void OpenAddress(const QString& address);

    std::unique_ptr<Ui::MainWnd> ui;
    RecordingChoices& choices_;
    QPoint captionDragOffset;
    bool closeAccepted_ = false;
    QString webUrl_;
    QString serviceUrl_;
    RecordingState state_ = RecordingState::Idle;

    std::function<Levels()> levelSource_;
    std::function<Levels()> idleLevelSource_;
    QTimer* levelTimer = nullptr;       // live input levels while recording, or idle and shown
    LevelMeter* micMeter = nullptr;     // beside "bar_mic"
    LevelMeter* speakMeter = nullptr;   // beside "bar_speak"
    QWidget* micSilentMark = nullptr;   // beside "txt_time": the microphone carries no sound
    QWidget* speakSilentMark = nullptr; // beside "txt_time": the system sound carries none
    PlayerPanel* player_ = nullptr;     // below "lv_test"
};

#pragma once
// The floating window as the program runs it: it follows the recording flow's state and
// elapsed time itself, shows or hides by the "flow" (idle or paused) and "flowing" (recording)
// choices, and turns its buttons and menu into AppCommands. The window is a top-level window
// of its own, kept until the program ends. UI thread only.
#include "app/AppCommand.h"
#include "app/IRecordingView.h"

#include <QObject>
#include <memory>

struct AppSettings;
class SDlgFlow;

class FloatingWindow : public QObject {
    Q_OBJECT
public:
    // `settings` gives "flow" and "flowing" whenever the state changes; it must outlive this
    // object.
    explicit FloatingWindow(const AppSettings& settings, QObject* parent = nullptr);
    ~FloatingWindow() override;

    void ShowState(RecordingState state);
    void ShowElapsed(double seconds);
    // Silent sides of the recording (SilenceMonitor::MarksChanged).
    void ShowSilence(bool microphone, bool systemSound);
    void SetVisible(bool visible);
    bool IsVisible() const;
    SDlgFlow* Window() const { return window_.get(); }

signals:
    void commandRequested(AppCommand command);

private:
    const AppSettings& settings_;
    std::unique_ptr<SDlgFlow> window_;
};

/*
 * Passes state, elapsed time and silence marks on to the floating window and turns the window's
 * command codes into commandRequested. The settings are held by reference and read at each
 * ShowState, so a changed choice takes effect at the next state change, and what SetVisible set
 * lasts until then.
 */
#include "app/FloatingWindow.h"

#include "app/CSettingsStore.h"
#include "library/RecordingTexts.h"
#include "windows/SDlgFlow.h"

FloatingWindow::FloatingWindow(const AppSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings), window_(std::make_unique<SDlgFlow>()) {
    window_->Initialize();
    connect(window_.get(), &SDlgFlow::flowCommand, this, [this](int code) {
        // A code that has no command is dropped.
        if (const auto command = AppCommands::ForFlow(code)) {
            emit commandRequested(*command);
        }
    });
    // Shown whatever the settings say; the first ShowState applies them.
    window_->show();
}

FloatingWindow::~FloatingWindow() = default;

void FloatingWindow::ShowState(RecordingState state) {
    switch (state) {
    case RecordingState::Recording:
        window_->EnableStopButton(true);
        window_->setVisible(settings_.flowing);
        window_->SetStartButtonState(false);
        break;
    case RecordingState::Paused:
        window_->setVisible(settings_.flow);
        window_->SetStartButtonState(true);
        break;
    // Idle alone resets the time and the silence marks; Paused leaves both as they were.
    case RecordingState::Idle:
        window_->SetStartButtonState(true);
        window_->SetFlowTime(RecordingTexts::DurationText(0));
        window_->SetSilenceMarks(false, false);
        window_->EnableStopButton(false);
        window_->setVisible(settings_.flow);
        break;
    }
}

void FloatingWindow::ShowElapsed(double seconds) {
    window_->SetFlowTime(RecordingTexts::DurationText(seconds));
}

void FloatingWindow::ShowSilence(bool microphone, bool systemSound) {
    window_->SetSilenceMarks(microphone, systemSound);
}

void FloatingWindow::SetVisible(bool visible) {
    window_->setVisible(visible);
}

bool FloatingWindow::IsVisible() const {
    return window_->isVisible();
}

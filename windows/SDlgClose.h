#pragma once

#include "windows/SDlgTipFrame.h"

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class DlgClose;
}

// Asked when the main window is closed: minimise to the tray or exit, and whether to remember
// the choice. IdOk from "btn_ok" (read remember and closeType), IdClose from the caption.
//
// Test seam: QueueAnswer() makes the next Run() or Open() answer that result with those
// choices, without showing the dialog.
class SDlgClose : public SDlgTipFrame {
    Q_OBJECT
public:
    explicit SDlgClose(QWidget* parent);
    ~SDlgClose() override;

    // Inputs, set before Run(); read back after IdOk.
    bool remember = false;
    int closeType = 0; // 0 minimise (hide the main window), 1 exit

    int Run();
    // Shows the prompt modal to its parent window and returns at once; `answered` gets the
    // result when it ends (at once for a queued answer), remember and closeType then hold the
    // choice. The dialog deletes itself afterwards: make it with new.
    void Open(std::function<void(int result)> answered);

    static void QueueAnswer(int result, bool remember, int closeType);
    static void ClearAnswers();
    static int ShownCount();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The next queued answer, its choices taken over; nothing when none is queued.
    std::optional<int> TakeQueuedAnswer();

    std::unique_ptr<Ui::DlgClose> ui_;
};

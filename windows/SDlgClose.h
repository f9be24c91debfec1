#pragma once

#include "windows/SDlgTipFrame.h"

#include <memory>

namespace Ui {
class DlgClose;
}

// Asked when the main window is closed: minimise to the tray or exit, and whether to remember
// the choice. IdOk from "btn_ok" (read remember and closeType), IdClose from the caption.
//
// Test seam: QueueAnswer() makes the next Run() return that result with those choices,
// without showing the dialog.
class SDlgClose : public SDlgTipFrame {
    Q_OBJECT
public:
    explicit SDlgClose(QWidget* parent);
    ~SDlgClose() override;

    // Inputs, set before Run(); read back after IdOk.
    bool remember = false;
    int closeType = 0; // 0 minimise (hide the main window), 1 exit

    int Run();

    static void QueueAnswer(int result, bool remember, int closeType);
    static void ClearAnswers();
    static int ShownCount();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::DlgClose> ui_;
};

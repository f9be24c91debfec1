#pragma once

#include "windows/SDlgTipFrame.h"

#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class DlgTip;
}

// The texts of one prompt, as its caller gave them.
struct TipPrompt {
    QString title;
    QString mainText;
    QString secondText;
    QString iconSkin; // "skin.icon.yes", "skin.icon.fail" or empty
    QString okCaption;
    QString noCaption;
};

// The program's one message box. It sizes and arranges itself for its texts, icon and buttons,
// and returns IdOk from "btn_ok", IdCancel from "btn_no" and IdClose from the caption's close
// button.
//
// Test seam: QueueAnswer() makes the next Run() or Open() answer that result without showing
// the dialog (answers are used first in, first out); every run records its prompt for
// LastShown().
class SDlgTip : public SDlgTipFrame {
    Q_OBJECT
public:
    SDlgTip(QWidget* parent, const QString& title, const QString& mainText,
            const QString& secondText = {}, const QString& iconSkin = {},
            const QString& okCaption = {}, const QString& noCaption = {});
    ~SDlgTip() override;

    // Runs the prompt modally (or takes the next queued answer) and returns the result.
    int Run();

    // Shows the prompt modal to its parent window and returns at once; `answered` gets the
    // result when it ends (at once for a queued answer). The dialog then deletes itself: make
    // it with new.
    void Open(std::function<void(int result)> answered);

    // Shows a prompt and returns its result, in one call.
    static int Ask(QWidget* parent, const TipPrompt& prompt);

    const TipPrompt& Prompt() const { return prompt_; }
    int LineCount() const { return lineCount_; }

    static void QueueAnswer(int result);
    static void ClearAnswers();
    static TipPrompt LastShown();
    static int ShownCount(); // prompts run since the program (or the test) started
    static void ResetShown();

    // The dialog's size for the given texts, before text measuring widens it.
    static constexpr int BaseWidth = 340;
    static constexpr int BaseHeight = 188;

private:
    void Arrange();

    std::unique_ptr<Ui::DlgTip> ui_;
    TipPrompt prompt_;
    int lineCount_ = 0;
};

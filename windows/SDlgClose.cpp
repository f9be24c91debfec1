/*
 * Asks a question with two choices and a check box, and hands the choices back in public fields.
 * Button clicks write remember and closeType directly; showEvent() copies the fields the other
 * way, into the controls. Run() and Open() both go through TakeQueuedAnswer(), so a queued result
 * fills the same fields without a dialog.
 */
#include "windows/SDlgClose.h"

#include "windows/PromptAnswers.h"

#include "ui_XML_CLOSE.h"

#include <utility>

namespace {

struct CloseAnswer {
    int result;
    bool remember;
    int closeType;
};

PromptAnswers<CloseAnswer>& CloseAnswers() {
    static PromptAnswers<CloseAnswer> answers;
    return answers;
}

} // namespace

SDlgClose::SDlgClose(QWidget* parent)
    : SDlgTipFrame(parent), ui_(std::make_unique<Ui::DlgClose>()) {
    ui_->setupUi(this);
    InitFrame(ui_->caption, ui_->btn_close);
    // clicked comes from the user and not from setChecked(), so the preselection in showEvent()
    // does not write the fields.
    connect(ui_->original_folder, &QAbstractButton::clicked, this, [this] { closeType = 0; });
    connect(ui_->custom_folder, &QAbstractButton::clicked, this, [this] { closeType = 1; });
    connect(ui_->chk_auto, &QAbstractButton::clicked, this,
            [this](bool checked) { remember = checked; });
    connect(ui_->btn_ok, &QAbstractButton::clicked, this, [this] { done(IdOk); });
}

SDlgClose::~SDlgClose() = default;

void SDlgClose::showEvent(QShowEvent* event) {
    // The stored choice is preselected.
    if (closeType == 1)
        ui_->custom_folder->setChecked(true);
    else
        ui_->original_folder->setChecked(true);
    ui_->chk_auto->setChecked(remember);
    SDlgTipFrame::showEvent(event);
}

std::optional<int> SDlgClose::TakeQueuedAnswer() {
    const std::optional<CloseAnswer> answer = CloseAnswers().TakeForRun();
    if (!answer) {
        return std::nullopt;
    }
    // Results other than IdOk leave both fields as the caller set them, since the choices count
    // after a confirmation.
    if (answer->result == IdOk) {
        remember = answer->remember;
        closeType = answer->closeType;
    }
    return answer->result;
}

int SDlgClose::Run() {
    if (const std::optional<int> queued = TakeQueuedAnswer()) {
        return *queued;
    }
    CenterOverParent();
    return exec();
}

void SDlgClose::Open(std::function<void(int result)> answered) {
    if (const std::optional<int> queued = TakeQueuedAnswer()) {
        // Deletion waits for the event loop, so `answered` can still read remember and closeType.
        deleteLater();
        answered(*queued);
        return;
    }
    OpenFrame(std::move(answered));
}

void SDlgClose::QueueAnswer(int result, bool remember, int closeType) {
    CloseAnswers().Queue({result, remember, closeType});
}

void SDlgClose::ClearAnswers() {
    CloseAnswers().Clear();
}

int SDlgClose::ShownCount() {
    return CloseAnswers().ShownCount();
}

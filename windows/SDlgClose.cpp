#include "windows/SDlgClose.h"

#include "windows/PromptAnswers.h"

#include "ui_XML_CLOSE.h"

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

int SDlgClose::Run() {
    if (const std::optional<CloseAnswer> answer = CloseAnswers().TakeForRun()) {
        if (answer->result == IdOk) {
            remember = answer->remember;
            closeType = answer->closeType;
        }
        return answer->result;
    }
    CenterOverParent();
    return exec();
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

#include "windows/SDlgClose.h"

#include "ui_XML_CLOSE.h"

#include <deque>

namespace {

struct CloseAnswer {
    int result;
    bool remember;
    int closeType;
};

std::deque<CloseAnswer>& QueuedAnswers() {
    static std::deque<CloseAnswer> answers;
    return answers;
}

int& ShownCounter() {
    static int count = 0;
    return count;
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
    ++ShownCounter();
    auto& answers = QueuedAnswers();
    if (!answers.empty()) {
        const CloseAnswer answer = answers.front();
        answers.pop_front();
        if (answer.result == IdOk) {
            remember = answer.remember;
            closeType = answer.closeType;
        }
        return answer.result;
    }
    CenterOverParent();
    return exec();
}

void SDlgClose::QueueAnswer(int result, bool remember, int closeType) {
    QueuedAnswers().push_back({result, remember, closeType});
}

void SDlgClose::ClearAnswers() {
    QueuedAnswers().clear();
}

int SDlgClose::ShownCount() {
    return ShownCounter();
}

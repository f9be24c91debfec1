#include "windows/SDlgItemdel.h"

#include "ui_XML_ITEMDEL.h"

#include <deque>

namespace {

struct ItemdelAnswer {
    int result;
    bool deleteFile;
};

std::deque<ItemdelAnswer>& QueuedAnswers() {
    static std::deque<ItemdelAnswer> answers;
    return answers;
}

int& ShownCounter() {
    static int count = 0;
    return count;
}

} // namespace

SDlgItemdel::SDlgItemdel(QWidget* parent)
    : SDlgTipFrame(parent), ui_(std::make_unique<Ui::DlgItemdel>()) {
    ui_->setupUi(this);
    InitFrame(ui_->caption, ui_->btn_close);
    connect(ui_->chk_auto, &QAbstractButton::clicked, this,
            [this](bool checked) { deleteFile = checked; });
    connect(ui_->btn_ok, &QAbstractButton::clicked, this, [this] { done(IdOk); });
    connect(ui_->btn_cancel, &QAbstractButton::clicked, this, [this] { done(IdCancel); });
}

SDlgItemdel::~SDlgItemdel() = default;

int SDlgItemdel::Run() {
    ++ShownCounter();
    auto& answers = QueuedAnswers();
    if (!answers.empty()) {
        const ItemdelAnswer answer = answers.front();
        answers.pop_front();
        deleteFile = answer.result == IdOk && answer.deleteFile;
        return answer.result;
    }
    CenterOverParent();
    return exec();
}

void SDlgItemdel::QueueAnswer(int result, bool deleteFile) {
    QueuedAnswers().push_back({result, deleteFile});
}

void SDlgItemdel::ClearAnswers() {
    QueuedAnswers().clear();
}

int SDlgItemdel::ShownCount() {
    return ShownCounter();
}

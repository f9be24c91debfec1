/*
 * Asks for confirmation, with a check box for deleting the file as well, and records whether the
 * latest prompt mentioned track files. SetHasTracks() has to come before Run() or Open(), which
 * copy its value into a file-level flag before they take a queued answer or show the dialog.
 */
#include "windows/SDlgItemdel.h"

#include "windows/PromptAnswers.h"

#include "ui_XML_ITEMDEL.h"

#include <utility>

namespace {

struct ItemdelAnswer {
    int result;
    bool deleteFile;
};

PromptAnswers<ItemdelAnswer>& ItemdelAnswers() {
    static PromptAnswers<ItemdelAnswer> answers;
    return answers;
}

// Kept outside the dialog so it can be read after the dialog has deleted itself.
bool lastHadTracks = false;

} // namespace

SDlgItemdel::SDlgItemdel(QWidget* parent)
    : SDlgTipFrame(parent), ui_(std::make_unique<Ui::DlgItemdel>()) {
    ui_->setupUi(this);
    InitFrame(ui_->caption, ui_->btn_close);
    connect(ui_->chk_auto, &QAbstractButton::clicked, this,
            [this](bool checked) { deleteFile = checked; });
    connect(ui_->btn_ok, &QAbstractButton::clicked, this, [this] { done(IdOk); });
    connect(ui_->btn_cancel, &QAbstractButton::clicked, this, [this] { done(IdCancel); });
    ui_->txt_tracks->hide();
}

void SDlgItemdel::SetHasTracks(bool hasTracks) {
    hasTracks_ = hasTracks;
    ui_->txt_tracks->setVisible(hasTracks);
}

bool SDlgItemdel::LastHadTracks() {
    return lastHadTracks;
}

SDlgItemdel::~SDlgItemdel() = default;

int SDlgItemdel::Run() {
    lastHadTracks = hasTracks_;
    if (const std::optional<ItemdelAnswer> answer = ItemdelAnswers().TakeForRun()) {
        // The choice counts with IdOk alone: a queued {IdCancel, true} returns IdCancel and leaves
        // deleteFile false.
        deleteFile = answer->result == IdOk && answer->deleteFile;
        return answer->result;
    }
    CenterOverParent();
    return exec();
}

void SDlgItemdel::Open(std::function<void(int result)> answered) {
    // Set before the queue is asked, so a queued answer updates it as well.
    lastHadTracks = hasTracks_;
    if (const std::optional<ItemdelAnswer> answer = ItemdelAnswers().TakeForRun()) {
        deleteFile = answer->result == IdOk && answer->deleteFile;
        deleteLater();
        answered(answer->result);
        return;
    }
    OpenFrame(std::move(answered));
}

void SDlgItemdel::QueueAnswer(int result, bool deleteFile) {
    ItemdelAnswers().Queue({result, deleteFile});
}

void SDlgItemdel::ClearAnswers() {
    ItemdelAnswers().Clear();
}

int SDlgItemdel::ShownCount() {
    return ItemdelAnswers().ShownCount();
}

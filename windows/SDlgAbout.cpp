/*
 * Shows the version text and up to two links in a framed dialog that is run either blocking or
 * with a callback. The constructor fills the rows and hides those without an address, and an event
 * filter on the link labels turns a mouse release into opening the address. Run() and Open() first
 * ask a queue shared by all instances for a prepared result and show the box when there is none.
 */
#include "windows/SDlgAbout.h"

#include "windows/AppVersion.h"
#include "windows/PromptAnswers.h"

#include "ui_XML_ABOUT.h"

#include <QDesktopServices>
#include <QUrl>

#include <utility>

namespace {

PromptAnswers<int>& AboutAnswers() {
    static PromptAnswers<int> answers;
    return answers;
}

} // namespace

SDlgAbout::SDlgAbout(QWidget* parent, const QString& webUrl, const QString& serviceUrl)
    : SDlgTipFrame(parent), ui_(std::make_unique<Ui::DlgAbout>()), webUrl_(webUrl),
      serviceUrl_(serviceUrl) {
    ui_->setupUi(this);
    ui_->txt_version->setText(AppVersion::Text());
    InitFrame(ui_->caption, ui_->btn_close);
    connect(ui_->btn_dir_ok, &QAbstractButton::clicked, this, [this] { done(IdOk); });

    ui_->ui_weburl->setText(webUrl_);
    const bool hasWeb = !webUrl_.isEmpty();
    ui_->lbl_web->setVisible(hasWeb);
    ui_->ui_weburl->setVisible(hasWeb);
    const bool hasService = !serviceUrl_.isEmpty();
    ui_->lbl_service->setVisible(hasService);
    ui_->ui_weburlkf->setVisible(hasService);

    // The links open their addresses in the default browser.
    ui_->ui_weburl->setTextInteractionFlags(Qt::NoTextInteraction);
    // A QLabel has no clicked signal, so the mouse releases over it are caught in eventFilter().
    ui_->ui_weburl->installEventFilter(this);
    ui_->ui_weburlkf->installEventFilter(this);
}

SDlgAbout::~SDlgAbout() = default;

bool SDlgAbout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == ui_->ui_weburl && !webUrl_.isEmpty())
            QDesktopServices::openUrl(QUrl(webUrl_));
        else if (watched == ui_->ui_weburlkf && !serviceUrl_.isEmpty())
            QDesktopServices::openUrl(QUrl(serviceUrl_));
    }
    // The base class gets the event too, even after a link was opened, and decides whether it goes
    // further.
    return SDlgTipFrame::eventFilter(watched, event);
}

int SDlgAbout::Run() {
    if (const std::optional<int> queued = AboutAnswers().TakeForRun()) {
        return *queued;
    }
    CenterOverParent();
    return exec();
}

void SDlgAbout::Open(std::function<void(int result)> answered) {
    if (const std::optional<int> queued = AboutAnswers().TakeForRun()) {
        // Deletion is only scheduled here, so the box still exists while `answered` runs.
        deleteLater();
        answered(*queued);
        return;
    }
    OpenFrame(std::move(answered));
}

void SDlgAbout::QueueAnswer(int result) {
    AboutAnswers().Queue(result);
}

void SDlgAbout::ClearAnswers() {
    AboutAnswers().Clear();
}

/*
 * Opens each prompt as a dialog on the main window and converts its result code into the answer
 * the caller expects: a number, a bool or an optional. The answer comes through the callback, not
 * as a return value. Separately, an event filter on the application notices modal widgets hiding
 * and calls the stored handler once none is left open.
 */
#include "app/DialogPrompts.h"

#include "windows/SDlgAbout.h"
#include "windows/SDlgClose.h"
#include "windows/SDlgItemdel.h"
#include "windows/SDlgTip.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace {

const QString kIconYes = QStringLiteral("skin.icon.yes");

} // namespace

DialogPrompts::DialogPrompts(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}

void DialogPrompts::Ask(const QString& mainText, const QString& secondText,
                        std::function<void(int result)> answered) {
    auto* dialog =
        new SDlgTip(window_, tr("提示"), mainText, secondText, {}, tr("确定"), tr("取消"));
    dialog->Open(std::move(answered));
}

void DialogPrompts::OfferFile(const QString& mainText, const QString& secondText,
                              std::function<void(bool show)> answered) {
    auto* dialog = new SDlgTip(window_, tr("提示"), mainText, secondText, kIconYes,
                               tr("前往导出文件位置"), {});
    // Any result other than IdOk is handed on as false.
    dialog->Open(
        [answered = std::move(answered)](int result) { answered(result == SDlgTip::IdOk); });
}

void DialogPrompts::ConfirmRemoval(bool withTracks,
                                   std::function<void(std::optional<bool> deleteFile)> answered) {
    auto* dialog = new SDlgItemdel(window_);
    dialog->SetHasTracks(withTracks);
    // The dialog deletes itself only after the answer is handed on, so its choice is read here.
    dialog->Open([dialog, answered = std::move(answered)](int result) {
        // An empty optional means the removal was not confirmed; a contained false still confirms
        // it, with the dialog's deleteFile off.
        answered(result == SDlgItemdel::IdOk ? std::optional<bool>(dialog->deleteFile)
                                             : std::nullopt);
    });
}

void DialogPrompts::ChooseClose(int closeType,
                                std::function<void(std::optional<CloseChoice> choice)> answered) {
    auto* dialog = new SDlgClose(window_);
    // Both fields are set before opening and read back in the callback, so they carry the starting
    // choice in and the user's choice out.
    dialog->closeType = closeType;
    dialog->remember = false;
    dialog->Open([dialog, answered = std::move(answered)](int result) {
        // The test is the reverse of the other prompts': IdClose is the result that gives no
        // choice, and any other passes the dialog's fields on.
        answered(result == SDlgClose::IdClose ? std::nullopt
                                              : std::optional<CloseChoice>(CloseChoice{
                                                    dialog->remember, dialog->closeType}));
    });
}

void DialogPrompts::ShowAbout(const QString& webUrl, const QString& serviceUrl) {
    (new SDlgAbout(window_, webUrl, serviceUrl))->Open([](int) {});
}

bool DialogPrompts::DialogOpen() const {
    return QApplication::activeModalWidget() != nullptr;
}

void DialogPrompts::SetDialogsClosedHandler(std::function<void()> closed) {
    closed_ = std::move(closed);
    if (closed_) {
        // A filter on the application object sees the events of all widgets. Installing it again
        // does not make it run twice, so the handler can be replaced freely.
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool DialogPrompts::eventFilter(QObject* watched, QEvent* event) {
    // A modal dialog leaves the modal stack as it hides: once the hide is through, the handler
    // hears whether it was the last one.
    if (event->type() == QEvent::Hide && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isModal()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked when the queued call runs, as the handler may have been cleared by then.
                // With two stacked dialogs, closing the inner one calls nothing because the outer
                // is still open.
                if (closed_ && !DialogOpen()) {
                    closed_();
                }
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

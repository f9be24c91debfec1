/*
 * Gives the prompt dialogs their window behaviour without a system title bar: style, dragging,
 * closing and placement. A derived dialog sets up its widgets, then passes its caption and close
 * button to InitFrame(), which routes the caption's mouse events through eventFilter(). Buttons
 * and Escape end in done(), whose finished signal OpenFrame() turns into the callback.
 */
#include "windows/SDlgTipFrame.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <utility>

SDlgTipFrame::SDlgTipFrame(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
}

void SDlgTipFrame::InitFrame(QWidget* caption, QWidget* closeButton) {
    setAttribute(Qt::WA_StyledBackground);
    // Child widgets inherit this sheet and are matched by object name, so renaming one in a form
    // silently drops its colours.
    setStyleSheet(QStringLiteral(
        "SDlgTipFrame { background: #ffffff; border: 1px solid #c9ced6; }"
        "#caption { background: #f4f6fa; }"
        "#title_name { color: #333333; font-size: 14px; }"
        "#txt_tip { color: #222222; } #txt_describe { color: #666666; }"
        "QPushButton { color: #666666; background: #eef1f6; border: 1px solid #cfd6e2; "
        "border-radius: 3px; padding: 0 10px; }"
        "#btn_ok, #btn_dir_ok { color: #ffffff; background: #2f6fed; border: none; }"
        "#btn_ok:hover, #btn_dir_ok:hover { background: #255bd0; }"
        "#ui_weburl, #ui_weburlkf { color: #2f6fed; text-decoration: underline; }"));
    caption_ = caption;
    if (caption_)
        caption_->installEventFilter(this);
    // The cast yields null for a missing widget or one that is not a button; the dialog then has
    // no close button wired.
    if (auto* button = qobject_cast<QAbstractButton*>(closeButton))
        connect(button, &QAbstractButton::clicked, this, [this] { done(IdClose); });
}

void SDlgTipFrame::OpenFrame(std::function<void(int result)> answered) {
    connect(this, &QDialog::finished, this, [this, answered = std::move(answered)](int result) {
        // Only schedules the deletion, so the callback may still use the dialog.
        deleteLater();
        answered(result);
    });
    CenterOverParent();
    open();
}

// QDialog's own version would end with 0, which is none of the three result codes.
void SDlgTipFrame::reject() {
    done(IdClose);
}

// Uses the current width and height, so the size must be set before. A hidden parent counts as
// none. Around a centre of (960, 540), a 340 by 188 dialog goes to (790, 446).
void SDlgTipFrame::CenterOverParent() {
    QRect area;
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        area = owner->window()->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

bool SDlgTipFrame::eventFilter(QObject* watched, QEvent* event) {
    const bool mouseEvent = event->type() == QEvent::MouseButtonPress ||
                            event->type() == QEvent::MouseMove ||
                            event->type() == QEvent::MouseButtonRelease;
    if (watched == caption_ && mouseEvent) {
        auto* mouse = static_cast<QMouseEvent*>(event); // only mouse events come this far
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                dragging_ = true;
                // Remembers where the window was gripped: a press at (500, 300) on a window at
                // (400, 280) stores (100, 20), and moving the pointer to (510, 305) puts the
                // window at (410, 285).
                dragOffset_ = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            }
            break;
        case QEvent::MouseMove:
            if (dragging_)
                move(mouse->globalPosition().toPoint() - dragOffset_);
            break;
        case QEvent::MouseButtonRelease:
            dragging_ = false;
            break;
        default:
            break;
        }
    }
    // Dragging does not consume the event; the base class decides whether it goes on to the
    // caption.
    return QDialog::eventFilter(watched, event);
}

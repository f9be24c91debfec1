/*
 * Builds one list row and turns its clicks and the end of an edit into signals carrying the index
 * last given to Bind. A rename opens in BeginRename, which enables the edit, and closes in
 * FinishRename, reached through the event filter; renaming_ lets each rename report once. Bind may
 * refill the row meanwhile and then leaves the edit's text alone. The row renames no file itself:
 * it passes on the typed text.
 */
#include "library/RecordingRow.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace {

const char* const kPlaySkin = "_skin.btn_play";
const char* const kStopSkin = "_skin.btn_liststop";

QToolButton* MakeIconButton(QWidget* parent, const char* name, const char* iconPath,
                            const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(QLatin1String(iconPath)));
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(24, 24);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tip);
    return button;
}

QLabel* MakeText(QWidget* parent, const char* name, int width) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    if (width > 0) {
        label->setFixedWidth(width);
    }
    return label;
}

} // namespace

RecordingRow::RecordingRow(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("list_item"));
    setFixedHeight(kRowHeight);
    setAttribute(Qt::WA_Hover);
    // The edit looks like plain text while disabled, and the :enabled rule gives it a frame, so
    // enabling it for a rename also changes its look.
    setStyleSheet(QStringLiteral(
        "#list_item { background: #ffffff; border: none; border-bottom: 1px solid #dddddd; }"
        "#list_item:hover { background: #f5f8fe; }"
        "#filename { border: 1px solid transparent; background: transparent; color: #333333; }"
        "#filename:enabled { border: 1px solid #2f6fed; background: #ffffff; }"
        "QLabel { color: #555555; }"));

    auto* layout = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the controls off the border line, leaving 40 of the row's 41
    // pixels.
    layout->setContentsMargins(10, 0, 0, 1);
    layout->setSpacing(6);

    // The name column: the edit with the rename button over its right end.
    auto* nameColumn = new QWidget(this);
    nameColumn->setFixedSize(kNameColumnWidth, 28);
    fileName_ = new QLineEdit(nameColumn);
    fileName_->setObjectName(QStringLiteral("filename"));
    fileName_->setGeometry(0, 0, kNameEditWidth, 28);
    // Reserves room at the right for the rename button, which lies over the edit from x = 156 to
    // its edge at 180.
    fileName_->setTextMargins(0, 0, 22, 0);
    fileName_->setEnabled(false);
    fileName_->installEventFilter(this);
    renameButton_ = MakeIconButton(nameColumn, "btn_rename", ":/icons/rename.svg", tr("重命名"));
    renameButton_->move(kNameEditWidth - 24, 2);
    renameButton_->hide();
    layout->addWidget(nameColumn);

    fileTime_ = MakeText(this, "filetime", kTimeColumnWidth);
    fileSize_ = MakeText(this, "filesize", kSizeColumnWidth);
    fileDate_ = MakeText(this, "filedata", 0);
    layout->addWidget(fileTime_);
    layout->addWidget(fileSize_);
    layout->addWidget(fileDate_, 1);

    auto* actions = new QWidget(this);
    actions->setFixedWidth(kActionsColumnWidth);
    auto* actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(8);
    playButton_ = MakeIconButton(actions, "btn_play", ":/icons/play.svg", QString());
    removeButton_ = MakeIconButton(actions, "btn_remove", ":/icons/remove.svg", tr("删除"));
    actionsLayout->addWidget(playButton_);
    actionsLayout->addWidget(removeButton_);
    actionsLayout->addStretch(1);
    layout->addWidget(actions);

    // index_ is read at the moment of the click, so a row bound to another entry reports the new
    // index without being connected again.
    connect(playButton_, &QToolButton::clicked, this, [this] { emit PlayClicked(index_); });
    connect(removeButton_, &QToolButton::clicked, this, [this] { emit RemoveClicked(index_); });
    connect(renameButton_, &QToolButton::clicked, this, &RecordingRow::BeginRename);
}

void RecordingRow::Bind(int index, const RecordingEntry& entry, bool playFlag) {
    index_ = index;
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* control :
         {static_cast<QWidget*>(playButton_), static_cast<QWidget*>(removeButton_),
          static_cast<QWidget*>(renameButton_), static_cast<QWidget*>(fileName_)}) {
        control->setProperty("userData", index);
    }
    const QString name = entry.ShownName();
    // During a rename the edit holds what the user has typed, which a refresh must not overwrite;
    // the tooltip and the other columns are still updated.
    if (!renaming_) {
        fileName_->setText(name);
        // setText leaves the cursor at the end, which would scroll a long name to its tail;
        // position 0 shows its beginning.
        fileName_->setCursorPosition(0);
    }
    fileName_->setToolTip(name);
    fileTime_->setText(entry.durationText);
    fileSize_->setText(entry.sizeText);
    fileDate_->setText(entry.dateText);

    const char* skin = playFlag ? kStopSkin : kPlaySkin;
    playButton_->setProperty("skin", QLatin1String(skin));
    playButton_->setIcon(QIcon(playFlag ? QStringLiteral(":/icons/list_stop.svg")
                                        : QStringLiteral(":/icons/play.svg")));
    playButton_->setToolTip(playFlag ? tr("停止播放") : tr("开始播放"));
}

void RecordingRow::BeginRename() {
    renaming_ = true;
    // Must come before setFocus, since a disabled widget cannot take the keyboard focus.
    fileName_->setEnabled(true);
    fileName_->setFocus(Qt::OtherFocusReason);
    fileName_->selectAll();
}

void RecordingRow::FinishRename() {
    if (!renaming_) {
        return;
    }
    // Cleared before the signal and before the edit is disabled, because either can take the focus
    // away and lead back here through FocusOut. It also lets a Bind made by the receiver set the
    // name text again.
    renaming_ = false;
    const QString typed = fileName_->text();
    // A receiver may delete this row while handling the signal; the guarded pointer then becomes
    // null and no member is touched below.
    QPointer<RecordingRow> self(this);
    emit RenameFinished(index_, typed);
    if (self) {
        fileName_->setEnabled(false);
    }
}

void RecordingRow::enterEvent(QEnterEvent* event) {
    renameButton_->show();
    QFrame::enterEvent(event);
}

void RecordingRow::leaveEvent(QEvent* event) {
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) {
        renameButton_->hide();
    }
    QFrame::leaveEvent(event);
}

bool RecordingRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fileName_) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // A click into the edit would place the cursor after the selection; select again
            // once the click is handled.
            QTimer::singleShot(0, fileName_, &QLineEdit::selectAll);
            break;
        case QEvent::FocusOut:
            // Losing the focus accepts the text just as Enter does. If Enter has already ended the
            // rename, this call returns at once.
            FinishRename();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                FinishRename();
                // Consumes the key, so the edit itself does not handle Enter.
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

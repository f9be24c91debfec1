/*
 * Draws the recordings list row by row and turns mouse input on those rows into signals. PartRect
 * is the single source of geometry: painting, hit testing, tool tips and the name's edit take
 * their rectangles from it, so what is seen and what reacts to a click stay together. A press on a
 * button is remembered in pressed_ and acted on at the release over the same part. Play and remove
 * leave as signals at once, while rename first opens an edit through the view, whose text leaves
 * as renameTyped when it is committed. Nothing here writes to the model.
 */
#include "library/RecordingDelegate.h"

#include "library/MainAdapter.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

namespace {

constexpr int kLeftMargin = 10;
constexpr int kSpacing = 6;
constexpr int kNameHeight = 28;
constexpr int kButtonSize = 24;
constexpr int kIconSize = 18;
constexpr int kActionSpacing = 8;
// The 24-pixel rename button ends flush with the name, and its 18-pixel icon starts 3 pixels
// inside it, so the icon begins 21 pixels before the name's right edge. 22 leaves one pixel
// between text and icon.
constexpr int kRenameRightInset = 22; // room for the rename button inside the name

const QColor kBackground(0xff, 0xff, 0xff);
const QColor kHoverBackground(0xf5, 0xf8, 0xfe);
const QColor kSelectedBackground(0xe8, 0xf0, 0xfe); // the row the player shows
const QColor kRule(0xdd, 0xdd, 0xdd);
const QColor kNameColour(0x33, 0x33, 0x33);
const QColor kTextColour(0x55, 0x55, 0x55);

// The row without its 1-pixel rule.
QRect Body(const QRect& row) {
    // Takes the height from kRowHeight, as sizeHint does, not from the row passed in. A row at top
    // 0 has a body from y 0 to 39 and its rule at y 40.
    return QRect(row.left(), row.top(), row.width(), RecordingDelegate::kRowHeight - 1);
}

} // namespace

RecordingDelegate::RecordingDelegate(QObject* parent)
    : QStyledItemDelegate(parent), playIcon_(QStringLiteral(":/icons/play.svg")),
      stopIcon_(QStringLiteral(":/icons/list_stop.svg")),
      removeIcon_(QStringLiteral(":/icons/remove.svg")),
      renameIcon_(QStringLiteral(":/icons/rename.svg")) {}

QRect RecordingDelegate::PartRect(const QRect& row, Part part) {
    // For a row at (0, 0) that is 600 wide: the name starts at x 10, the duration at 206, the size
    // at 292, the date at 378 and the actions at 530. The name lies at y 6 and the buttons at y 8,
    // each centred in the 40-pixel body. The right() of a QRect is its last pixel, 599 here, hence
    // the + 1 for the actions.
    const QRect body = Body(row);
    const int nameLeft = body.left() + kLeftMargin;
    const int nameTop = body.top() + (body.height() - kNameHeight) / 2;
    const int timeLeft = nameLeft + kNameColumnWidth + kSpacing;
    const int sizeLeft = timeLeft + kTimeColumnWidth + kSpacing;
    const int dateLeft = sizeLeft + kSizeColumnWidth + kSpacing;
    const int actionsLeft = body.right() + 1 - kActionsColumnWidth;
    const int buttonTop = body.top() + (body.height() - kButtonSize) / 2;
    switch (part) {
    case Part::Name:
        return QRect(nameLeft, nameTop, kNameEditWidth, kNameHeight);
    case Part::Rename:
        return QRect(nameLeft + kNameEditWidth - kButtonSize, nameTop + 2, kButtonSize,
                     kButtonSize);
    case Part::Duration:
        return QRect(timeLeft, body.top(), kTimeColumnWidth, body.height());
    case Part::Size:
        return QRect(sizeLeft, body.top(), kSizeColumnWidth, body.height());
    case Part::Date:
        // The date takes what is left between the size and the buttons, 146 pixels in a row 600
        // wide. From a width of 454 down nothing is left, and the 0 keeps the width from turning
        // negative.
        return QRect(dateLeft, body.top(), std::max(0, actionsLeft - kSpacing - dateLeft),
                     body.height());
    case Part::Play:
        return QRect(actionsLeft, buttonTop, kButtonSize, kButtonSize);
    case Part::Remove:
        return QRect(actionsLeft + kButtonSize + kActionSpacing, buttonTop, kButtonSize,
                     kButtonSize);
    case Part::None:
        break;
    }
    return {};
}

// Returns the first part whose rectangle holds the point, so the order decides where parts
// overlap. In a row at (0, 0), (170, 20) lies in both the name and its rename button and gives
// Rename, (100, 20) gives Name, and (195, 20) falls into the gap before the duration and gives
// None. In a narrow row, where the buttons slide over the text columns, they win as well.
RecordingDelegate::Part RecordingDelegate::PartAt(const QRect& row, const QPoint& pos) {
    // The buttons first: the rename button lies over the name.
    for (Part part : {Part::Rename, Part::Play, Part::Remove, Part::Name, Part::Duration,
                      Part::Size, Part::Date}) {
        if (PartRect(row, part).contains(pos)) {
            return part;
        }
    }
    return Part::None;
}

QString RecordingDelegate::PlaySkin(const QModelIndex& index) {
    // Reads the same role as the icon in paint and the tip in ToolTip, so the three change
    // together.
    return index.data(MainAdapter::PlayingRole).toBool() ? QStringLiteral("_skin.btn_liststop")
                                                         : QStringLiteral("_skin.btn_play");
}

QString RecordingDelegate::ToolTip(const QModelIndex& index, Part part) const {
    switch (part) {
    case Part::Name:
        // The whole name, which the row itself may show cut short.
        return index.data(Qt::DisplayRole).toString();
    case Part::Rename:
        return tr("重命名");
    case Part::Play:
        return index.data(MainAdapter::PlayingRole).toBool() ? tr("停止播放") : tr("开始播放");
    case Part::Remove:
        return tr("删除");
    default:
        return {};
    }
}

void RecordingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QRect row = option.rect;
    const bool hover = option.state.testFlag(QStyle::State_MouseOver);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->save();
    // Selection wins over hover, so the selected row keeps its tint under the pointer; the rename
    // button still appears there.
    painter->fillRect(Body(row), selected ? kSelectedBackground
                                 : hover  ? kHoverBackground
                                          : kBackground);
    painter->fillRect(QRect(row.left(), Body(row).bottom() + 1, row.width(), 1), kRule);

    const QFontMetrics metrics(option.font);
    painter->setFont(option.font);
    // The name as its edit shows it: from its left, cut where the rename button begins.
    const QRect nameText = PartRect(row, Part::Name).adjusted(3, 0, -kRenameRightInset, 0);
    painter->setPen(kNameColour);
    painter->drawText(nameText, Qt::AlignVCenter | Qt::AlignLeft,
                      metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                         nameText.width()));
    painter->setPen(kTextColour);
    const struct {
        Part part;
        int role;
    } texts[] = {{Part::Duration, MainAdapter::DurationRole},
                 {Part::Size, MainAdapter::SizeTextRole},
                 {Part::Date, MainAdapter::DateRole}};
    // Each text is shortened to its own column, so a long one ends in an ellipsis and does not run
    // into the next.
    for (const auto& text : texts) {
        const QRect area = PartRect(row, text.part);
        painter->drawText(
            area, Qt::AlignVCenter | Qt::AlignLeft,
            metrics.elidedText(index.data(text.role).toString(), Qt::ElideRight, area.width()));
    }

    // Centres the icon in its button, 3 pixels in from each side. The whole 24-pixel button takes
    // the click, not just the icon.
    const auto paintIcon = [painter](const QIcon& icon, const QRect& button) {
        const QRect iconRect(button.left() + (button.width() - kIconSize) / 2,
                             button.top() + (button.height() - kIconSize) / 2, kIconSize,
                             kIconSize);
        icon.paint(painter, iconRect);
    };
    if (hover) {
        paintIcon(renameIcon_, PartRect(row, Part::Rename));
    }
    paintIcon(index.data(MainAdapter::PlayingRole).toBool() ? stopIcon_ : playIcon_,
              PartRect(row, Part::Play));
    paintIcon(removeIcon_, PartRect(row, Part::Remove));
    // Gives back the painter with the pen and font it came with, since the view goes on painting
    // with it.
    painter->restore();
}

QSize RecordingDelegate::sizeHint(const QStyleOptionViewItem& /*option*/,
                                  const QModelIndex& /*index*/) const {
    // The same height for every row, which the view's uniform item sizes rely on. The width of 0
    // asks for no room of its own: the parts are laid out in whatever width the row gets.
    return QSize(0, kRowHeight);
}

bool RecordingDelegate::editorEvent(QEvent* event, QAbstractItemModel* /*model*/,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    // The second press of a quick double click arrives as MouseButtonDblClick, not as a press.
    // Counting it as one lets two fast clicks on a button act twice.
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (!press && event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event); // only mouse events come this far
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const Part part = PartAt(option.rect, mouse->position().toPoint());
    const bool button = part == Part::Play || part == Part::Remove || part == Part::Rename;
    if (press) {
        // A press outside the buttons clears the memory, so a release that later happens over a
        // button does nothing. Returning true only for buttons leaves other presses to the view,
        // which selects the row with them.
        pressed_ = button ? part : Part::None;
        return button;
    }
    // A button acts when the left button goes up on the part it went down on.
    const Part clicked = std::exchange(pressed_, Part::None);
    // Pressed on play and released on remove, clicked is Play and part is Remove, so neither acts.
    // The exchange above has already emptied pressed_, so one press serves at most one release.
    if (!button || clicked != part) {
        return false;
    }
    const int row = index.row();
    switch (part) {
    case Part::Play:
        emit playClicked(row);
        break;
    case Part::Remove:
        emit removeClicked(row);
        break;
    case Part::Rename:
        // Needs the view as the delegate's parent; with another parent the rename button does
        // nothing. A direct call to edit() works although the view's edit triggers are off.
        if (auto* view = qobject_cast<QAbstractItemView*>(parent())) {
            view->edit(index);
        }
        break;
    default:
        break;
    }
    return true;
}

bool RecordingDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const Part part = PartAt(option.rect, event->pos());
    const QString tip = ToolTip(index, part);
    // Parts without a tip, such as the date or the gaps, hide one still showing from a
    // neighbouring part.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // The rectangle ties the tip to its part: it goes away once the pointer leaves that part, so
    // moving from play to remove does not keep the old text.
    QToolTip::showText(event->globalPos(), tip, view->viewport(), PartRect(option.rect, part));
    return true;
}

QWidget* RecordingDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                         const QModelIndex& /*index*/) const {
    auto* edit = new QLineEdit(parent);
    // The style sheet below selects the edit by this name, so the two must change together.
    edit->setObjectName(QStringLiteral("filename"));
    edit->setStyleSheet(QStringLiteral(
        "#filename { border: 1px solid #2f6fed; background: #ffffff; color: #333333; }"));
    // Keeps the typed text out of the same strip at the right that the painted name leaves free.
    edit->setTextMargins(0, 0, kRenameRightInset, 0);
    return edit;
}

void RecordingDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* edit = static_cast<QLineEdit*>(editor); // made by createEditor
    // The view calls this again when the entry's data changes while the edit is open. Text the
    // user has already changed is kept then; setText leaves the edit unmodified, so an untouched
    // edit still follows the model.
    if (!edit->isModified()) {
        edit->setText(index.data(Qt::EditRole).toString());
        edit->selectAll();
        // The click that focuses the edit would place the cursor after the selection.
        QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    }
}

void RecordingDelegate::setModelData(QWidget* editor, QAbstractItemModel* /*model*/,
                                     const QModelIndex& index) const {
    // The typed name is reported, not stored: renaming the file is the list's owner's to decide.
    // The base class declares this const; the signal changes nothing of the delegate.
    emit const_cast<RecordingDelegate*>(this)->renameTyped(index.row(),
                                                           static_cast<QLineEdit*>(editor)->text());
}

bool RecordingDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key(); // a key press is a QKeyEvent
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // The commit comes first because it reads the text out of the edit, through
            // setModelData, before closeEditor lets the view dispose of it. Returning true keeps
            // the base class from committing the same Enter again.
            emit commitData(edit);
            emit closeEditor(edit, QAbstractItemDelegate::NoHint);
            return true;
        }
    }
    // Other keys and events, among them Escape and the loss of focus, get the base class's
    // handling.
    return QStyledItemDelegate::eventFilter(watched, event);
}

void RecordingDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& /*index*/) const {
    // The edit covers the painted name exactly, rename button included, so the name stays in place
    // when editing starts.
    editor->setGeometry(PartRect(option.rect, Part::Name));
}

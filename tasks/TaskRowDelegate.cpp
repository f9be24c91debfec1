#include "tasks/TaskRowDelegate.h"

#include "tasks/TaskAdapter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QToolTip>

#include <cstdint>

namespace {

constexpr int kBodyHeight = TaskRowDelegate::kRowHeight - 1;
constexpr int kButtonSize = 24;
constexpr int kIconSize = 18;

const QColor kRule(0xdd, 0xdd, 0xdd);
const QColor kTextColour(0x55, 0x55, 0x55);

// The header's columns: the name, state and start columns share what the fixed ones leave in
// the proportion 2:1:3, never narrower than their minimum.
struct ColumnRule {
    int stretch;
    int minimum;
};
constexpr std::array<ColumnRule, TaskRowDelegate::kColumnCount> kColumns = {{
    {2, 115}, // name
    {1, 65},  // state
    {3, 165}, // start
    {0, 90},  // length
    {0, 150}, // source
    {0, 65},  // remove
}};

// Widths of the columns of a row `width` wide, shared out as the header's box layout does: in
// 1/256 pixel steps, each column's rounding carried into the next, and a column whose share
// falls below its minimum given the minimum while the others share the rest again.
std::array<int, TaskRowDelegate::kColumnCount> ColumnWidths(int width) {
    std::array<int, TaskRowDelegate::kColumnCount> widths{};
    std::array<bool, TaskRowDelegate::kColumnCount> done{};
    int left = width;
    int sumStretch = 0;
    int sumMinimum = 0;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        if (kColumns[i].stretch == 0) {
            widths[i] = kColumns[i].minimum;
            done[i] = true;
            left -= widths[i];
        } else {
            sumStretch += kColumns[i].stretch;
            sumMinimum += kColumns[i].minimum;
        }
    }
    if (left <= sumMinimum) {
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
            widths[i] = kColumns[i].minimum;
        }
        return widths;
    }
    bool deficit = true;
    while (deficit && sumStretch > 0) {
        deficit = false;
        const int64_t space = int64_t{left} * 256;
        int64_t share = 0;
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
            if (done[i]) {
                continue;
            }
            share += space * kColumns[i].stretch / sumStretch;
            const int w = static_cast<int>(share % 256 < 128 ? share / 256 : share / 256 + 1);
            widths[i] = w;
            share -= int64_t{w} * 256;
            deficit = deficit || w < kColumns[i].minimum;
        }
        if (deficit) {
            for (std::size_t i = 0; i < kColumns.size(); ++i) {
                if (!done[i] && widths[i] < kColumns[i].minimum) {
                    widths[i] = kColumns[i].minimum;
                    done[i] = true;
                    left -= widths[i];
                    sumStretch -= kColumns[i].stretch;
                }
            }
        }
    }
    return widths;
}

int TextRole(TaskRowDelegate::Column column) {
    switch (column) {
    case TaskRowDelegate::Column::Name:
        return Qt::DisplayRole;
    case TaskRowDelegate::Column::State:
        return TaskAdapter::StateRole;
    case TaskRowDelegate::Column::Start:
        return TaskAdapter::StartRole;
    case TaskRowDelegate::Column::Length:
        return TaskAdapter::LengthRole;
    case TaskRowDelegate::Column::Source:
        return TaskAdapter::SourceRole;
    case TaskRowDelegate::Column::Remove:
        break;
    }
    return -1;
}

} // namespace

TaskRowDelegate::TaskRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent), removeIcon(QStringLiteral(":/icons/remove.svg")) {
    if (auto* view = qobject_cast<QAbstractItemView*>(parent)) {
        view->viewport()->installEventFilter(this);
    }
}

QRect TaskRowDelegate::CellRect(const QRect& row, Column column) {
    const auto widths = ColumnWidths(row.width());
    int left = row.left();
    const auto at = static_cast<std::size_t>(column);
    for (std::size_t i = 0; i < at; ++i) {
        left += widths[i];
    }
    return QRect(left, row.top(), widths[at], kBodyHeight);
}

QRect TaskRowDelegate::RemoveButtonRect(const QRect& row) {
    const QRect cell = CellRect(row, Column::Remove);
    return QRect(cell.left() + (cell.width() - kButtonSize) / 2,
                 cell.top() + (cell.height() - kButtonSize) / 2, kButtonSize, kButtonSize);
}

bool TaskRowDelegate::IsOnRemoveButton(const QRect& row, const QPoint& pos) {
    return RemoveButtonRect(row).contains(pos);
}

QString TaskRowDelegate::CellText(const QModelIndex& index, Column column) {
    const int role = TextRole(column);
    return role < 0 ? QString() : index.data(role).toString();
}

QColor TaskRowDelegate::CellColour(const QModelIndex& index, Column column) {
    if (column == Column::Remove) {
        return {};
    }
    if (column == Column::State) {
        return QColor(index.data(TaskAdapter::StateColorRole).toString());
    }
    return kTextColour;
}

void TaskRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // The item's own background (hover and selection as the list's style sheet gives them),
    // without text or icon.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    item.text.clear();
    item.icon = QIcon();
    item.features &= ~QStyleOptionViewItem::HasDisplay;
    item.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const QRect row = option.rect;
    painter->save();
    painter->fillRect(QRect(row.left(), row.top() + kBodyHeight, row.width(), 1), kRule);
    painter->setFont(option.font);
    for (Column column :
         {Column::Name, Column::State, Column::Start, Column::Length, Column::Source}) {
        // Centred and cut at the column's edges.
        const QRect cell = CellRect(row, column);
        painter->setClipRect(cell);
        painter->setPen(CellColour(index, column));
        painter->drawText(cell, Qt::AlignCenter, CellText(index, column));
    }
    painter->restore();
    PaintRemoveButton(painter, option, index);
}

void TaskRowDelegate::PaintRemoveButton(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    // A flat tool button: its icon, and its panel only while the pointer is over it.
    QStyleOptionToolButton button;
    button.rect = RemoveButtonRect(option.rect);
    // The colours of a tool button of its own, not the list's.
    button.palette = QApplication::palette("QToolButton");
    button.fontMetrics = option.fontMetrics;
    button.direction = option.direction;
    button.state = QStyle::State_Enabled | QStyle::State_AutoRaise;
    if (pressed.isValid()) {
        // A pressed button keeps the pointer to itself: raised until the left button goes up,
        // sunk while the pointer is over it.
        if (index == pressed) {
            button.state |= QStyle::State_MouseOver;
            if (index == hovered) {
                button.state |= QStyle::State_Sunken;
                button.activeSubControls = QStyle::SC_ToolButton;
            } else {
                button.state |= QStyle::State_Raised;
            }
        }
    } else if (index == hovered) {
        button.state |= QStyle::State_MouseOver | QStyle::State_Raised;
    }
    button.subControls = QStyle::SC_ToolButton;
    button.icon = removeIcon;
    button.iconSize = QSize(kIconSize, kIconSize);
    button.toolButtonStyle = Qt::ToolButtonIconOnly;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // No widget: the list's own style sheet rules are not the button's.
    style->drawComplexControl(QStyle::CC_ToolButton, &button, painter, nullptr);
}

QSize TaskRowDelegate::sizeHint(const QStyleOptionViewItem& /*option*/,
                                const QModelIndex& /*index*/) const {
    return QSize(0, kRowHeight);
}

bool TaskRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* /*model*/,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (!press && event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event); // only mouse events come this far
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const bool onButton = IsOnRemoveButton(option.rect, mouse->position().toPoint());
    if (press) {
        pressed = onButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
        RepaintRow(index);
        return onButton;
    }
    // The button acts when the left button goes up on it after going down on it.
    const bool clicked = std::exchange(pressed, QPersistentModelIndex()) == index && onButton;
    RepaintRow(index);
    if (clicked) {
        emit RemoveClicked(index.data(Qt::DisplayRole).toString(),
                           index.data(TaskAdapter::StartTextRole).toString());
    }
    return clicked;
}

bool TaskRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QRect area;
    QString tip;
    if (IsOnRemoveButton(option.rect, event->pos())) {
        area = RemoveButtonRect(option.rect);
        // Translated under the name the row form had, which the translations still use.
        tip = QCoreApplication::translate("TaskListItem", "删除");
    } else if (CellRect(option.rect, Column::Name).contains(event->pos())) {
        area = CellRect(option.rect, Column::Name);
        tip = CellText(index, Column::Name);
    }
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport(), area);
    return true;
}

void TaskRowDelegate::SetHovered(const QModelIndex& index) {
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    if (!view) {
        return;
    }
    if (index.isValid()) {
        view->viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        view->viewport()->unsetCursor();
    }
    if (hovered == index) {
        return;
    }
    const QModelIndex before = hovered;
    hovered = index;
    RepaintRow(before);
    RepaintRow(index);
}

void TaskRowDelegate::RepaintRow(const QModelIndex& index) const {
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    if (view && index.isValid()) {
        view->viewport()->update(view->visualRect(index));
    }
}

bool TaskRowDelegate::eventFilter(QObject* watched, QEvent* event) {
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    if (view && watched == view->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = view->indexAt(pos);
            const bool onButton = index.isValid() && IsOnRemoveButton(view->visualRect(index), pos);
            SetHovered(onButton ? index : QModelIndex());
        } else if (event->type() == QEvent::Leave) {
            SetHovered(QModelIndex());
        } else if (event->type() == QEvent::MouseButtonRelease && pressed.isValid()) {
            // Up anywhere but on the pressed button: no click, the button comes back up. On
            // the button, editorEvent takes the click.
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = view->indexAt(pos);
            if (index != pressed || !IsOnRemoveButton(view->visualRect(index), pos)) {
                const QModelIndex before = pressed;
                pressed = QPersistentModelIndex();
                RepaintRow(before);
            }
        }
        return false;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

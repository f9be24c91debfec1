#pragma once
// Paints the rows of a task list ("list_item") from a TaskAdapter, one painted row per visible
// task and no widgets per row: name, state (in its state's colour), start, length and recording
// source, each centred in its column, and the remove button, a hit area of the row. The columns
// are laid out as the list's header lays out its labels, so they line up with it. A click on the
// remove button is reported with the task it belongs to; what it means is decided by the list's
// owner. UI thread only.
#include <QIcon>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <array>

class TaskRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 41; // a 40-pixel row and a 1-pixel rule

    enum class Column { Name, State, Start, Length, Source, Remove };
    static constexpr int kColumnCount = 6;

    // Makes itself the delegate of a list view (its parent).
    explicit TaskRowDelegate(QObject* parent = nullptr);

    // Where `column` lies in a row drawn at `row`, the remove button inside its column, and
    // whether `pos` falls on that button.
    static QRect CellRect(const QRect& row, Column column);
    static QRect RemoveButtonRect(const QRect& row);
    static bool IsOnRemoveButton(const QRect& row, const QPoint& pos);

    // The text a column shows for the row of `index` and the colour it is drawn in (empty and
    // invalid for the remove column).
    static QString CellText(const QModelIndex& index, Column column);
    static QColor CellColour(const QModelIndex& index, Column column);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    // The remove button of the row showing the task `name` starting at `startText` (the start
    // text as the task store keeps it) was clicked.
    void RemoveClicked(const QString& name, const QString& startText);

protected:
    // Over a remove button the pointer turns into a hand and the button shows its raised look.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Marks the remove button of `index` as the one under the pointer (none for an invalid
    // index) and repaints the rows whose look changes.
    void SetHovered(const QModelIndex& index);
    // Repaints the row of `index` (nothing for an invalid index or without a view).
    void RepaintRow(const QModelIndex& index) const;
    void PaintRemoveButton(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const;

    QIcon removeIcon;
    QPersistentModelIndex hovered; // the row whose remove button is under the pointer
    QPersistentModelIndex pressed; // the row whose remove button the left button went down on
};

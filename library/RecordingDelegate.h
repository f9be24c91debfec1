#pragma once
// Paints the rows of the recordings list ("list_item") from the list model, one painted row per
// visible entry and no widgets per entry, so a list of tens of thousands of recordings opens at
// once: the file name, its rename button while the pointer is over the row, the duration, size
// and date texts, and the play/stop and remove buttons, which are hit areas of the row. A click
// on rename opens the name in an edit ("filename"), wholly selected; Enter or leaving it renames.
// The selected row (the one the player below the list shows) is tinted. What a click means is
// decided by the list's owner. UI thread only.
#include <QIcon>
#include <QStyledItemDelegate>

class RecordingDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 41; // 40 for the row and a 1-pixel rule
    static constexpr int kNameColumnWidth = 190;
    static constexpr int kNameEditWidth = 180;
    static constexpr int kTimeColumnWidth = 80;
    static constexpr int kSizeColumnWidth = 80;
    static constexpr int kActionsColumnWidth = 70;

    // The parts of a row.
    enum class Part { None, Name, Rename, Duration, Size, Date, Play, Remove };

    // Make it the delegate of a list view (its parent).
    explicit RecordingDelegate(QObject* parent = nullptr);

    // Where `part` lies in a row drawn at `row`, and the part at `pos`.
    static QRect PartRect(const QRect& row, Part part);
    static Part PartAt(const QRect& row, const QPoint& pos);

    // The tip of a part of the row of `index` (the name, "重命名", "开始播放" or "停止播放",
    // "删除"); empty for the others.
    QString ToolTip(const QModelIndex& index, Part part) const;
    // The look of the play button: "_skin.btn_liststop" while the entry plays, else
    // "_skin.btn_play".
    static QString PlaySkin(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    // Enter in the name's edit renames at once (the base class would commit a moment later).
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void playClicked(int row);
    void removeClicked(int row);
    // The name typed in row `row`'s edit, as typed.
    void renameTyped(int row, const QString& typed);

private:
    QIcon playIcon_;
    QIcon stopIcon_;
    QIcon removeIcon_;
    QIcon renameIcon_;
    Part pressed_ = Part::None; // the button part the left button went down on
};

#pragma once

#include <QComboBox>
#include <QListView>
#include <QRect>
#include <QSize>

// The drop-down list of SComboBoxEx: a list with an icon per item and hot tracking, whose
// rows all have the same height.
class SListBoxEx : public QListView {
    Q_OBJECT
public:
    explicit SListBoxEx(QWidget* parent = nullptr);
};

// Where the closed face of a drop list draws the selected item's icon and text.
struct ComboFaceLayout {
    QRect iconRect; // empty when no icon is drawn
    QRect textRect;
};

// Combo box whose closed face shows the selected item's icon in front of its text, and whose
// list shows an icon per item (the item's decoration). Used for the recording source.
class SComboBoxEx : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(int xOffset READ XOffset WRITE setXOffset)
    Q_PROPERTY(int yOffset READ YOffset WRITE setYOffset)
    Q_PROPERTY(int spacing READ Spacing WRITE setSpacing)
    Q_PROPERTY(int dropHeight READ DropHeightSetting WRITE setDropHeight)
    Q_PROPERTY(int itemHeight READ ItemHeight WRITE setItemHeight)
public:
    explicit SComboBoxEx(QWidget* parent = nullptr);

    int XOffset() const { return xOffset_; }
    int YOffset() const { return yOffset_; }
    int Spacing() const { return spacing_; }
    int DropHeightSetting() const { return dropHeight_; }
    int ItemHeight() const { return itemHeight_; }
    void setXOffset(int px);
    void setYOffset(int px);
    void setSpacing(int px);
    void setDropHeight(int px) { dropHeight_ = px; }
    void setItemHeight(int px);
    void SetListMargins(int topPx, int bottomPx);

    // Face geometry: the icon's top-left corner sits at (text-area left + 1 + x offset,
    // text-area top - 5 - y offset); the text starts right of the icon by its width plus
    // spacing plus 7 (or 7 + spacing from the left edge when there is no icon).
    static ComboFaceLayout ComputeFaceLayout(const QRect& textArea, const QSize& iconSize,
                                             int xOffset, int yOffset, int spacing);
    // Height of the opened list: the configured height, or less when the items need less.
    static int ComputeDropHeight(int configuredPx, int marginTopPx, int itemCount, int itemHeightPx,
                                 int marginBottomPx);

    // The face layout for the current selection and size (what paintEvent draws).
    ComboFaceLayout CurrentFaceLayout() const;
    int CurrentDropHeight() const;

    void showPopup() override;

signals:
    // Fired when the list's selection moves, with the old and the new selection.
    void SelChanging(int oldSel, int newSel);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextArea() const;

    int xOffset_ = 0;
    int yOffset_ = 0;
    int spacing_ = 0;
    int dropHeight_ = 150;
    int itemHeight_ = 24;
    int marginTop_ = 1;
    int marginBottom_ = 1;
    int lastSel_ = -1;
};

/*
 * Paints the closed face of a combo box itself and fits the height of the opened list to its
 * items. The setters store pixel values, and two static functions turn such values into geometry
 * without needing a widget. CurrentFaceLayout and CurrentDropHeight feed them the live state for
 * paintEvent and showPopup.
 */
#include "windows/SComboBoxEx.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

SListBoxEx::SListBoxEx(QWidget* parent) : QListView(parent) {
    // Equal rows let the view measure just one of them, and ComputeDropHeight counts on them by
    // multiplying a single height.
    setUniformItemSizes(true);
    setMouseTracking(true); // hot tracking: the row under the pointer is highlighted
}

SComboBoxEx::SComboBoxEx(QWidget* parent) : QComboBox(parent) {
    setView(new SListBoxEx(this));
    // Has to follow setView, because the height is applied to the view as a style sheet.
    setItemHeight(itemHeight_);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Qt's signal carries only the new index, so the old one is remembered here. It is updated
        // before emitting, so a slot that changes the selection again still gets the right old
        // value.
        const int old = lastSel_;
        lastSel_ = index;
        update();
        emit SelChanging(old, index);
    });
}

void SComboBoxEx::setXOffset(int px) {
    xOffset_ = px;
    update();
}

void SComboBoxEx::setYOffset(int px) {
    yOffset_ = px;
    update();
}

void SComboBoxEx::setSpacing(int px) {
    spacing_ = px;
    update();
}

void SComboBoxEx::setItemHeight(int px) {
    // The number is needed twice: here for ComputeDropHeight and below for the rows as drawn. The
    // two must agree.
    itemHeight_ = px;
    view()->setStyleSheet(QStringLiteral("QListView::item { height: %1px; }").arg(px));
}

// Used only in working out the list's height, so a change shows at the next showPopup.
void SComboBoxEx::SetListMargins(int topPx, int bottomPx) {
    marginTop_ = topPx;
    marginBottom_ = bottomPx;
}

// With a text area at left 4 and top 3, a 16x16 icon, no offsets and spacing 2, the icon sits at
// (5, -2) and the text starts at 4 + 16 + 2 + 7 = 29. The x offset moves the icon alone, and a
// positive y offset moves it up.
ComboFaceLayout SComboBoxEx::ComputeFaceLayout(const QRect& textArea, const QSize& iconSize,
                                               int xOffset, int yOffset, int spacing) {
    ComboFaceLayout out;
    int iconWidth = 0;
    if (iconSize.isValid() && !iconSize.isEmpty()) {
        out.iconRect =
            QRect(QPoint(textArea.left() + 1 + xOffset, textArea.top() - 5 - yOffset), iconSize);
        iconWidth = iconSize.width();
    }
    out.textRect = textArea.adjusted(iconWidth + spacing + 7, 0, 0, 0);
    return out;
}

// With the defaults (150, margins of 1, rows of 24), three items need 1 + 72 + 1 = 74, while ten
// would need 242 and are held to 150. An empty list keeps the configured height.
int SComboBoxEx::ComputeDropHeight(int configuredPx, int marginTopPx, int itemCount,
                                   int itemHeightPx, int marginBottomPx) {
    if (itemCount <= 0)
        return configuredPx;
    return std::min(configuredPx, marginTopPx + itemCount * itemHeightPx + marginBottomPx);
}

QRect SComboBoxEx::TextArea() const {
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
}

ComboFaceLayout SComboBoxEx::CurrentFaceLayout() const {
    // Stays invalid when there is no selection or no icon, so ComputeFaceLayout reserves no room
    // for one.
    QSize icon;
    const int sel = currentIndex();
    if (sel >= 0 && !itemIcon(sel).isNull())
        icon = iconSize();
    return ComputeFaceLayout(TextArea(), icon, xOffset_, yOffset_, spacing_);
}

int SComboBoxEx::CurrentDropHeight() const {
    return ComputeDropHeight(dropHeight_, marginTop_, count(), itemHeight_, marginBottom_);
}

void SComboBoxEx::showPopup() {
    // The base class sizes and places the popup, so the height can only be corrected after it.
    QComboBox::showPopup();
    // The popup is the list's window; give it the height the items need, up to the set one.
    if (QWidget* popup = view()->window(); popup && popup != window()) {
        popup->resize(popup->width(), CurrentDropHeight());
        // The new height changes which rows fit, so the current one is brought back into view.
        view()->scrollTo(view()->currentIndex());
    }
}

void SComboBoxEx::paintEvent(QPaintEvent* event) {
    // An editable box shows its text in a line edit, so the standard painting is kept.
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // Text and icon are drawn below at their own places; cleared so that the style cannot draw
    // them as well.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt); // frame, background and drop button

    const int sel = currentIndex();
    if (sel < 0)
        return; // nothing selected: neither icon nor text
    const ComboFaceLayout face = CurrentFaceLayout();
    if (!face.iconRect.isEmpty())
        itemIcon(sel).paint(&painter, face.iconRect);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(face.textRect, Qt::AlignLeft | Qt::AlignVCenter, itemText(sel));
}

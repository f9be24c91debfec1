// The combo box with icons: where its face draws icon and text, and how high its list opens.
#include "windows/SComboBoxEx.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

TEST(SComboBoxEx, FaceLayoutNumbers) {
    const QRect textArea(10, 20, 200, 24);
    struct Case {
        QSize icon;
        int x, y, spacing;
        QRect iconRect;
        int textLeft;
    };
    const Case cases[] = {
        // Spacing -5 and a 16-pixel icon: the text starts 18 pixels right of the area's edge.
        {{16, 16}, 0, 0, -5, {11, 15, 16, 16}, 10 + 18},
        // The offsets move the icon right and up.
        {{16, 16}, 3, 2, 0, {14, 13, 16, 16}, 10 + 23},
        // No icon: the text starts 7 + spacing from the edge.
        {{}, 0, 0, -5, {}, 10 + 2},
        {{}, 5, 5, 4, {}, 10 + 11},
    };
    for (const Case& c : cases) {
        const ComboFaceLayout face =
            SComboBoxEx::ComputeFaceLayout(textArea, c.icon, c.x, c.y, c.spacing);
        EXPECT_EQ(face.iconRect, c.iconRect);
        EXPECT_EQ(face.textRect.left(), c.textLeft);
        EXPECT_EQ(face.textRect.right(), textArea.right());
        EXPECT_EQ(face.textRect.top(), textArea.top());
    }
}

TEST(SComboBoxEx, DropHeight) {
    EXPECT_EQ(SComboBoxEx::ComputeDropHeight(150, 1, 3, 24, 1), 74);
    EXPECT_EQ(SComboBoxEx::ComputeDropHeight(150, 1, 10, 24, 1), 150);
    EXPECT_EQ(SComboBoxEx::ComputeDropHeight(150, 1, 0, 24, 1), 150);

    SComboBoxEx combo;
    combo.addItems({"麦克风", "系统声音", "麦克风和系统声音"});
    EXPECT_EQ(combo.CurrentDropHeight(), 74);
}

QImage Face(QWidget& widget) {
    return widget.grab().toImage();
}

TEST(SComboBoxEx, FacePaintsTheSelectedIconAndNothingWithoutSelection) {
    QPixmap red(16, 16);
    red.fill(Qt::red);
    SComboBoxEx combo;
    combo.resize(200, 26);
    combo.setIconSize(QSize(16, 16));
    combo.setSpacing(-5);
    combo.setYOffset(-9); // the icon centred on this face
    combo.addItem(QIcon(red), QStringLiteral("麦克风"));
    combo.addItem(QStringLiteral("系统声音")); // no icon
    combo.setCurrentIndex(0);
    EXPECT_EQ(combo.CurrentFaceLayout().textRect.left() - combo.CurrentFaceLayout().iconRect.left(),
              16 - 5 + 7 - 1);

    const QImage withIcon = Face(combo);
    const QPoint iconCentre = combo.CurrentFaceLayout().iconRect.center();
    EXPECT_EQ(withIcon.pixelColor(iconCentre), QColor(Qt::red));

    combo.setCurrentIndex(1);
    EXPECT_TRUE(combo.CurrentFaceLayout().iconRect.isEmpty());
    EXPECT_NE(Face(combo).pixelColor(iconCentre), QColor(Qt::red));

    // No selection: the face equals that of an empty combo box of the same size.
    combo.setCurrentIndex(-1);
    SComboBoxEx empty;
    empty.resize(200, 26);
    EXPECT_EQ(Face(combo), Face(empty));
}

TEST(SComboBoxEx, ReportsTheSelectionMove) {
    SComboBoxEx combo;
    combo.addItems({"a", "b", "c"});
    combo.setCurrentIndex(2);
    int oldSel = -2;
    int newSel = -2;
    QObject::connect(&combo, &SComboBoxEx::SelChanging, [&](int from, int to) {
        oldSel = from;
        newSel = to;
    });
    combo.setCurrentIndex(1);
    EXPECT_EQ(oldSel, 2);
    EXPECT_EQ(newSel, 1);
}

} // namespace

#pragma once

#include <QIcon>
#include <QString>

class QAbstractButton;

// The program's skins by name ("_skin.btn_kaisi", "_skin.btn_mic_sil", ...) and their icons.
// A button given a skin keeps the name in its property "skin", so its look can be read back.
namespace SkinIcon {

// The icon of a skin; a null icon for an unknown name.
QIcon ForSkin(const QString& skin);

// Gives the button the skin's icon and records the name in its property "skin".
void Apply(QAbstractButton* button, const QString& skin);

} // namespace SkinIcon

/*
 * Looks up skin names in a fixed table of SVG resources and puts the icon on a button together
 * with the name.
 */
#include "app/SkinIcon.h"

#include <QAbstractButton>
#include <QHash>

namespace SkinIcon {

QIcon ForSkin(const QString& skin) {
    // Built at the first call and shared by later ones. A name must match a key exactly, including
    // case and the leading underscore.
    static const QHash<QString, QString> files = {
        {QStringLiteral("_skin.btn_kaisi"), QStringLiteral(":/icons/start.svg")},
        {QStringLiteral("_skin.btn_pause"), QStringLiteral(":/icons/pause.svg")},
        {QStringLiteral("_skin.btn_tingzhi"), QStringLiteral(":/icons/stop.svg")},
        {QStringLiteral("_skin.btn_mic_nor"), QStringLiteral(":/icons/mic.svg")},
        {QStringLiteral("_skin.btn_mic_sil"), QStringLiteral(":/icons/mic_mute.svg")},
        {QStringLiteral("_skin.btn_speak_nor"), QStringLiteral(":/icons/speaker.svg")},
        {QStringLiteral("_skin.btn_speak_sil"), QStringLiteral(":/icons/speaker_mute.svg")},
        {QStringLiteral("_skin.btn_play"), QStringLiteral(":/icons/play.svg")},
        {QStringLiteral("_skin.btn_liststop"), QStringLiteral(":/icons/list_stop.svg")},
        {QStringLiteral("skin.icon.yes"), QStringLiteral(":/icons/icon_yes.svg")},
        {QStringLiteral("skin.icon.fail"), QStringLiteral(":/icons/icon_fail.svg")},
    };
    const auto it = files.constFind(skin);
    return it == files.constEnd() ? QIcon() : QIcon(it.value());
}

void Apply(QAbstractButton* button, const QString& skin) {
    if (!button)
        return;
    button->setIcon(ForSkin(skin));
    // Set even when the name has no icon: the button then loses its icon, while the property still
    // holds the name asked for.
    button->setProperty("skin", skin);
}

} // namespace SkinIcon

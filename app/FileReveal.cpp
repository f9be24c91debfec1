/*
 * Asks the desktop's file manager over D-Bus to show a file, and falls back to opening its folder:
 * at once when there is no session bus, or later when the call fails.
 */
#include "app/FileReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace FileReveal {

namespace {
constexpr int kAnswerTimeoutMs = 5000;
}

void OpenFolder(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void Reveal(const QString& path, QObject* context) {
    const QString folder = QFileInfo(path).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        OpenFolder(folder);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                       QLatin1String(kInterface), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs, not plain paths, followed by a startup id.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [folder](QDBusPendingCallWatcher* finished) {
                         // A call without an answer within kAnswerTimeoutMs also ends as an error,
                         // so the fallback comes after about five seconds at the latest.
                         if (finished->isError()) {
                             OpenFolder(folder);
                         }
                         finished->deleteLater();
                     });
}

} // namespace FileReveal

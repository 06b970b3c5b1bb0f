#include "Platform/FileReveal.h"

#include "Platform/SystemLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace FileReveal {

namespace {

const char *const managerService = "org.freedesktop.FileManager1";

QStringList existingPaths(const QStringList &paths)
{
    QStringList existing;
    for (const QString &path : paths) {
        if (path.isEmpty() || path.contains(QChar(0)))
            continue;
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            existing.append(info.absoluteFilePath());
    }
    return existing;
}

void openFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    // Only a folder reaches the opener; the check runs again here because the file system may have changed
    // while the file manager was asked.
    const QFileInfo info(folder);
    if (!info.isDir())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

} // namespace

QString fallbackFolder(const QStringList &paths)
{
    const QStringList existing = existingPaths(paths);
    if (existing.isEmpty())
        return {};
    return QFileInfo(existing.first()).absolutePath();
}

void reveal(const QStringList &paths)
{
    const QStringList existing = existingPaths(paths);
    if (existing.isEmpty())
        return;
    const QString folder = QFileInfo(existing.first()).absolutePath();

    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface *busInterface = bus.isConnected() ? bus.interface() : nullptr;
    const bool offered = busInterface
                         && (busInterface->isServiceRegistered(managerService).value()
                             || busInterface->activatableServiceNames().value().contains(managerService));
    if (!offered) {
        openFolder(folder);
        return;
    }

    QStringList uris;
    for (const QString &path : existing)
        uris.append(QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()));
    QDBusMessage call = QDBusMessage::createMethodCall(managerService, "/org/freedesktop/FileManager1",
                                                       managerService, "ShowItems");
    call << uris << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder] {
        const QDBusPendingReply<> reply = *watcher;
        if (reply.isError()) {
            SystemLog::write(SystemLog::Level::Notice, "FileReveal",
                             "The file manager did not show the items (" + reply.error().name()
                                 + "); opening their folder");
            openFolder(folder);
        }
        watcher->deleteLater();
    });
}

} // namespace FileReveal

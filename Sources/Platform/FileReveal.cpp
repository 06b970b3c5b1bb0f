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
#include <QProcess>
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

using Done = std::function<void(bool)>;

void report(const Done &done, bool shown)
{
    if (done)
        done(shown);
}

void openFolder(const QString &folder, const Done &done)
{
    // Only a folder reaches the opener; the check runs again here because the file system may have changed
    // while the file manager was asked.
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return report(done, false);
    // The desktop's opener starts whatever is registered for folders and returns before it shows anything, so
    // ask first whether anything is: without a program for folders the request would vanish unseen.
    auto *query = new QProcess;
    QObject::connect(query, &QProcess::finished, query,
                     [query, done, url = QUrl::fromLocalFile(info.absoluteFilePath())](int code, QProcess::ExitStatus) {
                         const bool registered = code == 0 && !query->readAllStandardOutput().trimmed().isEmpty();
                         query->deleteLater();
                         report(done, registered && QDesktopServices::openUrl(url));
                     });
    QObject::connect(query, &QProcess::errorOccurred, query, [query, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        query->deleteLater();
        report(done, false);
    });
    query->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("inode/directory")});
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
    reveal(paths, {});
}

void reveal(const QStringList &paths, std::function<void(bool shown)> done)
{
    const QStringList existing = existingPaths(paths);
    if (existing.isEmpty())
        return report(done, false);
    const QString folder = QFileInfo(existing.first()).absolutePath();

    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface *busInterface = bus.isConnected() ? bus.interface() : nullptr;
    const bool offered = busInterface
                         && (busInterface->isServiceRegistered(managerService).value()
                             || busInterface->activatableServiceNames().value().contains(managerService));
    if (!offered) {
        openFolder(folder, done);
        return;
    }

    QStringList uris;
    for (const QString &path : existing)
        uris.append(QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()));
    QDBusMessage call = QDBusMessage::createMethodCall(managerService, "/org/freedesktop/FileManager1",
                                                       managerService, "ShowItems");
    call << uris << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder, done] {
        const QDBusPendingReply<> reply = *watcher;
        watcher->deleteLater();
        if (!reply.isError())
            return report(done, true);
        SystemLog::write(SystemLog::Level::Notice, "FileReveal",
                         "The file manager did not show the items (" + reply.error().name() + "); opening their folder");
        openFolder(folder, done);
    });
}

} // namespace FileReveal

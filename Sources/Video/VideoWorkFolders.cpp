#include "Video/VideoWorkFolders.h"

#include "Platform/StandardPaths.h"

#include <QDir>
#include <QUuid>

#include <mutex>

namespace VideoWorkFolders {

void removeLeftovers(const QString &root)
{
    const QDir folder(root);
    const QStringList names = folder.entryList(
        {QString::fromLatin1(pagePrefix) + QLatin1Char('*'), QString::fromLatin1(streamPrefix) + QLatin1Char('*'),
            QString::fromLatin1(conversionPrefix) + QLatin1Char('*')},
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        QDir(folder.filePath(name)).removeRecursively();
}

QString newFolderPath(const char *prefix)
{
    const QString root = StandardPaths::largeTemporaryFolder();
    if (root.isEmpty())
        return {};
    static std::once_flag cleared;
    std::call_once(cleared, [&root] { removeLeftovers(root); });
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QDir(root).filePath(QString::fromLatin1(prefix) + uuid);
}

bool create(const QString &path)
{
    return !path.isEmpty() && StandardPaths::ensurePrivateDirectory(path);
}

void remove(const QString &path)
{
    if (!path.isEmpty())
        QDir(path).removeRecursively();
}

} // namespace VideoWorkFolders

#include "Preview/DownloadDestination.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isTaken(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
}

} // namespace

namespace DownloadDestination {

QString fileName(const QUrl &url)
{
    // Split the encoded path first, so an encoded "/" stays inside its component and is then removed.
    QString encoded = url.path(QUrl::FullyEncoded);
    while (encoded.endsWith(QLatin1Char('/')))
        encoded.chop(1);
    const QString component = encoded.mid(encoded.lastIndexOf(QLatin1Char('/')) + 1);
    const QString decoded = QUrl::fromPercentEncoding(component.toUtf8());

    QString cleaned;
    for (const QChar character : decoded) {
        if (character == QLatin1Char('/') || character.category() == QChar::Other_Control)
            continue;
        cleaned.append(character);
    }
    if (cleaned.trimmed().isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return QStringLiteral("download");
    return cleaned;
}

QString unique(const QString &folder, const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0 && dot < fileName.size() - 1;
    const QString base = hasExtension ? fileName.left(dot) : fileName;
    const QString extension = hasExtension ? fileName.mid(dot + 1) : QString();

    const QDir dir(folder);
    QString candidate = dir.filePath(fileName);
    for (int n = 1; isTaken(candidate); ++n) {
        QString name = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        if (hasExtension)
            name += QLatin1Char('.') + extension;
        candidate = dir.filePath(name);
    }
    return candidate;
}

QString downloadsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::home().filePath(QStringLiteral("Downloads"));
    return QDir().mkpath(folder) ? folder : QString();
}

bool moveWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link fails when the name is taken, so nothing is replaced either.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

} // namespace DownloadDestination

#include "Platform/StandardPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace StandardPaths {

namespace {

QString envPath(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    // XDG: relative paths are invalid and must be ignored.
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        return {};
    return QDir::cleanPath(value);
}

// The XDG user folders (Downloads, Documents…) may have localized names; read them from user-dirs.dirs.
QString userDirectory(const char *xdgKey, const QString &fallbackName)
{
    QString configHome = envPath("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = home() + QStringLiteral("/.config");
    QFile file(configHome + QStringLiteral("/user-dirs.dirs"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&file);
        const QString prefix = QString::fromLatin1(xdgKey) + QLatin1Char('=');
        while (!stream.atEnd()) {
            QString line = stream.readLine().trimmed();
            if (!line.startsWith(prefix))
                continue;
            QString value = line.mid(prefix.size()).trimmed();
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            value.replace(QStringLiteral("$HOME"), home());
            if (QDir::isAbsolutePath(value) && QDir::cleanPath(value) != home())
                return QDir::cleanPath(value);
        }
    }
    return home() + QLatin1Char('/') + fallbackName;
}

} // namespace

QString home()
{
    const QString value = envPath("HOME");
    return value.isEmpty() ? QDir::homePath() : value;
}

QString applicationSupport()
{
    const QString value = envPath("XDG_DATA_HOME");
    return value.isEmpty() ? home() + QStringLiteral("/.local/share") : value;
}

QString caches()
{
    const QString value = envPath("XDG_CACHE_HOME");
    return value.isEmpty() ? home() + QStringLiteral("/.cache") : value;
}

QString configFolder()
{
    const QString value = envPath("XDG_CONFIG_HOME");
    return (value.isEmpty() ? home() + QStringLiteral("/.config") : value) + QStringLiteral("/Tobrel");
}

QString downloads()
{
    return userDirectory("XDG_DOWNLOAD_DIR", QStringLiteral("Downloads"));
}

QString documents()
{
    return userDirectory("XDG_DOCUMENTS_DIR", QStringLiteral("Documents"));
}

QString pictures()
{
    return userDirectory("XDG_PICTURES_DIR", QStringLiteral("Pictures"));
}

QString music()
{
    return userDirectory("XDG_MUSIC_DIR", QStringLiteral("Music"));
}

QString desktop()
{
    return userDirectory("XDG_DESKTOP_DIR", QStringLiteral("Desktop"));
}

QString tildeAbbreviated(const QString &path, const QString &home)
{
    const QString folder = QDir::cleanPath(home);
    if (folder.isEmpty())
        return path;
    if (path == folder)
        return QStringLiteral("~");
    if (path.startsWith(folder + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(folder.size());
    return path;
}

QString applicationFolder()
{
    const QString path = applicationSupport() + QStringLiteral("/Tobrel");
    return ensurePrivateDirectory(path) ? path : QString();
}

QString unsavedEditsFolder()
{
    const QString application = applicationFolder();
    return application.isEmpty() ? QString() : application + QStringLiteral("/Unsaved Edits");
}

bool ensurePrivateDirectory(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT)
            return false;
        const QString parent = QFileInfo(path).absolutePath();
        if (parent != path && !QFileInfo::exists(parent) && !QDir().mkpath(parent))
            return false;
        if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (lstat(native.constData(), &info) != 0)
            return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return false;
    if ((info.st_mode & 077) != 0 && chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

QString privateTemporaryFolder()
{
    const QString runtime = envPath("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString path = runtime + QStringLiteral("/tobrel");
        if (ensurePrivateDirectory(path))
            return path;
    }
    const QString fallback = caches() + QStringLiteral("/Tobrel/tmp");
    if (ensurePrivateDirectory(caches() + QStringLiteral("/Tobrel")) && ensurePrivateDirectory(fallback))
        return fallback;
    return {};
}

QString largeTemporaryFolder()
{
    const QString path = caches() + QStringLiteral("/Tobrel/large-tmp");
    if (ensurePrivateDirectory(caches() + QStringLiteral("/Tobrel")) && ensurePrivateDirectory(path))
        return path;
    return {};
}

} // namespace StandardPaths

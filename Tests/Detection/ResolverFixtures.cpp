#include "ResolverFixtures.h"

#include "Support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>

FixtureHome::FixtureHome(const QString &homeName)
    : base(TestEnvironment::makeFolder(QStringLiteral("fixture")))
    , home(base + QLatin1Char('/') + homeName)
{
    for (const char *name : {"Desktop", "Documents", "Downloads"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(name));
    QDir().mkpath(base + QStringLiteral("/outside"));
}

QString FixtureHome::file(const QString &relative, int ageSeconds) const
{
    const QString target = relative.startsWith(QLatin1Char('/')) ? relative : path(relative);
    TestEnvironment::writeFile(target, "fixture");
    setAge(target, ageSeconds);
    return target;
}

QString FixtureHome::folder(const QString &relative, int ageSeconds) const
{
    const QString target = relative.startsWith(QLatin1Char('/')) ? relative : path(relative);
    QDir().mkpath(target);
    setAge(target, ageSeconds);
    return target;
}

void FixtureHome::setAge(const QString &path, int ageSeconds)
{
    const qint64 when = QDateTime::currentSecsSinceEpoch() - ageSeconds;
    const struct timespec times[2] = {{time_t(when), 0}, {time_t(when), 0}};
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

FileNameSearch::Places FixtureHome::places(const QString &currentDirectory) const
{
    return {home, path(QStringLiteral("Desktop")), path(QStringLiteral("Documents")), path(QStringLiteral("Downloads")),
        currentDirectory, {path(QStringLiteral("Pictures")), path(QStringLiteral("Music"))}};
}

FileNameResolver::Options FixtureHome::options() const
{
    FileNameResolver::Options options;
    const FileNameSearch::Places where = places();
    options.home = where.home;
    options.desktop = where.desktop;
    options.documents = where.documents;
    options.downloads = where.downloads;
    options.currentDirectory = where.currentDirectory;
    options.mediaFolders = where.mediaFolders;
    return options;
}

QString FixtureHome::index() const
{
    const QString database = base + QStringLiteral("/index.db");
    // Nothing pruned: the temporary tree may sit on tmpfs or below /tmp, which the system's settings leave out.
    QProcess::execute(QStringLiteral("updatedb"),
        {QStringLiteral("-l"), QStringLiteral("0"), QStringLiteral("--prunefs="), QStringLiteral("--prunepaths="),
            QStringLiteral("--prunenames="), QStringLiteral("-U"), base, QStringLiteral("-o"), database});
    return database;
}

QString fakeLocateFolder()
{
    return TestEnvironment::makeFolder(QStringLiteral("fake-plocate"));
}

QString fakeLocateProgram()
{
    return QStringLiteral(TOBREL_FAKE_PLOCATE);
}

void writeLines(const QString &path, const QStringList &lines)
{
    TestEnvironment::writeFile(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

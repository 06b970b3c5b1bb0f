#include "Core/PeekDiagnostics.h"
#include "Platform/StandardPaths.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

int modeOf(const QString &path)
{
    struct stat info { };
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

} // namespace

TEST(PeekDiagnostics, TheMarkerIsAppendedToARegularFileOnly)
{
    const QString path = PeekDiagnostics::markerFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    PeekDiagnostics::writeMarker(QStringLiteral("App launched"));
    PeekDiagnostics::writeMarker(QStringLiteral("App launched"));
    EXPECT_EQ(readAll(path).count(": App launched\n"), 2);
    EXPECT_EQ(modeOf(path), 0600);

    // A link planted there: its target is neither written, created nor made private.
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("marker-targets"));
    const QString target = TestEnvironment::writeFile(folder + QStringLiteral("/target.txt"), "untouched");
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    const QString dangling = folder + QStringLiteral("/never-made.txt");
    for (const QString &linkTarget : {target, dangling}) {
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(linkTarget, path));
        PeekDiagnostics::writeMarker(QStringLiteral("App launched"));
    }
    EXPECT_EQ(readAll(target), QByteArray("untouched"));
    EXPECT_EQ(modeOf(target), 0604);
    EXPECT_FALSE(QFileInfo::exists(dangling));

    // A FIFO with no reader: the launch goes on.
    QFile::remove(path);
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    PeekDiagnostics::writeMarker(QStringLiteral("App launched"));
    QFile::remove(path);
}

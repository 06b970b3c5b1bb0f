#include "VideoTestSupport.h"

#include "Media/MediaFixtures.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <unistd.h>

namespace VideoTestSupport {

QString webmClip(const QSize &size, double seconds)
{
    const QString path = TestEnvironment::home()
        + QStringLiteral("/clips/pattern-%1x%2-%3s.webm").arg(size.width()).arg(size.height()).arg(seconds);
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(QFileInfo(path).path());
    MediaFixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc=size=%1x%2:rate=25:duration=%3")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(seconds),
                              QStringLiteral("-c:v"), QStringLiteral("libvpx-vp9"), QStringLiteral("-deadline"),
                              QStringLiteral("realtime"), QStringLiteral("-cpu-used"), QStringLiteral("8"),
                              QStringLiteral("-b:v"), QStringLiteral("1M"), path},
        path);
    return path;
}

QString undecodableFile()
{
    return TestEnvironment::writeFile(TestEnvironment::home() + QStringLiteral("/clips/broken.webm"),
        QByteArray("\x1a\x45\xdf\xa3 this is not a video at all", 35).repeated(50));
}

int childProcesses(const QString &name)
{
    int count = 0;
    const QByteArray parent = QByteArray::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // pid (comm) state ppid ...: the name may hold spaces, so read around the last parenthesis.
        const int open = text.indexOf('(');
        const int close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QByteArray comm = text.mid(open + 1, close - open - 1);
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (rest.size() < 2 || rest[0] == "Z")
            continue;
        if (rest[1] == parent && QString::fromUtf8(comm) == name)
            ++count;
    }
    return count;
}

FakeTools::FakeTools()
    : m_folder(TestEnvironment::makeFolder(QStringLiteral("tools-") + QUuid::createUuid().toString(QUuid::Id128)))
    , m_path(qgetenv("PATH"))
{
    qputenv("PATH", QFile::encodeName(m_folder) + ":" + m_path);
}

FakeTools::~FakeTools()
{
    qputenv("PATH", m_path);
}

QString FakeTools::add(const QString &tool, const QByteArray &script)
{
    const QString path = m_folder + QLatin1Char('/') + tool;
    TestEnvironment::writeFile(path, "#!/bin/sh\n" + script);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace VideoTestSupport

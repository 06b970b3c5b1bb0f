#include "VideoClips.h"

#include "Support/TestEnvironment.h"

#include <QFileInfo>
#include <QProcess>

namespace VideoClips {

namespace {

QString folder()
{
    static const QString path = TestEnvironment::makeFolder(QStringLiteral("clips"));
    return path;
}

} // namespace

bool make(const QStringList &arguments, const QString &output)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
        QStringList {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments
            + QStringList {output});
    return process.waitForFinished(60000) && process.exitCode() == 0 && QFileInfo(output).size() > 0;
}

QString landscape(const QString &name, double seconds)
{
    const QString file = folder() + QLatin1Char('/') + name + QStringLiteral(".mp4");
    if (QFileInfo::exists(file))
        return file;
    const QString duration = QString::number(seconds);
    const bool ok = make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc=size=192x108:rate=30:duration=") + duration,
                             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=duration=") + duration, QStringLiteral("-c:v"),
                             QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                             QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest")},
        file);
    return ok ? file : QString();
}

QString portrait()
{
    const QString file = folder() + QStringLiteral("/portrait.mp4");
    if (QFileInfo::exists(file))
        return file;
    const bool ok = !landscape().isEmpty()
        && make({QStringLiteral("-i"), landscape(), QStringLiteral("-c"), QStringLiteral("copy"),
                    QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90")},
            file);
    return ok ? file : QString();
}

QString audioOnly()
{
    const QString file = folder() + QStringLiteral("/audio-only.mp4");
    if (QFileInfo::exists(file))
        return file;
    const bool ok = make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=duration=1"), QStringLiteral("-c:a"), QStringLiteral("aac")},
        file);
    return ok ? file : QString();
}

QString matroska()
{
    const QString file = folder() + QStringLiteral("/untagged.mkv");
    if (QFileInfo::exists(file))
        return file;
    const bool ok = make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc=size=160x90:rate=25:duration=1"), QStringLiteral("-c:v"),
                             QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")},
        file);
    return ok ? file : QString();
}

} // namespace VideoClips

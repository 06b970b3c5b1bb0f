#include "Core/PeekDiagnostics.h"

#include "Platform/SafeFile.h"
#include "Platform/StandardPaths.h"
#include "Platform/UserDefaults.h"

#include <QDateTime>
#include <QFileInfo>

namespace PeekDiagnostics {

UserDefaults &defaults()
{
    return UserDefaults::standard();
}

void increment(const QString &counter)
{
    defaults().setValue(counter, defaults().integer(counter) + 1);
}

void recordSuccess(double latency)
{
    increment(successfulPreviews);
    defaults().setValue(totalFirstFrameLatency, defaults().doubleValue(totalFirstFrameLatency) + latency);
}

QString markerFilePath()
{
    return StandardPaths::applicationSupport() + QStringLiteral("/Tobrel/debug_marker.txt");
}

void writeMarker(const QString &message)
{
    const QString path = markerFilePath();
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return;
    const QString time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    SafeFile::append(path, (time + QStringLiteral(": ") + message + QLatin1Char('\n')).toUtf8());
}

} // namespace PeekDiagnostics

// The name a download from any URL is saved under: never a path step, never hidden, no control character and nothing
// that reorders how it is shown, within the file system's limit, never empty; and the numbered names after it keep to the limit too.
#include "FuzzSupport.h"
#include "Preview/DownloadDestination.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TOBREL_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16 * 1024)
        return 0;
    static const QString folder = [] {
        const QString path = QDir::home().filePath(QStringLiteral("Downloads"));
        QDir().mkpath(path);
        return path;
    }();
    const QString address = QString::fromUtf8(FuzzSupport::bytes(data, size));
    for (const QUrl &url : {QUrl(address), QUrl(QStringLiteral("https://host/") + address)}) {
        const QString name = DownloadDestination::fileName(url);
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) ||
            name.toUtf8().size() > DownloadDestination::maximumNameBytes)
            abort();
        for (const QChar c : name)
            if (c.category() == QChar::Other_Control || (c >= QChar(0x202A) && c <= QChar(0x202E))
                || (c >= QChar(0x2066) && c <= QChar(0x2069)))
                abort();
        // The name as it is and once more with a number: both stay inside the folder and within the limit.
        const QString first = DownloadDestination::unique(folder, name);
        if (first.isEmpty() || QFileInfo(first).absolutePath() != folder)
            abort();
        QFile taken(first);
        if (!taken.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            abort();
        const QString second = DownloadDestination::unique(folder, name);
        taken.remove();
        if (second.isEmpty() || second == first || QFileInfo(second).absolutePath() != folder ||
            QFileInfo(second).fileName().toUtf8().size() > DownloadDestination::maximumNameBytes)
            abort();
    }
    return 0;
}

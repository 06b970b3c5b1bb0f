#include "Inspect/InspectClipboard.h"

#include "Media/PictureHelper.h"
#include "Platform/SafeFile.h"
#include "Platform/StandardPaths.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QUuid>

namespace InspectClipboard {

QStringList imageTypes()
{
    return {QStringLiteral("image/png"), QStringLiteral("image/tiff"), QStringLiteral("image/jpeg"),
            QStringLiteral("image/heic"), QStringLiteral("image/webp")};
}

std::optional<QString> text(const QMimeData *data)
{
    if (!data)
        return std::nullopt;
    if (data->hasText() && !data->text().isEmpty())
        return data->text();
    const QList<QUrl> urls = data->urls();
    if (!urls.isEmpty())
        return urls.first().toString(QUrl::FullyEncoded);
    return std::nullopt;
}

std::optional<QString> materializeImage(const QMimeData *data)
{
    if (!data)
        return std::nullopt;
    const QStringList formats = data->formats();
    for (const QString &type : imageTypes()) {
        if (!formats.contains(type))
            continue;
        QByteArray bytes = data->data(type);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        // Whatever the type says, bytes an SVG reader would take are not read here: its renderer runs only in the
        // picture helper.
        if (PictureHelper::isHelperFormat(reader.format().toLower()))
            return std::nullopt;
        const QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        if (!image.save(&out, "PNG"))
            return std::nullopt;
        return writeClipboardFile(png);
    }
    return std::nullopt;
}

std::optional<QString> writeClipboardFile(const QByteArray &png)
{
    const QString base = StandardPaths::privateTemporaryFolder();
    if (base.isEmpty())
        return std::nullopt;
    const QString folder = QDir(base).filePath(QStringLiteral("TobrelClipboard"));
    StandardPaths::ensurePrivateDirectory(folder);
    const QString name = QStringLiteral("clipboard-%1.png")
                             .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const QString path = QDir(folder).filePath(name);
    if (!SafeFile::write(path, png))
        return std::nullopt;
    return path;
}

} // namespace InspectClipboard

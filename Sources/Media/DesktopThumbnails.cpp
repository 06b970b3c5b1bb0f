#include "Media/DesktopThumbnails.h"

#include "Platform/RegularFile.h"
#include "Platform/StandardPaths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QUrl>
#include <QtEndian>

#include <sys/stat.h>

namespace DesktopThumbnails {

namespace {

// A zlib stream as PNG stores it; qUncompress wants the size first and grows its buffer when the hint is short.
QByteArray inflate(const QByteArray &stream)
{
    QByteArray framed(4, '\0');
    qToBigEndian<quint32>(quint32(stream.size() * 4 + 64), framed.data());
    return qUncompress(framed + stream);
}

// The text chunks before the image data of a PNG file. Qt's reader is no help here: it splits keys at ":", and
// every key of a thumbnail is "Thumb::…".
QHash<QString, QString> pngTexts(const QString &path)
{
    QHash<QString, QString> texts;
    RegularFile::Opened opened = RegularFile::open(path);
    if (!opened)
        return texts;
    QFile &file = *opened.file;
    if (file.read(8) != QByteArray("\x89PNG\r\n\x1a\n"))
        return texts;
    for (int chunk = 0; chunk < 256; ++chunk) {
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            break;
        const quint32 length = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(header.constData()));
        const QByteArray type = header.mid(4, 4);
        if (type == "IDAT" || type == "IEND" || length > 65536)
            break;
        const QByteArray data = file.read(length);
        file.read(4); // CRC
        const qsizetype separator = data.indexOf('\0');
        if (separator <= 0)
            continue;
        const QString key = QString::fromLatin1(data.left(separator));
        if (type == "tEXt") {
            texts.insert(key, QString::fromLatin1(data.mid(separator + 1)));
        } else if (type == "zTXt" && data.size() > separator + 2) {
            texts.insert(key, QString::fromLatin1(inflate(data.mid(separator + 2))));
        } else if (type == "iTXt" && data.size() > separator + 2) {
            // International text: compression flag and method, language tag, translated key, then UTF-8.
            const bool compressed = data[separator + 1] != 0;
            qsizetype at = data.indexOf('\0', separator + 3);
            at = at < 0 ? -1 : data.indexOf('\0', at + 1);
            if (at >= 0) {
                const QByteArray text = data.mid(at + 1);
                texts.insert(key, QString::fromUtf8(compressed ? inflate(text) : text));
            }
        }
    }
    return texts;
}

} // namespace

QString thumbnailPath(const QString &fileUri, const QString &sizeFolder)
{
    const QByteArray digest = QCryptographicHash::hash(fileUri.toUtf8(), QCryptographicHash::Md5).toHex();
    return StandardPaths::caches() + QStringLiteral("/thumbnails/") + sizeFolder + QLatin1Char('/')
        + QString::fromLatin1(digest) + QStringLiteral(".png");
}

std::optional<QImage> lookup(const QString &filePath, int maxDimension)
{
    struct stat info { };
    if (::stat(QFile::encodeName(filePath).constData(), &info) != 0)
        return std::nullopt;
    const QString uri = QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()).toString(QUrl::FullyEncoded);
    const QString mtime = QString::number(qint64(info.st_mtime));
    const QStringList largestFirst
        = {QStringLiteral("xx-large"), QStringLiteral("x-large"), QStringLiteral("large"), QStringLiteral("normal")};
    for (const QString &size : largestFirst) {
        const QString thumbnail = thumbnailPath(uri, size);
        if (!QFileInfo::exists(thumbnail))
            continue;
        // A thumbnail made for an older version of the file, or for another file under a colliding name, is stale.
        const QHash<QString, QString> texts = pngTexts(thumbnail);
        if (texts.value(QStringLiteral("Thumb::URI")) != uri || texts.value(QStringLiteral("Thumb::MTime")) != mtime)
            continue;
        RegularFile::Opened opened = RegularFile::open(thumbnail);
        if (!opened)
            continue;
        QImage image = QImageReader(opened.file.get(), "png").read();
        if (image.isNull())
            continue;
        if (qMax(image.width(), image.height()) > maxDimension)
            image = image.scaled(maxDimension, maxDimension, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(1.0);
        return image;
    }
    return std::nullopt;
}

} // namespace DesktopThumbnails

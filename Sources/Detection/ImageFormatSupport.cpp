#include "Detection/ImageFormatSupport.h"

#include "Platform/HeifLibrary.h"

#include <QByteArray>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMimeType>
#include <QMutex>
#include <QMutexLocker>

namespace {

// libheif decodes HEIC and AVIF only when its codecs were built in (or installed as plugins on newer systems).
QStringList heifReadableMimeTypes()
{
    const HeifLibrary::Functions *heif = HeifLibrary::functions();
    if (!heif)
        return {};
    QStringList types;
    if (heif->heif_have_decoder_for_format(heif_compression_HEVC))
        types << QStringLiteral("image/heic") << QStringLiteral("image/heif");
    if (heif->heif_have_decoder_for_format(heif_compression_AV1))
        types << QStringLiteral("image/avif");
    return types;
}

} // namespace

const QSet<QString> &ImageFormatSupport::explicitExtensions()
{
    // This and the sets below are never destroyed: detections on pool threads may read them while the process exits.
    static const QSet<QString> &words = *new QSet<QString> {
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("jpe"),   QStringLiteral("jfif"),
        QStringLiteral("png"),  QStringLiteral("apng"), QStringLiteral("gif"),   QStringLiteral("webp"),
        QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("heics"), QStringLiteral("avif"),
        QStringLiteral("avifs"), QStringLiteral("jxl"), QStringLiteral("bmp"),   QStringLiteral("dib"),
        QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("jp2"),   QStringLiteral("j2k"),
        QStringLiteral("jpf"),  QStringLiteral("jpx"),  QStringLiteral("jpm"),   QStringLiteral("mj2"),
        QStringLiteral("mpo"),  QStringLiteral("svg"),  QStringLiteral("svgz"),  QStringLiteral("psd"),
        QStringLiteral("psb"),  QStringLiteral("ai"),   QStringLiteral("eps"),   QStringLiteral("exr"),
        QStringLiteral("hdr"),  QStringLiteral("rgbe"), QStringLiteral("tga"),   QStringLiteral("targa"),
        QStringLiteral("sgi"),  QStringLiteral("rgb"),  QStringLiteral("rgba"),  QStringLiteral("bw"),
        QStringLiteral("pict"), QStringLiteral("pct"),  QStringLiteral("pic"),   QStringLiteral("ico"),
        QStringLiteral("cur"),  QStringLiteral("icns"), QStringLiteral("dds"),   QStringLiteral("ktx"),
        QStringLiteral("ktx2"), QStringLiteral("astc"), QStringLiteral("pvr"),   QStringLiteral("pbm"),
        QStringLiteral("pgm"),  QStringLiteral("ppm"),  QStringLiteral("pnm"),   QStringLiteral("3fr"),
        QStringLiteral("ari"),  QStringLiteral("arw"),  QStringLiteral("bay"),   QStringLiteral("bmq"),
        QStringLiteral("cap"),  QStringLiteral("cr2"),  QStringLiteral("cr3"),   QStringLiteral("crw"),
        QStringLiteral("cs1"),  QStringLiteral("dc2"),  QStringLiteral("dcr"),   QStringLiteral("dng"),
        QStringLiteral("drf"),  QStringLiteral("eip"),  QStringLiteral("erf"),   QStringLiteral("fff"),
        QStringLiteral("iiq"),  QStringLiteral("k25"),  QStringLiteral("kdc"),   QStringLiteral("mdc"),
        QStringLiteral("mef"),  QStringLiteral("mos"),  QStringLiteral("mrw"),   QStringLiteral("nef"),
        QStringLiteral("nrw"),  QStringLiteral("obm"),  QStringLiteral("orf"),   QStringLiteral("pef"),
        QStringLiteral("ptx"),  QStringLiteral("pxn"),  QStringLiteral("qtk"),   QStringLiteral("raf"),
        QStringLiteral("raw"),  QStringLiteral("rdc"),  QStringLiteral("rw2"),   QStringLiteral("rwl"),
        QStringLiteral("rwz"),  QStringLiteral("sr2"),  QStringLiteral("srf"),   QStringLiteral("srw"),
        QStringLiteral("x3f"),
    };
    return words;
}

const QSet<QString> &ImageFormatSupport::readableMimeTypes()
{
    // libheif is loaded for this only when an unusual picture extension is asked about.
    static const QSet<QString> &types = *new QSet<QString>([] {
        QSet<QString> result;
        for (const QByteArray &name : QImageReader::supportedMimeTypes())
            result.insert(QString::fromLatin1(name).toLower());
        for (const QString &name : heifReadableMimeTypes())
            result.insert(name);
        return result;
    }());
    return types;
}

const QSet<QString> &ImageFormatSupport::runtimeExtensions()
{
    // Function-local statics are built once even when first used on several threads at once.
    static const QSet<QString> &words = *new QSet<QString>([] {
        QSet<QString> result;
        const QMimeDatabase database;
        // HEIF's words (heic, heif, avif) are in the fixed list: the launch does not load libheif to ask.
        for (const QByteArray &name : QImageReader::supportedMimeTypes()) {
            const QString typeName = QString::fromLatin1(name).toLower();
            const QMimeType type = database.mimeTypeForName(typeName);
            if (!type.isValid())
                continue;
            const QString suffix = type.preferredSuffix().toLower();
            if (!suffix.isEmpty())
                result.insert(suffix);
        }
        // Qt names its readers after the extensions they take ("jpg", "svgz", "cur"), which covers the
        // alternative spellings a MIME type's preferred suffix leaves out.
        for (const QByteArray &format : QImageReader::supportedImageFormats()) {
            const QString word = QString::fromLatin1(format).toLower();
            if (!word.isEmpty())
                result.insert(word);
        }
        return result;
    }());
    return words;
}

const QSet<QString> &ImageFormatSupport::extensions()
{
    static const QSet<QString> &words = *new QSet<QString>(explicitExtensions() | runtimeExtensions());
    return words;
}

bool ImageFormatSupport::supports(const QString &extension)
{
    const QString word = extension.toLower();
    if (word.isEmpty())
        return false;
    if (extensions().contains(word))
        return true;
    // Every local file that is not an image asks here, so each word's answer is kept; the readers of a running
    // process do not change.
    static QMutex &mutex = *new QMutex;
    static QHash<QString, bool> &answers = *new QHash<QString, bool>;
    {
        const QMutexLocker locker(&mutex);
        const auto known = answers.constFind(word);
        if (known != answers.constEnd())
            return *known;
    }
    const bool answer = isReadableImageType(word);
    const QMutexLocker locker(&mutex);
    answers.insert(word, answer);
    return answer;
}

bool ImageFormatSupport::isReadableImageType(const QString &word)
{
    const QMimeDatabase database;
    const QList<QMimeType> candidates = database.mimeTypesForFileName(QStringLiteral("x.") + word);
    if (candidates.isEmpty())
        return false;
    for (const QMimeType &type : candidates) {
        if (type.name().startsWith(QLatin1String("image/")) || type.inherits(QStringLiteral("image/x-generic"))) {
            const QSet<QString> &readable = readableMimeTypes();
            if (readable.contains(type.name()))
                return true;
            for (const QString &alias : type.aliases()) {
                if (readable.contains(alias))
                    return true;
            }
        }
    }
    return false;
}

// A picture a document names, as its page is given it: the bytes of an SVG (or anything else) in the document's
// folder, as they are and once more in another Unicode encoding with its byte order mark. Nothing it names is ever
// opened (the folder's neighbour is a FIFO, which would hold the read until the run's timeout), the drawing ends
// within its bound, and what is drawn or converted is a picture that decodes.
#include "FuzzSupport.h"
#include "Web/DocumentFolder.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QStringDecoder>
#include <QStringEncoder>

#include <sys/stat.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::prepareEnvironment();
    new QGuiApplication(FuzzSupport::argc, FuzzSupport::argv); // lives as long as the process; the drawing needs fonts
    return 0;
}

namespace {

void check(const DocumentFolder &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(folder.root() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        abort();
    file.close();
    const DocumentFolder::Picture picture = folder.picture(name);
    if (picture.ok() == picture.bytes.isEmpty())
        abort();
    if (picture.ok() && !picture.mimeType.startsWith("image/"))
        abort();
    // A picture the engine shows as it is goes over as read (by its header); anything drawn or converted here is a
    // picture that decodes.
    if (picture.ok() && picture.bytes != bytes && QImage::fromData(picture.bytes).isNull())
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    // The document's folder, with a FIFO beside it and in it: "../pipe" and "pipe" in a reference.
    static const std::shared_ptr<DocumentFolder> folder = [] {
        const QString top = QDir::home().filePath(QStringLiteral("pictures"));
        QDir().mkpath(top + QStringLiteral("/document"));
        ::mkfifo(QFile::encodeName(top + QStringLiteral("/pipe")).constData(), 0600);
        ::mkfifo(QFile::encodeName(top + QStringLiteral("/document/pipe")).constData(), 0600);
        return DocumentFolder::forDocument(top + QStringLiteral("/document/page.md"));
    }();
    if (!folder)
        abort();
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    check(*folder, QStringLiteral("picture.svg"), bytes);

    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return 0;
    static const QStringConverter::Encoding encodings[] = {QStringConverter::Utf16LE, QStringConverter::Utf16BE,
                                                           QStringConverter::Utf32LE, QStringConverter::Utf32BE};
    QStringEncoder encoder(encodings[size % 4], QStringConverter::Flag::WriteBom);
    check(*folder, QStringLiteral("picture.svg"), encoder.encode(text));
    return 0;
}

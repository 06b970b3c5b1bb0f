// A picture a document names, as its page is given it: the bytes of an SVG (or anything else) in the document's
// folder, as they are and once more in another Unicode encoding with its byte order mark. Nothing it names is ever
// opened (the folder's neighbour is a FIFO, which would hold the read until the run's timeout), the drawing ends
// within its bound, and what is drawn or converted is a picture that decodes.
//
// An input that starts with the byte 0x01 is a small recipe for a large file, up to the folder's size limit: three
// bytes of count, then a head, a unit and a tail separated by NUL bytes; the file is the head, the unit written
// count times ("{i}" in it becoming the repetition's number, "{j}" the next one), then the tail. So a few bytes make
// the shapes that once took the program down or held it: a chain of 100,000 <use>, an element with 500,000
// attributes, a style sheet or an id of tens of megabytes.
#include "FuzzSupport.h"
#include "Media/SvgDrawing.h"
#include "Web/DocumentFolder.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <optional>

#include <sys/stat.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::prepareEnvironment();
    // The drawing runs in the picture helper of this build.
    ::setenv("TOBREL_PICTURE_HELPER", TOBREL_PICTURE_HELPER_PATH, 0);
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

// The file a recipe describes (see above); nothing when the input is no recipe or makes a file past the limit.
std::optional<QByteArray> fromRecipe(const QByteArray &input)
{
    if (input.size() < 4 || input[0] != '\x01')
        return std::nullopt;
    const qint64 count = (qint64(uchar(input[1])) << 16) | (qint64(uchar(input[2])) << 8) | uchar(input[3]);
    const QList<QByteArray> parts = input.mid(4).split('\0');
    if (parts.size() != 3)
        return std::nullopt;
    // The unit cut at its placeholders: text, then a number (0 for "{i}", 1 for "{j}"), text, number… text.
    QList<QByteArray> pieces;
    QList<int> numbers;
    QByteArray rest = parts[1];
    for (;;) {
        const qsizetype i = rest.indexOf("{i}");
        const qsizetype j = rest.indexOf("{j}");
        const qsizetype at = i < 0 ? j : (j < 0 ? i : std::min(i, j));
        if (at < 0)
            break;
        pieces.append(rest.left(at));
        numbers.append(at == i ? 0 : 1);
        rest = rest.mid(at + 3);
    }
    pieces.append(rest);
    const qint64 shortest = parts[1].size() - 2 * numbers.size(); // each number at least one digit
    if (parts[0].size() + parts[2].size() + count * std::max<qint64>(shortest, 0) > DocumentFolder::sizeLimit)
        return std::nullopt;
    QByteArray file = parts[0];
    file.reserve(qsizetype(parts[0].size() + parts[2].size() + count * (shortest + 14 * numbers.size())));
    for (qint64 n = 0; n < count; ++n) {
        for (qsizetype piece = 0; piece < pieces.size(); ++piece) {
            file += pieces[piece];
            if (piece < numbers.size()) {
                char digits[24];
                const auto written = std::to_chars(digits, digits + sizeof digits, n + numbers[piece]);
                file.append(digits, qsizetype(written.ptr - digits));
            }
        }
        if (file.size() > DocumentFolder::sizeLimit)
            return std::nullopt;
    }
    file += parts[2];
    if (file.size() > DocumentFolder::sizeLimit)
        return std::nullopt;
    return file;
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
    if (const std::optional<QByteArray> made = fromRecipe(bytes)) {
        check(*folder, QStringLiteral("picture.svg"), *made);
        return 0;
    }
    check(*folder, QStringLiteral("picture.svg"), bytes);
    // The drawing runs in the helper, out of this run's sight: its judge runs here too, where the run sees what it
    // reaches (small inputs only: on one element of many attributes the XML reader takes time with their square).
    if (size <= 64 * 1024)
        SvgDrawing::selfContained(bytes);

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

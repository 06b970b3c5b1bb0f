#include "Capture/CaptureOutput.h"

#include "Core/Logger.h"
#include "Platform/SafeFile.h"
#include "Platform/StandardPaths.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTextBoundaryFinder>

#include <filesystem>
#include <system_error>

namespace {

constexpr int maximumBaseLength = 80;
// The longest file name the file systems we write to take, in bytes.
constexpr int maximumFileNameBytes = 255;
// Names tried before giving up on a folder that seems full of captures of one size.
constexpr int maximumCounter = 100000;

// The text cut after `count` user-perceived characters.
QString firstGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && finder.toNextBoundary() != -1)
        ++seen;
    return seen < count ? text : text.left(finder.position());
}

// The text without its last user-perceived character.
QString dropLastGrapheme(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype end = finder.toPreviousBoundary();
    return text.left(std::max<qsizetype>(end, 0));
}

QString fileName(const QString &stem, int counter)
{
    return counter < 2 ? stem + QStringLiteral(".png") : QStringLiteral("%1-%2.png").arg(stem).arg(counter);
}

bool createFolder(const QString &folder, QString *error)
{
    std::error_code code;
    const std::filesystem::path path(folder.toStdString());
    std::filesystem::create_directories(path, code);
    if (!code && std::filesystem::is_directory(path, code))
        return true;
    *error = code ? QString::fromStdString(code.message()) : QStringLiteral("Not a directory");
    return false;
}

std::optional<QByteArray> encodePNG(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

} // namespace

QString CaptureOutput::directory()
{
    return StandardPaths::pictures() + QStringLiteral("/Tobrel");
}

QString CaptureOutput::baseName(const std::optional<QString> &sourceName)
{
    const QString fallback = QStringLiteral("Capture");
    if (!sourceName)
        return fallback;
    QString name = *sourceName;
    // Only the last path component's extension goes, so "a/b.c/d" keeps its dot.
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > slash)
        name.truncate(dot);
    name.replace(u'/', u'-');
    name.replace(u':', u'-');
    name = name.trimmed();
    if (name.isEmpty())
        return fallback;
    return firstGraphemes(name, maximumBaseLength);
}

std::optional<QString> CaptureOutput::save(const QImage &image, const std::optional<QString> &sourceName,
                                           const QString &folder)
{
    if (image.isNull())
        return std::nullopt;
    QString error;
    if (!createFolder(folder, &error)) {
        Logger::info(QStringLiteral("Capture: cannot create %1: %2").arg(Logger::redact(folder), error));
        return std::nullopt;
    }

    QString base = baseName(sourceName);
    const QString suffix = QStringLiteral("-capture-%1x%2").arg(image.width()).arg(image.height());
    // 80 wide characters and the suffix can pass the file-name limit; shorten the base rather than fail.
    while (base.size() > 1 && fileName(base + suffix, maximumCounter).toUtf8().size() > maximumFileNameBytes)
        base = dropLastGrapheme(base);
    const QString stem = base + suffix;

    // The name is claimed by creating the file exclusively, so two saves at once never pick the same one and
    // an existing file is never replaced.
    QString path;
    for (int counter = 1; counter <= maximumCounter; ++counter) {
        const QString candidate = folder + u'/' + fileName(stem, counter);
        QFile claim(candidate);
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            claim.close();
            path = candidate;
            break;
        }
        const QFileInfo info(candidate);
        if (!info.exists() && !info.isSymLink())
            return std::nullopt;
    }
    if (path.isEmpty())
        return std::nullopt;

    const std::optional<QByteArray> png = encodePNG(image);
    if (!png || !SafeFile::write(path, *png, 0644)) {
        QFile::remove(path);
        return std::nullopt;
    }
    return path;
}

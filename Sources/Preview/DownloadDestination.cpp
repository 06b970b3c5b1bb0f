#include "Preview/DownloadDestination.h"

#include "Media/NetworkSession.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Place { free, taken, unknown };

Place placeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
        return Place::taken;
    return errno == ENOENT ? Place::free : Place::unknown;
}

// The embeddings, overrides and isolates that reorder what follows them: "%E2%80%AEgnp.exe" would show as
// "exe.png". Other format characters stay: emoji and many scripts need their joiners.
bool isBidirectionalFormat(QChar character)
{
    const char16_t code = character.unicode();
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

int utf8Bytes(QStringView text)
{
    return int(text.toUtf8().size());
}

// The longest start of `text` of at most `bytes` bytes in UTF-8 that ends between two characters (a surrogate pair
// is never split).
QString leftBytes(const QString &text, int bytes)
{
    int used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const int size = utf8Bytes(QStringView(text).mid(end, length));
        if (used + size > bytes)
            break;
        used += size;
        end += length;
    }
    return text.left(end);
}

// "base" + `suffix` + ".extension" within maximumNameBytes; the base gives way first.
QString joined(const QString &base, const QString &suffix, const QString &extension)
{
    const QString tail = suffix + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
    return leftBytes(base, DownloadDestination::maximumNameBytes - utf8Bytes(tail)) + tail;
}

struct SplitName {
    QString base;
    QString extension;
};

// An extension is what follows the last dot, when it is short enough to be one; a name with a leading dot and no
// other dot has none.
SplitName split(const QString &fileName)
{
    constexpr int longestExtensionBytes = 32;
    const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
    if (dot <= 0 || dot == fileName.size() - 1 || utf8Bytes(QStringView(fileName).mid(dot + 1)) > longestExtensionBytes)
        return {fileName, {}};
    return {fileName.left(dot), fileName.mid(dot + 1)};
}

} // namespace

namespace DownloadDestination {

QString fileName(const QUrl &url)
{
    // Split the encoded path first, so an encoded "/" stays inside its component and is then removed.
    QString encoded = url.path(QUrl::FullyEncoded);
    while (encoded.endsWith(QLatin1Char('/')))
        encoded.chop(1);
    const QString component = encoded.mid(encoded.lastIndexOf(QLatin1Char('/')) + 1);
    const QString decoded = QUrl::fromPercentEncoding(component.toUtf8());

    QString cleaned;
    for (const QChar character : decoded) {
        if (character == QLatin1Char('/') || character.category() == QChar::Other_Control
            || isBidirectionalFormat(character))
            continue;
        cleaned.append(character);
    }
    // A leading dot would hide the file (and "..", ".bashrc" are no names to save a download under).
    while (cleaned.startsWith(QLatin1Char('.')))
        cleaned.remove(0, 1);
    if (cleaned.trimmed().isEmpty())
        return QStringLiteral("download");
    if (utf8Bytes(cleaned) <= maximumNameBytes)
        return cleaned;
    const SplitName parts = split(cleaned);
    return joined(parts.base, {}, parts.extension);
}

QString unique(const QString &folder, const QString &fileName)
{
    return unique(folder, fileName, [](const QString &) { return false; });
}

QString unique(const QString &folder, const QString &fileName, const std::function<bool(const QString &)> &reserved)
{
    const SplitName parts = split(fileName);
    // Joined by hand: QDir::filePath takes a name starting with ":" for a resource path and returns it alone, which
    // would put the download in the working folder.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (int n = 0; n <= maximumCounter; ++n) {
        const QString suffix = n == 0 ? QString() : QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        const QString candidate = prefix + joined(parts.base, suffix, parts.extension);
        switch (placeOf(candidate)) {
        case Place::free:
            if (reserved(candidate))
                break;
            return candidate;
        case Place::taken:
            break;
        case Place::unknown:
            // Too long a name, a folder that cannot be searched, an I/O error: no other number changes that.
            return {};
        }
    }
    return {};
}

QString downloadsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::home().filePath(QStringLiteral("Downloads"));
    return QDir().mkpath(folder) ? folder : QString();
}

void removeLeftovers(const QDateTime &before)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::home().filePath(QStringLiteral("Downloads"));
    removeLeftovers(folder, before);
}

void removeLeftovers(const QString &folder, const QDateTime &before)
{
    // Only the exact shape of NetworkSession's temporary files: a user's own hidden file (".download-backup") is
    // never one of them.
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral(".tobrel-partial-*.download")},
                                                    QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        struct stat info {};
        const QByteArray path = QFile::encodeName(entry.filePath());
        if (!NetworkSession::isTemporaryDownloadName(entry.fileName()) || ::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (qint64(info.st_mtime) * 1000 >= before.toMSecsSinceEpoch())
            continue;
        ::unlink(path.constData());
    }
}

bool moveWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link fails when the name is taken, so nothing is replaced either.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

} // namespace DownloadDestination

#include "Platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Failure = RegularFile::Failure;

Failure failureOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return Failure::Missing;
    case ELOOP: // O_NOFOLLOW met a link
        return Failure::NotRegular;
    case ENAMETOOLONG:
        return Failure::InvalidPath;
    default:
        return Failure::Unreadable;
    }
}

bool statPath(const QString &path, RegularFile::Links links, struct stat &info, Failure *failure)
{
    if (!RegularFile::isValidPath(path)) {
        if (failure)
            *failure = Failure::InvalidPath;
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    const int result
        = links == RegularFile::Links::Follow ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info);
    if (result != 0) {
        if (failure)
            *failure = failureOf(errno);
        return false;
    }
    return true;
}

} // namespace

bool RegularFile::isValidPath(const QString &path)
{
    return !path.isEmpty() && !path.contains(QChar(0));
}

bool RegularFile::isRegular(const QString &path, Links links)
{
    struct stat info { };
    return statPath(path, links, info, nullptr) && S_ISREG(info.st_mode);
}

bool RegularFile::isFolder(const QString &path, Links links)
{
    struct stat info { };
    return statPath(path, links, info, nullptr) && S_ISDIR(info.st_mode);
}

bool RegularFile::isSpecial(const QString &path, Links links)
{
    struct stat info { };
    return statPath(path, links, info, nullptr)
        && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode));
}

int RegularFile::openDescriptor(const QString &path, Links links, Failure *failure)
{
    Failure local = Failure::None;
    Failure &reason = failure ? *failure : local;
    reason = Failure::None;
    // Look before opening: opening some devices has effects of its own, even without reading.
    struct stat before { };
    if (!statPath(path, links, before, &reason))
        return -1;
    if (!S_ISREG(before.st_mode)) {
        reason = Failure::NotRegular;
        return -1;
    }
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == Links::Refuse)
        flags |= O_NOFOLLOW;
    const int descriptor = ::open(QFile::encodeName(path).constData(), flags);
    if (descriptor < 0) {
        reason = failureOf(errno);
        return -1;
    }
    struct stat after { };
    if (::fstat(descriptor, &after) != 0 || !S_ISREG(after.st_mode) || after.st_dev != before.st_dev
        || after.st_ino != before.st_ino) {
        ::close(descriptor);
        reason = Failure::NotRegular;
        return -1;
    }
    // A regular file never blocks; readers expect ordinary blocking reads from here on.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

RegularFile::Opened RegularFile::open(const QString &path, Links links)
{
    Opened opened;
    const int descriptor = openDescriptor(path, links, &opened.failure);
    if (descriptor < 0)
        return opened;
    auto file = std::make_unique<QFile>();
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        opened.failure = Failure::Unreadable;
        return opened;
    }
    opened.size = file->size();
    opened.file = std::move(file);
    return opened;
}

RegularFile::Contents RegularFile::read(const QString &path, qint64 maxBytes, Links links)
{
    Contents contents;
    Opened opened = open(path, links);
    if (!opened) {
        contents.failure = opened.failure;
        return contents;
    }
    if (opened.size > maxBytes) {
        contents.failure = Failure::TooLarge;
        return contents;
    }
    // The file may grow while it is read: read to its end, never past one byte beyond the limit.
    contents.data.reserve(qsizetype(opened.size));
    char buffer[65536];
    while (true) {
        const qint64 wanted = qMin<qint64>(sizeof buffer, maxBytes + 1 - contents.data.size());
        const qint64 got = wanted > 0 ? opened.file->read(buffer, wanted) : 0;
        if (got < 0) {
            contents.data.clear();
            contents.failure = Failure::Unreadable;
            return contents;
        }
        contents.data.append(buffer, qsizetype(got));
        if (contents.data.size() > maxBytes) {
            contents.data.clear();
            contents.failure = Failure::TooLarge;
            return contents;
        }
        if (got == 0)
            break;
    }
    return contents;
}

QString RegularFile::describe(Failure failure)
{
    switch (failure) {
    case Failure::None:
        return QStringLiteral("no error");
    case Failure::InvalidPath:
        return QStringLiteral("not a valid path");
    case Failure::Missing:
        return QStringLiteral("does not exist");
    case Failure::NotRegular:
        return QStringLiteral("not a regular file");
    case Failure::TooLarge:
        return QStringLiteral("too large");
    case Failure::Unreadable:
        return QStringLiteral("cannot be read");
    }
    return QString();
}

#include "Platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <optional>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

namespace {

QString reason(const char *step, int error)
{
    return QString::fromLatin1(step) + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(error));
}

QString kindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("is a symbolic link");
    if (S_ISDIR(mode))
        return QStringLiteral("is a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("is a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("is a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("is a socket");
    return QStringLiteral("is not a regular file");
}

// Whatever stands at `native`, without following a link: nothing, a regular file, or a refusal.
std::optional<QString> refusalAt(const QByteArray &native, struct stat *info)
{
    if (lstat(native.constData(), info) != 0)
        return errno == ENOENT ? std::nullopt : std::optional<QString>(reason("could not inspect", errno));
    if (!S_ISREG(info->st_mode))
        return kindOf(info->st_mode);
    return std::nullopt;
}

bool writeAll(int fd, const QByteArray &bytes, int *error)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        if (written == 0) {
            *error = ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// The new file is named after the real one and the writing process, so that a left-over says whose it was:
// "." + name + "." + pid + ".XXXXXX", with the name shortened (never inside a UTF-8 character) so that every legal
// name still leaves room for the 8 extra bytes and a process id.
QByteArray temporaryStem(const QByteArray &name)
{
    constexpr qsizetype room = NAME_MAX - 8 - 11;
    if (name.size() <= room)
        return name;
    qsizetype cut = room;
    while (cut > 0 && (quint8(name.at(cut)) & 0xC0) == 0x80)
        --cut;
    return name.left(cut);
}

// A new regular file in `folder` that has no name (O_TMPFILE), mode 0600; -1 where the file system (or the
// kernel) cannot make one, or the process's own descriptors cannot be named through /proc to link it later.
int unnamedFile(const QByteArray &folder)
{
    if (::access("/proc/self/fd", X_OK) != 0)
        return -1;
    return ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

// Links the unnamed file `fd` into its folder under `stem` and six random letters, a name nothing has yet (linkat
// never replaces an entry); `*named` is that path.
bool giveName(int fd, const QByteArray &stem, QByteArray *named, int *error)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = stem;
        for (int i = 0; i < 6; ++i)
            candidate.append(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
            *named = candidate;
            return true;
        }
        if (errno != EEXIST) {
            *error = errno;
            return false;
        }
    }
    *error = EEXIST;
    return false;
}

// Removes what a writer of the same file left in `folder` when it was killed between naming its new file and renaming
// it over the file (a moment, but a loaded disk can make it long): an entry named `prefix` + pid + ".XXXXXX" whose
// process is gone. Another process's live write, and this process's own, are left alone.
void removeLeftovers(const QByteArray &folder, const QByteArray &prefix)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix))
            continue;
        const QByteArray rest = name.mid(prefix.size());
        const qsizetype dot = rest.indexOf('.');
        bool number = false;
        const qint64 pid = dot > 0 ? rest.left(dot).toLongLong(&number) : 0;
        if (!number || pid <= 1 || rest.size() - dot - 1 != 6 || pid == qint64(::getpid()))
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        struct stat info { };
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

void syncFolder(const QByteArray &folder)
{
    // Makes the rename itself durable. A folder that cannot be synced (some file systems refuse) still holds the
    // complete new file, so this is not a failure of the write.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Opens a regular file for reading or appending with no link followed and without blocking on a FIFO, and
// checks that what was opened is the regular file lstat() saw.
int openRegular(const QByteArray &native, int flags, int mode, QString *error)
{
    struct stat before { };
    const bool existed = lstat(native.constData(), &before) == 0;
    if (existed && !S_ISREG(before.st_mode)) {
        *error = kindOf(before.st_mode);
        return -1;
    }
    const int fd = ::open(native.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        *error = errno == ELOOP ? kindOf(S_IFLNK) : reason("could not open", errno);
        return -1;
    }
    struct stat opened { };
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)
        || (existed && (opened.st_dev != before.st_dev || opened.st_ino != before.st_ino))) {
        *error = S_ISREG(opened.st_mode) ? QStringLiteral("changed while it was opened") : kindOf(opened.st_mode);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

Result write(const QString &path, const QByteArray &data, int mode)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info { };
    if (const auto refusal = refusalAt(native, &info))
        return Result::failure(*refusal);

    const QFileInfo where(path);
    const QByteArray folder = QFile::encodeName(where.absolutePath());
    const QByteArray prefix = "." + temporaryStem(QFile::encodeName(where.fileName())) + ".";
    removeLeftovers(folder, prefix);
    const QByteArray stem = folder + "/" + prefix + QByteArray::number(qint64(::getpid())) + ".";
    // The new file has no name while it is written: a process killed then (kill -9, a power cut) leaves nothing
    // beside the user's file. It is named only once every byte is on the disk, and renamed over the old one at once.
    // A file system that cannot make a file without a name gets a named one (mkostemp: exclusive, never an existing
    // file or a link's target), as it is then for the whole write. A named one left by a killed writer (removeLeftovers)
    // goes with the next write of the file.
    QByteArray temporary;
    int fd = unnamedFile(folder);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        temporary = stem + "XXXXXX";
        fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return Result::failure(reason("could not create", errno));
    }

    int error = 0;
    const char *step = nullptr;
    if (fchmod(fd, mode_t(mode)) != 0) {
        error = errno;
        step = "could not set the mode";
    } else if (!writeAll(fd, data, &error)) {
        step = "could not write";
    } else if (fsync(fd) != 0) {
        error = errno;
        step = "could not flush";
    } else if (unnamed && !giveName(fd, stem, &temporary, &error)) {
        step = "could not name";
    }
    // close() is where some file systems report a deferred write error, so its answer counts too.
    if (::close(fd) != 0 && !step) {
        error = errno;
        step = "could not close";
    }
    if (!step && ::rename(temporary.constData(), native.constData()) != 0) {
        error = errno;
        step = "could not replace";
    }
    if (step) {
        if (!temporary.isEmpty())
            ::unlink(temporary.constData());
        return Result::failure(reason(step, error));
    }
    syncFolder(folder);
    return Result::success();
}

Result append(const QString &path, const QByteArray &data, int mode)
{
    QString error;
    const int fd = openRegular(QFile::encodeName(path), O_WRONLY | O_APPEND | O_CREAT, mode, &error);
    if (fd < 0)
        return Result::failure(error);
    int code = 0;
    const bool written = writeAll(fd, data, &code);
    if (::close(fd) != 0 && written)
        return Result::failure(reason("could not close", errno));
    return written ? Result::success() : Result::failure(reason("could not write", code));
}

ReadResult read(const QString &path, qint64 maxSize)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info { };
    if (lstat(native.constData(), &info) != 0) {
        if (errno == ENOENT)
            return {ReadResult::Status::Missing, {}, {}};
        return {ReadResult::Status::Failed, {}, reason("could not inspect", errno)};
    }
    if (!S_ISREG(info.st_mode))
        return {ReadResult::Status::NotRegularFile, {}, kindOf(info.st_mode)};
    const QString tooLarge = QStringLiteral("is larger than %1 bytes").arg(maxSize);
    if (info.st_size > maxSize)
        return {ReadResult::Status::TooLarge, {}, tooLarge};

    QString error;
    const int fd = openRegular(native, O_RDONLY, 0, &error);
    if (fd < 0)
        return {ReadResult::Status::NotRegularFile, {}, error};
    QByteArray data;
    data.reserve(qsizetype(info.st_size));
    char buffer[65536];
    ReadResult result {ReadResult::Status::Ok, {}, {}};
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result = {ReadResult::Status::Failed, {}, reason("could not read", errno)};
            break;
        }
        if (got == 0)
            break;
        // The file may have grown since lstat(): stop at the limit rather than read what keeps coming.
        if (data.size() + got > maxSize) {
            result = {ReadResult::Status::TooLarge, {}, tooLarge};
            break;
        }
        data.append(buffer, got);
    }
    ::close(fd);
    if (result.isOk())
        result.data = std::move(data);
    return result;
}

QString asideName(const QString &path, int index)
{
    return path + (index == 0 ? QStringLiteral(".corrupt") : QStringLiteral(".corrupt.%1").arg(index));
}

Result moveAside(const QString &path, int keep)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info { };
    if (lstat(native.constData(), &info) != 0)
        return Result::failure(reason("could not inspect", errno));
    keep = qMax(keep, 1);
    // Oldest first: each rename moves the entry itself, a link included, and replaces only an entry of ours.
    ::unlink(QFile::encodeName(asideName(path, keep - 1)).constData());
    for (int index = keep - 2; index >= 0; --index) {
        const QByteArray from = QFile::encodeName(asideName(path, index));
        const QByteArray to = QFile::encodeName(asideName(path, index + 1));
        if (::rename(from.constData(), to.constData()) != 0 && errno != ENOENT)
            return Result::failure(reason("could not keep the earlier copy", errno));
    }
    const QByteArray aside = QFile::encodeName(asideName(path, 0));
    if (::rename(native.constData(), aside.constData()) != 0)
        return Result::failure(reason("could not move aside", errno));
    if (S_ISREG(info.st_mode)) {
        QString ignored;
        const int fd = openRegular(aside, O_RDONLY, 0, &ignored);
        if (fd >= 0) {
            fchmod(fd, 0600);
            ::close(fd);
        }
    }
    return Result::success();
}

int existingMode(const QString &path, int fallback)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return fallback;
    return int(info.st_mode & 07777);
}

} // namespace SafeFile

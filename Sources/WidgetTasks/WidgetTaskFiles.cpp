#include "WidgetTasks/WidgetTaskFiles.h"

#include "Core/LanguageService.h"
#include "Platform/RegularFile.h"
#include "Platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WidgetTaskFiles {

namespace {

WidgetTaskError fileError(const QString &what, int error)
{
    return WidgetTaskError::file(what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

// Moves `from` to `to` only when `to` does not exist; answers errno or 0.
int renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the flag: a hard link claims the name atomically.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

} // namespace

WidgetTaskResult<QString> resultFolder(const QString &downloads)
{
    if (downloads.isEmpty())
        return WidgetTaskResult<QString>::failure(
            WidgetTaskError::file(LanguageService::tr("There is no Downloads folder to save Widget results in.")));
    const QString folder = QDir(downloads).filePath(QStringLiteral("Tobrel"));
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return WidgetTaskResult<QString>::failure(fileError(LanguageService::tr("Could not create the folder"),
                                                            QFileInfo::exists(folder) ? EEXIST : errno));
    return WidgetTaskResult<QString>::success(folder);
}

QString safeFolderName(const QString &taskID)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
    if (!allowed.match(taskID).hasMatch() || taskID.startsWith(QLatin1Char('.')))
        return {};
    return taskID;
}

QString safeExtension(const QString &extension)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9]{1,16}$"));
    return allowed.match(extension).hasMatch() ? extension : QString();
}

bool isInside(const QString &folder, const QString &path)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (root.isEmpty() || parent.isEmpty())
        return false;
    return (parent == root || parent.startsWith(root + QLatin1Char('/'))) &&
           QFileInfo(path).fileName() != QLatin1String("..") && QFileInfo(path).fileName() != QLatin1String(".");
}

WidgetTaskResult<QString> makeFolder(const QString &parent, const QString &name)
{
    const QString path = QDir(parent).filePath(name);
    if (!isInside(parent, path) || ::mkdir(QFile::encodeName(path).constData(), 0755) != 0)
        return WidgetTaskResult<QString>::failure(fileError(LanguageService::tr("Could not create the folder"), errno));
    return WidgetTaskResult<QString>::success(path);
}

WidgetTaskResult<QString> writeWhole(const QString &path, const QByteArray &bytes)
{
    const SafeFile::Result written = SafeFile::write(path, bytes, 0644);
    if (!written)
        return WidgetTaskResult<QString>::failure(
            WidgetTaskError::file(LanguageService::tr("Could not write the file") + QStringLiteral(": ") + written.error));
    return WidgetTaskResult<QString>::success(path);
}

void removeLeftoverPartials(const QString &folder)
{
    static const QRegularExpression name(QStringLiteral("^\\.[0-9A-Fa-f-]{36}\\.partial$"));
    const QDir dir(folder);
    for (const QFileInfo &entry : dir.entryInfoList({QStringLiteral(".*.partial")}, QDir::Files | QDir::Hidden)) {
        if (!entry.isSymLink() && name.match(entry.fileName()).hasMatch())
            QFile::remove(entry.filePath());
    }
}

WidgetTaskResult<std::shared_ptr<PartialFile>> PartialFile::create(const QString &folder)
{
    using Result = WidgetTaskResult<std::shared_ptr<PartialFile>>;
    std::shared_ptr<PartialFile> partial(new PartialFile);
    partial->m_folder = folder;
    partial->m_path = QDir(folder).filePath(QStringLiteral(".") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                            QStringLiteral(".partial"));
    partial->m_fd = ::open(QFile::encodeName(partial->m_path).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (partial->m_fd < 0)
        return Result::failure(fileError(LanguageService::tr("Could not write the file"), errno));
    return Result::success(partial);
}

PartialFile::~PartialFile()
{
    discard();
}

void PartialFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_claimed && !m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
    m_path.clear();
}

bool PartialFile::write(const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

bool PartialFile::finish()
{
    if (m_fd < 0)
        return false;
    const bool synced = ::fsync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    return synced && closed;
}

WidgetTaskResult<QString> PartialFile::claimExactly(const QString &name)
{
    const QString target = QDir(m_folder).filePath(name);
    if (!isInside(m_folder, target))
        return WidgetTaskResult<QString>::failure(fileError(LanguageService::tr("Could not write the file"), EINVAL));
    if (const int error = renameNoReplace(m_path, target))
        return WidgetTaskResult<QString>::failure(fileError(LanguageService::tr("Could not write the file"), error));
    m_claimed = true;
    return WidgetTaskResult<QString>::success(target);
}

WidgetTaskResult<QString> PartialFile::claim(const QString &base, const QString &extension)
{
    for (int k = 1; k < 100000; ++k) {
        const QString name = (k == 1 ? base : base + QLatin1Char(' ') + QString::number(k)) + QLatin1Char('.') +
                             extension;
        const QString target = QDir(m_folder).filePath(name);
        if (!isInside(m_folder, target))
            break;
        const int error = renameNoReplace(m_path, target);
        if (error == 0) {
            m_claimed = true;
            return WidgetTaskResult<QString>::success(target);
        }
        if (error != EEXIST)
            return WidgetTaskResult<QString>::failure(
                fileError(LanguageService::tr("Could not write the file"), error));
    }
    return WidgetTaskResult<QString>::failure(fileError(LanguageService::tr("Could not write the file"), EEXIST));
}

WidgetTaskResult<std::shared_ptr<QFile>> openRegularFile(const QString &path)
{
    using Result = WidgetTaskResult<std::shared_ptr<QFile>>;
    RegularFile::Opened opened = RegularFile::open(path);
    if (!opened)
        return Result::failure(WidgetTaskError::file(LanguageService::tr("Could not read the file") +
                                                     QStringLiteral(": ") + RegularFile::describe(opened.failure)));
    return Result::success(std::shared_ptr<QFile>(std::move(opened.file)));
}

} // namespace WidgetTaskFiles

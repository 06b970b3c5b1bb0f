#include "Web/DocumentFolder.h"

#include "Media/PictureHelper.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cerrno>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString descriptorPath(int fd)
{
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
}

// Formats the web engine shows as they are; any other picture Qt can decode is handed over as a PNG.
bool shownAsIs(const QByteArray &format)
{
    static const QList<QByteArray> formats = {"png", "jpeg", "jpg", "gif", "webp", "bmp", "ico"};
    return formats.contains(format);
}

QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

bool hasGitEntry(const QString &folder)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(folder + QStringLiteral("/.git")).constData(), &status) == 0;
}

} // namespace

std::shared_ptr<DocumentFolder> DocumentFolder::forDocument(const QString &documentPath)
{
    const QString folder = QFileInfo(documentPath).absolutePath();
    const QString root = servedRoot(folder);
    const int fd = ::open(QFile::encodeName(root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::shared_ptr<DocumentFolder>(new DocumentFolder(root, fd));
}

QString DocumentFolder::servedRoot(const QString &folder)
{
    const QString start = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    for (QString at = start; !at.isEmpty();) {
        if (hasGitEntry(at))
            return at;
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    return start;
}

DocumentFolder::DocumentFolder(QString root, int descriptor)
    : m_root(std::move(root))
    , m_descriptor(descriptor)
{
}

DocumentFolder::~DocumentFolder()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::optional<QString> DocumentFolder::relativePath(const QString &absolutePath) const
{
    const QString clean = QDir::cleanPath(absolutePath);
    const QString prefix = m_root.endsWith(QLatin1Char('/')) ? m_root : m_root + QLatin1Char('/');
    if (!clean.startsWith(prefix))
        return std::nullopt;
    return clean.mid(prefix.size());
}

int DocumentFolder::openBeneath(const QString &relativePath, int flags) const
{
    const QByteArray path = QFile::encodeName(relativePath);
    if (relativePath.isEmpty() || path.contains('\0')) {
        errno = ENOENT;
        return -1;
    }
    open_how how {};
    how.flags = quint64(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return int(::syscall(SYS_openat2, m_descriptor, path.constData(), &how, sizeof how));
}

std::optional<QString> DocumentFolder::existingPath(const QString &relativePath) const
{
    Descriptor file{openBeneath(relativePath, O_PATH)};
    if (file.fd < 0)
        return std::nullopt;
    const QString path = descriptorPath(file.fd);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

DocumentFolder::Picture DocumentFolder::picture(const QString &relativePath, const std::function<bool()> &wanted) const
{
    Descriptor file{openBeneath(relativePath, O_RDONLY | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0)
        return {{}, {}, errno == EXDEV || errno == ELOOP ? Failure::outside : Failure::missing};
    struct stat status {};
    if (::fstat(file.fd, &status) != 0)
        return {{}, {}, Failure::unreadable};
    if (!S_ISREG(status.st_mode))
        return {{}, {}, Failure::notRegular};
    if (status.st_size > sizeLimit)
        return {{}, {}, Failure::tooLarge};
    QByteArray bytes;
    bytes.reserve(qsizetype(status.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {{}, {}, Failure::unreadable};
        if (got == 0)
            break;
        if (bytes.size() + got > sizeLimit)
            return {{}, {}, Failure::tooLarge};
        bytes.append(chunk, qsizetype(got));
    }

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.canRead() ? reader.format().toLower() : QByteArray();
    if (PictureHelper::isHelperFormat(format)) {
        buffer.close();
        // Drawn in the picture helper: the renderer can crash, recurse or run long on a hostile file. A drawing that
        // ran out of a page picture's budget (a large map on a busy machine) is drawn with the opened picture's
        // while the page shows it; one past a limit of its shape, or ended by the kernel, is not tried again.
        PictureHelper::Drawing drawing = PictureHelper::drawSvg(bytes, 4096);
        if (drawing.refusal == PictureHelper::Refusal::overBudget)
            drawing = PictureHelper::drawSvg(bytes, 4096, PictureHelper::Purpose::onScreen, wanted);
        switch (drawing.refusal) {
        case PictureHelper::Refusal::none:
            return {pngOf(drawing.image), "image/png", Failure::none};
        case PictureHelper::Refusal::tooComplex:
        case PictureHelper::Refusal::overBudget:
        case PictureHelper::Refusal::noHelper:
        case PictureHelper::Refusal::helperMissing:
        case PictureHelper::Refusal::helperFailed:
            return {{}, {}, Failure::tooComplex};
        case PictureHelper::Refusal::tooLarge:
            return {{}, {}, Failure::tooLarge};
        case PictureHelper::Refusal::unwanted:
            return {{}, {}, Failure::abandoned};
        case PictureHelper::Refusal::notWellFormed:
        case PictureHelper::Refusal::namesOtherFiles:
            return {{}, {}, Failure::notPicture};
        }
    }
    if (format.isEmpty())
        return {{}, {}, Failure::notPicture};
    if (shownAsIs(format))
        return {bytes, "image/" + (format == "jpg" ? QByteArray("jpeg") : format), Failure::none};
    const QImage image = reader.read();
    if (image.isNull())
        return {{}, {}, Failure::notPicture};
    return {pngOf(image), "image/png", Failure::none};
}

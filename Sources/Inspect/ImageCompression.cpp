#include "Inspect/ImageCompression.h"

#include "Platform/StandardPaths.h"
#include "UI/DropFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QUuid>

#include <algorithm>
#include <cmath>

qint64 CompressionSizeEstimate::byteCount(qint64 sourceByteCount, double quality)
{
    const double q = std::clamp(quality, 0.1, 1.0);
    const double estimate = (std::pow(q, 1.45) * 0.82 + 0.18) * double(std::max<qint64>(sourceByteCount, 1));
    return std::max<qint64>(qint64(estimate), 1024);
}

qint64 CompressionSizeEstimate::sourceByteCount(std::optional<qint64> fileSize, const QSize &pixels)
{
    if (fileSize)
        return *fileSize;
    const qint64 count = std::max<qint64>(qint64(std::max(pixels.width(), 0)) * std::max(pixels.height(), 0), 1);
    return std::max<qint64>(qint64(double(count) * 0.5), 1048576);
}

std::optional<ImageExportFormat> ImageCompressionFormat::exportFormat(const QString &fileName)
{
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == u"jpg" || extension == u"jpeg" || extension == u"jpe" || extension == u"jfif")
        return ImageExportFormat::jpeg;
    if (extension == u"png" || extension == u"apng")
        return ImageExportFormat::png;
    if (extension == u"webp")
        return ImageExportFormat::webP;
    if (extension == u"heic" || extension == u"heif")
        return ImageExportFormat::heic;
    if (extension == u"tif" || extension == u"tiff")
        return ImageExportFormat::tiff;
    if (extension == u"gif")
        return ImageExportFormat::gif;
    return std::nullopt;
}

bool InspectOutputFiles::reserve(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.close();
    return true;
}

std::optional<QString> InspectOutputFiles::reserveQuickSavePath()
{
    const QString folder = QDir(StandardPaths::documents()).filePath(QStringLiteral("Tobrel"));
    if (!QDir().mkpath(folder))
        return std::nullopt;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper() + QStringLiteral(".png");
        const QString path = QDir(folder).filePath(name);
        if (reserve(path))
            return path;
    }
    return std::nullopt;
}

std::optional<QString> InspectOutputFiles::reserveBase64ImagePath()
{
    const QString temporary = StandardPaths::privateTemporaryFolder();
    if (temporary.isEmpty())
        return std::nullopt;
    const QString folder = QDir(temporary).filePath(QStringLiteral("TobrelBase64"));
    if (!StandardPaths::ensurePrivateDirectory(folder))
        return std::nullopt;
    const QString path = QDir(folder).filePath(QStringLiteral("base64-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png"));
    return reserve(path) ? std::optional<QString>(path) : std::nullopt;
}

std::optional<QString> ImageCompression::reserveCopyPath(const QUrl &source)
{
    QString folder;
    QString name;
    if (source.isLocalFile()) {
        const QFileInfo info(source.toLocalFile());
        folder = info.absolutePath();
        name = info.fileName();
    } else {
        folder = StandardPaths::downloads();
        if (folder.isEmpty())
            folder = QDir(StandardPaths::home()).filePath(QStringLiteral("Downloads"));
        QDir().mkpath(folder);
        // A remote name comes from outside: cleaned before it becomes part of a path.
        name = DropFiles::cleanFileName(QFileInfo(source.path()).fileName(), QStringLiteral("image"));
    }
    const QFileInfo nameInfo(name);
    const QString stem = nameInfo.completeBaseName();
    const QString extension = nameInfo.suffix().toLower();
    const QString folderPath = QFileInfo(folder).absoluteFilePath();
    for (int n = 0; n < 10000; ++n) {
        QString candidate = stem + QStringLiteral(".compressed");
        if (n > 0)
            candidate += QStringLiteral("-%1").arg(n);
        if (!extension.isEmpty())
            candidate += u'.' + extension;
        const QString path = QDir(folderPath).filePath(candidate);
        if (QFileInfo(path).absolutePath() != folderPath)
            return std::nullopt;
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        if (InspectOutputFiles::reserve(path))
            return path;
        // Lost a race for this name, or the folder refuses new files: try the next name once more, then stop.
        if (!QFileInfo::exists(path))
            return std::nullopt;
    }
    return std::nullopt;
}

namespace {

std::optional<QByteArray> encodeTowards(const QImage &image, ImageExportFormat format, double quality, qint64 target,
                                        const CompressionControl *control)
{
    switch (format) {
    case ImageExportFormat::jpeg:
    case ImageExportFormat::webP:
    case ImageExportFormat::heic:
        return ImageExporter::lossyData(image, format, quality, target, control);
    default:
        return ImageExporter::quantizedData(image, format, quality, target, control);
    }
}

// Hands a pass's progress on as part of the whole: the first search fills most of the bar, each downscaling pass
// (at most six) a share of the rest.
class PassProgress {
public:
    explicit PassProgress(const CompressionControl *outer)
        : m_outer(outer)
    {
        m_inner.partOf = m_outer;
        if (m_outer) {
            m_inner.progressed = [this](double fraction) {
                const double from = m_pass == 0 ? 0.0 : 0.6 + 0.4 * (m_pass - 1) / 6.0;
                const double to = m_pass == 0 ? 0.6 : 0.6 + 0.4 * m_pass / 6.0;
                m_outer->report(from + (to - from) * std::clamp(fraction, 0.0, 1.0));
            };
        }
    }
    const CompressionControl *control() const { return m_outer ? &m_inner : nullptr; }
    void nextPass() { ++m_pass; }
    bool cancelled() const { return m_outer && m_outer->isCancelled(); }

private:
    const CompressionControl *m_outer;
    CompressionControl m_inner;
    int m_pass = 0;
};

} // namespace

std::optional<QByteArray> ImageCompression::compressedData(const QImage &image, ImageExportFormat format,
                                                           double quality, qint64 targetByteCount,
                                                           bool keepOriginalDimensions,
                                                           const CompressionControl *control)
{
    if (image.isNull())
        return std::nullopt;
    const qint64 target = std::max<qint64>(targetByteCount, 1024);
    PassProgress progress(control);
    auto data = encodeTowards(image, format, quality, target, progress.control());
    if (!data || keepOriginalDimensions || progress.cancelled())
        return progress.cancelled() ? std::nullopt : data;
    const qint64 fits = ImageExporter::tolerance(target);
    QImage picture = image;
    for (int pass = 0; pass < 6 && data->size() > fits; ++pass) {
        const double f = std::clamp(std::sqrt(double(target) / double(data->size())) * 0.98, 0.35, 0.98);
        const int width = std::max(int(std::round(f * picture.width())), 1);
        const int height = std::max(int(std::round(f * picture.height())), 1);
        if (width >= picture.width() && height >= picture.height())
            break;
        QImage smaller(width, height, QImage::Format_ARGB32_Premultiplied);
        if (smaller.isNull())
            break;
        smaller.fill(Qt::transparent);
        {
            QPainter painter(&smaller);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(0, 0, width, height), picture);
        }
        progress.nextPass();
        auto smallerData = encodeTowards(smaller, format, quality, target, progress.control());
        if (progress.cancelled())
            return std::nullopt;
        if (!smallerData)
            break;
        data = std::move(smallerData);
        picture = std::move(smaller);
    }
    return data;
}

bool ImageCompression::writeCopy(const QImage &image, ImageExportFormat format, double quality,
                                 qint64 targetByteCount, bool keepOriginalDimensions, const QString &reservedPath,
                                 const CompressionControl *control)
{
    const auto data = compressedData(image, format, quality, targetByteCount, keepOriginalDimensions, control);
    if (data && !(control && control->isCancelled()) && ImageExporter::write(*data, reservedPath))
        return true;
    QFile::remove(reservedPath);
    return false;
}

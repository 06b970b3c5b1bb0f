#include "Inspect/ImageCompression.h"
#include "Media/ImageDecoder.h"
#include "Platform/StandardPaths.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

QImage noise(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(random->bounded(256), random->bounded(256), random->bounded(256)));
    return image;
}

} // namespace

TEST(ImageCompressionTest, estimateFollowsTheQualityCurveAndNeverDropsBelow1024)
{
    struct Row {
        const char *name;
        qint64 source;
        double quality;
        qint64 expected;
    } rows[] = {
        {"default quality", 10'000'000, 0.7, 6'688'842},  {"lowest quality", 10'000'000, 0.1, 2'090'946},
        {"full quality", 10'000'000, 1.0, 10'000'000},    {"below the slider", 10'000'000, 0.0, 2'090'946},
        {"empty source", 0, 0.7, 1024},                  {"one byte", 1, 1.0, 1024},
        {"a thousand bytes", 1000, 1.0, 1024},
    };
    for (const Row &row : rows)
        EXPECT_EQ(CompressionSizeEstimate::byteCount(row.source, row.quality), row.expected) << row.name;

    EXPECT_EQ(CompressionSizeEstimate::sourceByteCount(5000, QSize(4000, 3000)), 5000);
    EXPECT_EQ(CompressionSizeEstimate::sourceByteCount(std::nullopt, QSize(4000, 3000)), 6'000'000);
    EXPECT_EQ(CompressionSizeEstimate::sourceByteCount(std::nullopt, QSize(100, 100)), 1'048'576);
}

TEST(ImageCompressionTest, copyKeepsItsSourcesFormat)
{
    struct Row {
        const char *name;
        std::optional<ImageExportFormat> expected;
    } rows[] = {
        {"PHOTO.JPE", ImageExportFormat::jpeg}, {"a.jfif", ImageExportFormat::jpeg},
        {"image.apng", ImageExportFormat::png}, {"x.WebP", ImageExportFormat::webP},
        {"y.heif", ImageExportFormat::heic},    {"z.tif", ImageExportFormat::tiff},
        {"anim.gif", ImageExportFormat::gif},   {"old.bmp", std::nullopt},
        {"no-extension", std::nullopt},         {"app.icns", std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ImageCompressionFormat::exportFormat(QString::fromUtf8(row.name)), row.expected) << row.name;
}

TEST(ImageCompressionTest, copyNamesAreReservedExclusivelyBesideTheSource)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("compress-names"));
    const QString source = TestEnvironment::writeFile(folder + QStringLiteral("/photo.final.JPG"), "jpeg");
    const QUrl url = QUrl::fromLocalFile(source);

    // Two compressions started one after the other, before either wrote anything, get two files.
    const auto first = ImageCompression::reserveCopyPath(url);
    const auto second = ImageCompression::reserveCopyPath(url);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(QFileInfo(*first).fileName(), QStringLiteral("photo.final.compressed.jpg"));
    EXPECT_EQ(QFileInfo(*second).fileName(), QStringLiteral("photo.final.compressed-1.jpg"));
    EXPECT_TRUE(QFileInfo::exists(*first));

    // A link at the first free name is stepped over, never written through.
    const QString elsewhere = TestEnvironment::writeFile(
        TestEnvironment::makeFolder(QStringLiteral("elsewhere")) + QStringLiteral("/target"), "keep");
    QFile::link(elsewhere, folder + QStringLiteral("/photo.final.compressed-2.jpg"));
    const auto third = ImageCompression::reserveCopyPath(url);
    ASSERT_TRUE(third);
    EXPECT_EQ(QFileInfo(*third).fileName(), QStringLiteral("photo.final.compressed-3.jpg"));
}

TEST(ImageCompressionTest, remoteCopiesGoToDownloadsUnderACleanedName)
{
    const auto path = ImageCompression::reserveCopyPath(QUrl(QStringLiteral("https://example.com/a/..%2F..%2Fevil.png")));
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).absolutePath(), QFileInfo(StandardPaths::downloads()).absoluteFilePath());
    EXPECT_FALSE(QFileInfo(*path).fileName().contains(u'/'));
    EXPECT_TRUE(QFileInfo(*path).fileName().endsWith(QStringLiteral(".compressed.png")));
}

TEST(ImageCompressionTest, downscalesOnlyWhenThePixelSizeMayChange)
{
    const QImage photo = noise(400, 300);
    const auto kept = ImageCompression::compressedData(photo, ImageExportFormat::jpeg, 0.7, 4000, true);
    ASSERT_TRUE(kept);
    EXPECT_EQ(ImageDecoder::decodeWhole(ImageDecoder::Source::bytes(*kept))->size(), photo.size());

    // Noise does not fit 4 KB at any quality: the picture is scaled down, by at most 0.35 a pass, until it fits.
    const auto scaled = ImageCompression::compressedData(photo, ImageExportFormat::jpeg, 0.7, 4000, false);
    ASSERT_TRUE(scaled);
    const QSize size = ImageDecoder::decodeWhole(ImageDecoder::Source::bytes(*scaled))->size();
    EXPECT_LT(size.width(), 400);
    EXPECT_NEAR(size.width() * 3 / 4, size.height(), 2);
    EXPECT_LE(scaled->size(), ImageExporter::tolerance(4000));

    // Lossless sources stay lossless: a PNG copy decodes as PNG.
    const auto png = ImageCompression::compressedData(photo, ImageExportFormat::png, 0.5, 1 << 30, true);
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->startsWith("\x89PNG"));
}

TEST(ImageCompressionTest, aFailedCopyLeavesNoReservedFileBehind)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("compress-fail"));
    const QString source = TestEnvironment::writeFile(folder + QStringLiteral("/wide.webp"), "webp");
    const auto reserved = ImageCompression::reserveCopyPath(QUrl::fromLocalFile(source));
    ASSERT_TRUE(reserved);
    // libwebp refuses pictures wider than 16383 pixels: nothing to write.
    QImage tooWide(16384, 1, QImage::Format_RGB32);
    tooWide.fill(Qt::red);
    EXPECT_FALSE(ImageCompression::writeCopy(tooWide, ImageExportFormat::webP, 0.7, 1024, true, *reserved));
    EXPECT_FALSE(QFileInfo::exists(*reserved));

    const auto good = ImageCompression::reserveCopyPath(QUrl::fromLocalFile(source));
    EXPECT_TRUE(ImageCompression::writeCopy(noise(64, 64), ImageExportFormat::webP, 0.7, 2048, true, *good));
    EXPECT_GT(QFileInfo(*good).size(), 0);
}

TEST(ImageCompressionTest, quickSavesDrawANewNameEachTime)
{
    const auto first = InspectOutputFiles::reserveQuickSavePath();
    const auto second = InspectOutputFiles::reserveQuickSavePath();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    const QRegularExpression name(QStringLiteral("^[0-9A-F]{8}\\.png$"));
    EXPECT_TRUE(name.match(QFileInfo(*first).fileName()).hasMatch()) << first->toStdString();
    EXPECT_EQ(QFileInfo(*first).absolutePath(), QDir(StandardPaths::documents()).filePath(QStringLiteral("Tobrel")));
    EXPECT_FALSE(InspectOutputFiles::reserve(*first)) << "a taken name is never reserved again";

    const auto base64 = InspectOutputFiles::reserveBase64ImagePath();
    ASSERT_TRUE(base64);
    EXPECT_TRUE(base64->startsWith(StandardPaths::privateTemporaryFolder() + QStringLiteral("/TobrelBase64/base64-")));
}

// A compression the user stopped writes nothing: its reserved file goes away.
TEST(ImageCompressionTest, aStoppedCopyLeavesNoFile)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("stopped"));
    const auto reserved = ImageCompression::reserveCopyPath(QUrl::fromLocalFile(folder + QStringLiteral("/a.heic")));
    ASSERT_TRUE(reserved);
    CompressionControl control;
    control.cancelled = true;
    EXPECT_FALSE(ImageCompression::writeCopy(noise(64, 64), ImageExportFormat::heic, 0.7, 2048, false, *reserved,
                                             &control));
    EXPECT_FALSE(QFileInfo::exists(*reserved));
}

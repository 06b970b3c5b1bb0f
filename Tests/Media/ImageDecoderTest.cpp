#include "Media/ImageDecoder.h"

#include "MediaFixtures.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>

using namespace MediaFixtures;
using Source = ImageDecoder::Source;

namespace {

const QImage kSmall = twoColourImage(QSize(60, 40));

} // namespace

TEST(ImageDecoderTest, ReadsTheDensityTheFileDeclaresAndNothingElse)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<double> dpi;
    };
    const QByteArray plainJpeg = jpegBytes(kSmall, 0);
    const Case cases[] = {
        {"png with pHYs at 144 dpi", pngBytes(kSmall, 144), 144.0},
        {"png without pHYs", pngBytes(kSmall, 0), std::nullopt},
        {"jpeg with JFIF at 300 dpi", jpegBytes(kSmall, 300), 300.0},
        {"jpeg whose JFIF declares no unit", plainJpeg, std::nullopt},
        {"jpeg with only an EXIF resolution", withExif(plainJpeg, 1, 240), 240.0},
        {"jpeg with an EXIF resolution per centimetre", withExif(plainJpeg, 1, 118.11, 3), 300.0},
        {"tiff at 200 dpi", tiffBytes(kSmall, 200), 200.0},
        {"gif declares nothing", QByteArray("GIF89a"), std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<double> dpi = ImageDecoder::density(Source::bytes(c.bytes));
        EXPECT_EQ(dpi.has_value(), c.dpi.has_value()) << c.name;
        if (dpi && c.dpi)
            EXPECT_DOUBLE_EQ(*dpi, *c.dpi) << c.name;
    }
}

TEST(ImageDecoderTest, PointSizeFollowsDensityUnlessThePreviewWasReduced)
{
    const QString small = write(QStringLiteral("small-144dpi.png"), pngBytes(twoColourImage(QSize(600, 400)), 144));
    const std::optional<QImage> notReduced = ImageDecoder::decodeSingle(Source::file(small), 800);
    ASSERT_TRUE(notReduced);
    EXPECT_EQ(notReduced->size(), QSize(600, 400));
    EXPECT_EQ(notReduced->deviceIndependentSize(), QSizeF(300, 200));

    const QString large = write(QStringLiteral("large-144dpi.png"), pngBytes(twoColourImage(QSize(1000, 800)), 144));
    const std::optional<QImage> reduced = ImageDecoder::decodeSingle(Source::file(large), 800);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->size(), QSize(800, 640));
    EXPECT_EQ(reduced->deviceIndependentSize(), QSizeF(800, 640));

    const std::optional<QImage> full = ImageDecoder::decodeSingle(Source::file(large), std::nullopt);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), QSize(1000, 800));
    EXPECT_EQ(full->deviceIndependentSize(), QSizeF(500, 400));

    // Qt would call a file without pHYs 96 dpi; it declares nothing, so a pixel stays a point.
    const QString plain = write(QStringLiteral("no-density.png"), pngBytes(twoColourImage(QSize(600, 400)), 0));
    EXPECT_EQ(ImageDecoder::decodeSingle(Source::file(plain), std::nullopt)->deviceIndependentSize(), QSizeF(600, 400));
}

TEST(ImageDecoderTest, ExifOrientationIsAppliedAtEverySize)
{
    // Stored 400 × 200, red on the left; orientation 6 shows it turned a quarter clockwise: 200 × 400, red on top.
    const QString path
        = write(QStringLiteral("exif-rotated.jpg"), withExif(jpegBytes(twoColourImage(QSize(400, 200))), 6));
    auto redOnTop = [](const QImage &image) {
        const QColor top = image.pixelColor(image.width() / 2, image.height() / 8);
        const QColor bottom = image.pixelColor(image.width() / 2, image.height() * 7 / 8);
        return top.red() > 200 && top.blue() < 60 && bottom.blue() > 200 && bottom.red() < 60;
    };
    const std::optional<QImage> full = ImageDecoder::decodeSingle(Source::file(path), std::nullopt);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), QSize(200, 400));
    EXPECT_TRUE(redOnTop(*full));

    const std::optional<QImage> preview = ImageDecoder::decodeSingle(Source::file(path), 100);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), QSize(50, 100));
    EXPECT_TRUE(redOnTop(*preview));

    const std::optional<QImage> thumbnail = ImageDecoder::thumbnail(path, 40);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(20, 40));
    EXPECT_TRUE(redOnTop(*thumbnail));
}

TEST(ImageDecoderTest, AnAnimationIsNotASingleImageButLoadsWhole)
{
    const QString path = folder() + QStringLiteral("/animated.gif");
    ASSERT_TRUE(makeAnimatedGif(path, QSize(1000, 500)));
    EXPECT_FALSE(ImageDecoder::decodeSingle(Source::file(path), 800));
    const std::optional<QImage> whole = ImageDecoder::decodeWhole(Source::file(path));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), QSize(1000, 500));
    EXPECT_EQ(ImageDecoder::resized(*whole, 800).size(), QSize(800, 400));
    EXPECT_EQ(ImageDecoder::resized(*whole, 1200).size(), QSize(1000, 500)); // never enlarged
}

TEST(ImageDecoderTest, DecodesHeicFromFileAndMemory)
{
    if (!canEncodeHeic())
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    const QString path = folder() + QStringLiteral("/photo.heic");
    ASSERT_TRUE(writeHeic(path, twoColourImage(QSize(1200, 800))));
    const std::optional<QImage> preview = ImageDecoder::decodeSingle(Source::file(path), 800);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), QSize(800, 533));
    EXPECT_GT(preview->pixelColor(100, 266).red(), 200);
    EXPECT_GT(preview->pixelColor(700, 266).blue(), 200);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<QImage> full = ImageDecoder::decodeSingle(Source::bytes(file.readAll()), std::nullopt);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), QSize(1200, 800));
    EXPECT_EQ(full->devicePixelRatio(), 1.0);

    const ImageTechnicalMetadata metadata = ImageDecoder::technicalMetadata(path);
    EXPECT_EQ(metadata.colorSpace, QStringLiteral("RGB"));
    EXPECT_EQ(metadata.bitDepth, 8);
    EXPECT_EQ(metadata.hasAlpha, false);
}

TEST(ImageDecoderTest, TechnicalMetadataOfCommonFiles)
{
    QImage rgba(20, 10, QImage::Format_ARGB32);
    rgba.fill(QColor(10, 20, 30, 128));
    QImage gray(20, 10, QImage::Format_Grayscale8);
    gray.fill(100);
    QImage gray16(20, 10, QImage::Format_Grayscale16);
    gray16.fill(100);
    struct Case {
        const char *name;
        QString path;
        std::optional<QString> colorSpace;
        std::optional<int> bitDepth;
        std::optional<bool> hasAlpha;
    };
    const Case cases[] = {
        {"png with alpha", write(QStringLiteral("meta-rgba.png"), pngBytes(rgba)), QStringLiteral("RGB"), 8, true},
        {"gray png", write(QStringLiteral("meta-gray.png"), pngBytes(gray)), QStringLiteral("Gray"), 8, false},
        {"16-bit gray png", write(QStringLiteral("meta-gray16.png"), pngBytes(gray16)), QStringLiteral("Gray"), 16,
            false},
        {"jpeg", write(QStringLiteral("meta.jpg"), jpegBytes(kSmall)), QStringLiteral("RGB"), 8, false},
        {"gray jpeg", write(QStringLiteral("meta-gray.jpg"), jpegBytes(gray)), QStringLiteral("Gray"), 8, false},
        {"text file", write(QStringLiteral("notes.txt"), "hello, not an image"), std::nullopt, std::nullopt,
            std::nullopt},
        {"missing file", folder() + QStringLiteral("/missing.png"), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const ImageTechnicalMetadata metadata = ImageDecoder::technicalMetadata(c.path);
        EXPECT_EQ(metadata.colorSpace, c.colorSpace) << c.name;
        EXPECT_EQ(metadata.bitDepth, c.bitDepth) << c.name;
        EXPECT_EQ(metadata.hasAlpha, c.hasAlpha) << c.name;
    }
}

TEST(ImageDecoderTest, NonImagesDecodeToNothing)
{
    const QString text = write(QStringLiteral("not-an-image.png"), "plain text with a png name");
    EXPECT_FALSE(ImageDecoder::decodeSingle(Source::file(text), 800));
    EXPECT_FALSE(ImageDecoder::decodeWhole(Source::file(text)));
    EXPECT_FALSE(ImageDecoder::decodeWhole(Source::bytes(QByteArray())));
    EXPECT_FALSE(ImageDecoder::thumbnail(folder() + QStringLiteral("/missing.jpg"), 100));
}

// A few bytes that declare a huge image: previews of formats that cannot decode reduced are refused above the
// preview limit, and HEIF keeps to the allocation limit, checked before anything is decoded.
TEST(ImageDecoderTest, ImageBombsAreRefusedBeforeDecoding)
{
    const QString gif = write(QStringLiteral("screen-16000.gif"), gifBomb(QSize(16000, 16000)));
    ASSERT_LT(QFileInfo(gif).size(), 64);
    const qint64 peakBefore = peakResidentBytes();
    EXPECT_FALSE(ImageDecoder::decodeSingle(Source::file(gif), 800));
    EXPECT_FALSE(ImageDecoder::decodeWhole(Source::file(gif), 800));
    EXPECT_FALSE(ImageDecoder::thumbnail(gif, 256));
    // At full size too: the inspector's load of those 62 bytes would take a gigabyte.
    EXPECT_FALSE(ImageDecoder::decodeWhole(Source::file(gif)));
    EXPECT_FALSE(ImageDecoder::decodeSingle(Source::file(gif), std::nullopt));
    // A small screen still previews.
    const QString small = write(QStringLiteral("screen-600.gif"), gifBomb(QSize(600, 400)));
    EXPECT_TRUE(ImageDecoder::decodeSingle(Source::file(small), 800));

    // The declared size is checked before anything is decoded (this file's own stream is only 64 x 64).
    const QString heic = heicBomb(QStringLiteral("declares-16384.heic"));
    EXPECT_FALSE(ImageDecoder::decodeSingle(Source::file(heic), 800));
    EXPECT_FALSE(ImageDecoder::decodeWhole(Source::file(heic)));
    EXPECT_FALSE(ImageDecoder::thumbnail(heic, 256));
    QFile file(heic);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ImageDecoder::decodeSingle(Source::bytes(file.readAll()), std::nullopt));
    EXPECT_LT(peakResidentBytes() - peakBefore, qint64(200) << 20);
}

// The flattest real pictures are far from the bound: a blank 1-bit page and a large photograph-like JPEG open at
// full size.
TEST(ImageDecoderTest, LargeRealImagesStillOpenAtFullSize)
{
    QImage page(8000, 8000, QImage::Format_Mono);
    page.fill(1);
    QByteArray pageBytes;
    {
        QBuffer buffer(&pageBytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setQuality(0); // the strongest deflate
        ASSERT_TRUE(writer.write(page));
    }
    EXPECT_GT(64000000 / pageBytes.size(), 1000) << "as flat as real files come";
    const QString blank = write(QStringLiteral("blank-page.png"), pageBytes);
    const std::optional<QImage> whole = ImageDecoder::decodeWhole(Source::file(blank));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), QSize(8000, 8000));

    QImage photo(6000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb(x * 255 / photo.width(), y * 255 / photo.height(), (x ^ y) & 0xFF);
    }
    const QString jpeg = write(QStringLiteral("panorama.jpg"), jpegBytes(photo));
    const std::optional<QImage> panorama = ImageDecoder::decodeSingle(Source::file(jpeg), std::nullopt);
    ASSERT_TRUE(panorama);
    EXPECT_EQ(panorama->size(), QSize(6000, 3000));
}

// Opening a FIFO for reading blocks until a writer comes; a device reads forever. A decoder meets neither.
TEST(ImageDecoderTest, OnlyRegularFilesAreOpened)
{
    const QString fifo = folder() + QStringLiteral("/pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = folder() + QStringLiteral("/zero.png");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString image = write(QStringLiteral("real.png"), pngBytes(twoColourImage(QSize(40, 20))));
    const QString linked = folder() + QStringLiteral("/linked.png");
    ASSERT_TRUE(QFile::link(image, linked));
    for (const QString &path : {fifo, zero, image + QChar(0) + QStringLiteral(".png")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(ImageDecoder::decodeSingle(Source::file(path), 800));
        EXPECT_FALSE(ImageDecoder::decodeWhole(Source::file(path)));
        EXPECT_FALSE(ImageDecoder::thumbnail(path, 100));
        EXPECT_FALSE(ImageDecoder::density(Source::file(path)));
        EXPECT_TRUE(ImageDecoder::technicalMetadata(path).isEmpty());
    }
    EXPECT_TRUE(ImageDecoder::decodeSingle(Source::file(linked), 800)); // a link to a regular file is fine
}

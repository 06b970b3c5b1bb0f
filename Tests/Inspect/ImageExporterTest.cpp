#include "Inspect/ImageExporter.h"
#include "Media/ImageDecoder.h"
#include "Support/TestEnvironment.h"
#include "UI/PanelStyle.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

QImage solid(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Four differently coloured quadrants, so turns and compositions show where each part went.
QImage quadrants(int w, int h)
{
    QImage image = solid(w, h, Qt::black);
    QPainter painter(&image);
    painter.fillRect(0, 0, w / 2, h / 2, Qt::red);
    painter.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    painter.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    painter.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return image;
}

QImage noise(int w, int h, bool withAlpha = false)
{
    QImage image(w, h, QImage::Format_ARGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(random->bounded(256), random->bounded(256), (x * 7 + y) % 256,
                                       withAlpha ? (x < w / 2 ? 255 : 0) : 255));
    return image;
}

bool near(QRgb a, QColor b, int tolerance = 8)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

QImage decoded(const QByteArray &data)
{
    const auto image = ImageDecoder::decodeWhole(ImageDecoder::Source::bytes(data));
    return image ? *image : QImage();
}

} // namespace

TEST(ImageExporterTest, turnsClockwiseByQuarters)
{
    const QImage source = quadrants(40, 20);
    const auto zero = ImageExporter::rotate(source, 0);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->size(), source.size());
    EXPECT_EQ(zero->convertToFormat(QImage::Format_ARGB32), source.convertToFormat(QImage::Format_ARGB32));

    const auto one = ImageExporter::rotate(source, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), QSize(20, 40));
    // A clockwise turn puts the top-left (red) corner at the top right.
    EXPECT_TRUE(near(one->pixel(15, 5), Qt::red));
    EXPECT_TRUE(near(one->pixel(5, 5), Qt::blue));

    const auto minusOne = ImageExporter::rotate(source, -1);
    const auto three = ImageExporter::rotate(source, 3);
    ASSERT_TRUE(minusOne && three);
    EXPECT_EQ(*minusOne, *three);

    QImage turned = source;
    for (int i = 0; i < 4; ++i)
        turned = *ImageExporter::rotate(turned, 1);
    EXPECT_EQ(turned.convertToFormat(QImage::Format_ARGB32), source.convertToFormat(QImage::Format_ARGB32));
    EXPECT_FALSE(ImageExporter::rotate(QImage(), 1));
}

TEST(ImageExporterTest, sideBySideScalesToOneHeightWithinBounds)
{
    struct Row {
        const char *name;
        QSize a, b, expected;
    } rows[] = {
        {"wide and square", {1000, 500}, {500, 500}, {1502, 500}},
        {"too wide together", {5000, 1000}, {5000, 1000}, {8192, 819}},
        {"taller than 4096", {100, 5000}, {100, 100}, {4180, 4096}},
    };
    for (const Row &row : rows) {
        const auto picture =
            ImageExporter::sideBySide(solid(row.a.width(), row.a.height(), Qt::red),
                                      solid(row.b.width(), row.b.height(), Qt::blue));
        ASSERT_TRUE(picture) << row.name;
        EXPECT_EQ(picture->size(), row.expected) << row.name;
    }
    const auto small = *ImageExporter::sideBySide(solid(1000, 500, Qt::red), solid(500, 500, Qt::blue));
    EXPECT_TRUE(near(small.pixel(10, 250), Qt::red));
    EXPECT_TRUE(near(small.pixel(1000, 250), PanelStyle::imageCanvas()));
    EXPECT_TRUE(near(small.pixel(1490, 250), Qt::blue));
}

TEST(ImageExporterTest, sliderShowsSecondImageLeftOfTheDivider)
{
    const auto picture = ImageExporter::slider(solid(100, 100, Qt::red), solid(100, 100, Qt::blue), 0.3);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(100, 100));
    EXPECT_TRUE(near(picture->pixel(10, 50), Qt::blue));
    EXPECT_TRUE(near(picture->pixel(80, 50), Qt::red));
    // The divider covers x − 1 … x + 1 in the light text colour.
    EXPECT_GT(qGreen(picture->pixel(29, 50)), 150);

    const auto beyond = *ImageExporter::slider(solid(100, 100, Qt::red), solid(100, 100, Qt::blue), 1.5);
    EXPECT_TRUE(near(beyond.pixel(50, 50), Qt::blue));
    EXPECT_GT(qGreen(beyond.pixel(99, 50)), 150);

    const auto bounded = ImageExporter::slider(solid(8000, 2000, Qt::red), solid(1000, 1000, Qt::blue), 0.5);
    ASSERT_TRUE(bounded);
    EXPECT_EQ(bounded->size(), QSize(4096, 1024));
    // The smaller image is fitted (enlarged) into the canvas: its square fills the middle of the left half.
    EXPECT_TRUE(near(bounded->pixel(1600, 512), Qt::blue));
}

TEST(ImageExporterTest, everyFormatDecodesBack)
{
    const QImage source = quadrants(61, 37); // odd sizes on purpose
    const ImageExportFormat formats[] = {ImageExportFormat::png,  ImageExportFormat::jpeg, ImageExportFormat::webP,
                                         ImageExportFormat::heic, ImageExportFormat::tiff, ImageExportFormat::gif,
                                         ImageExportFormat::icns};
    for (const ImageExportFormat format : formats) {
        const QString name = ImageExporter::standardExtension(format);
        const auto data = ImageExporter::encodedData(source, format, 0.9);
        ASSERT_TRUE(data) << name.toStdString();
        const QImage back = decoded(*data);
        ASSERT_FALSE(back.isNull()) << name.toStdString();
        if (format == ImageExportFormat::icns)
            continue; // the icon is square; its entries are checked below
        EXPECT_EQ(back.size(), source.size()) << name.toStdString();
        EXPECT_TRUE(near(back.pixel(5, 5), Qt::red, 40)) << name.toStdString();
        EXPECT_TRUE(near(back.pixel(55, 30), Qt::yellow, 40)) << name.toStdString();
    }
}

TEST(ImageExporterTest, transparencySurvivesTheLosslessAndWebPWriters)
{
    const QImage source = noise(20, 10, true);
    for (const ImageExportFormat format : {ImageExportFormat::png, ImageExportFormat::gif, ImageExportFormat::webP,
                                           ImageExportFormat::tiff}) {
        const QImage back = decoded(*ImageExporter::encodedData(source, format, 1.0));
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(qAlpha(back.pixel(2, 2)), 255);
        EXPECT_EQ(qAlpha(back.pixel(17, 2)), 0) << ImageExporter::standardExtension(format).toStdString();
    }
}

// HEIC goes to the encoder as YCbCr 4:2:0 made by us: at the top quality, flat colours, greys and straight alpha
// come back within a few levels, also at an odd edge.
TEST(ImageExporterTest, heicKeepsColoursAndTransparency)
{
    const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::white, Qt::black,
                                   QColor(128, 128, 128), QColor(30, 200, 170)};
    QImage source(16 * int(colours.size()) + 1, 33, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    {
        QPainter painter(&source);
        for (int i = 0; i < colours.size(); ++i)
            painter.fillRect(16 * i, 0, 16, 24, colours[i]);
        painter.fillRect(source.width() - 1, 0, 1, 24, Qt::white);
    }
    const QImage back = decoded(*ImageExporter::heicData(source, 100, ImageExporter::EncoderSpeed::normal));
    ASSERT_EQ(back.size(), source.size());
    for (int i = 0; i < colours.size(); ++i) {
        EXPECT_TRUE(near(back.pixel(16 * i + 8, 12), colours[i], 4))
            << i << ": " << QColor(back.pixel(16 * i + 8, 12)).name().toStdString();
        EXPECT_EQ(qAlpha(back.pixel(16 * i + 8, 12)), 255) << i;
    }
    EXPECT_TRUE(near(back.pixel(source.width() - 1, 12), Qt::white, 40));
    EXPECT_LE(qAlpha(back.pixel(40, 30)), 4);
}

TEST(ImageExporterTest, tiffIsWrittenWithLZW)
{
    const QByteArray tiff = *ImageExporter::encodedData(quadrants(16, 16), ImageExportFormat::tiff, 1);
    ASSERT_TRUE(tiff.startsWith("II*") || tiff.startsWith("MM"));
    const bool little = tiff.startsWith("II");
    auto u16 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint16>(tiff.constData() + at) : qFromBigEndian<quint16>(tiff.constData() + at);
    };
    auto u32 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint32>(tiff.constData() + at) : qFromBigEndian<quint32>(tiff.constData() + at);
    };
    const quint32 ifd = u32(4);
    const int entries = u16(ifd);
    std::optional<int> compression;
    for (int i = 0; i < entries; ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        if (u16(entry) == 259)
            compression = u16(entry + 8);
    }
    EXPECT_EQ(compression, 5);
}

TEST(ImageExporterTest, webPStopsAtLibwebpsLimit)
{
    EXPECT_TRUE(ImageExporter::encodedData(solid(16383, 1, Qt::red), ImageExportFormat::webP, 0.8));
    EXPECT_FALSE(ImageExporter::encodedData(solid(16384, 1, Qt::red), ImageExportFormat::webP, 0.8));
}

TEST(ImageExporterTest, iconHoldsTenSquarePngEntriesWithTheirResolution)
{
    const QImage wide = solid(300, 100, Qt::red);
    const auto data = ImageExporter::iconData(wide);
    ASSERT_TRUE(data);
    ASSERT_TRUE(data->startsWith("icns"));
    EXPECT_EQ(qFromBigEndian<quint32>(data->constData() + 4), quint32(data->size()));

    struct Expected {
        const char *type;
        int pixels, dpi;
    } rows[] = {{"icp4", 16, 72},   {"ic11", 32, 144}, {"icp5", 32, 72},  {"ic12", 64, 144}, {"ic07", 128, 72},
                {"ic13", 256, 144}, {"ic08", 256, 72}, {"ic14", 512, 144}, {"ic09", 512, 72}, {"ic10", 1024, 144}};
    qsizetype at = 8;
    for (const Expected &row : rows) {
        ASSERT_LT(at + 8, data->size());
        EXPECT_EQ(data->mid(at, 4), QByteArray(row.type));
        const quint32 length = qFromBigEndian<quint32>(data->constData() + at + 4);
        const QByteArray png = data->mid(at + 8, length - 8);
        ASSERT_TRUE(png.startsWith("\x89PNG")) << row.type;
        QImage entry;
        ASSERT_TRUE(entry.loadFromData(png, "png")) << row.type;
        EXPECT_EQ(entry.size(), QSize(row.pixels, row.pixels)) << row.type;
        EXPECT_NEAR(entry.dotsPerMeterX() * 0.0254, row.dpi, 0.5) << row.type;
        if (row.pixels == 1024) {
            // A wide picture is centred with transparent bands above and below.
            EXPECT_EQ(qAlpha(entry.pixel(512, 100)), 0);
            EXPECT_TRUE(near(entry.pixel(512, 512), Qt::red));
            EXPECT_EQ(qAlpha(entry.pixel(512, 900)), 0);
        }
        at += length;
    }
    EXPECT_EQ(at, data->size());

    QBuffer buffer(const_cast<QByteArray *>(&*data));
    QImageReader reader(&buffer, "icns");
    EXPECT_EQ(reader.imageCount(), 10);
}

TEST(ImageExporterTest, lossySearchKeepsTheFirstFitOrTheSmallestTry)
{
    const QImage photo = noise(200, 150);
    const QByteArray best = *ImageExporter::encodedData(photo, ImageExportFormat::jpeg, 0.9);

    // Within 8 % above the target: the first encoding, at the maximum quality.
    const auto first = ImageExporter::lossyData(photo, ImageExportFormat::jpeg, 0.9, qint64(best.size() / 1.07));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, best);

    // A reachable target: something that fits and is below the maximum quality.
    const qint64 half = best.size() / 2;
    const auto fitting = ImageExporter::lossyData(photo, ImageExportFormat::jpeg, 0.9, half);
    ASSERT_TRUE(fitting);
    EXPECT_LE(fitting->size(), ImageExporter::tolerance(half));
    EXPECT_GT(fitting->size(), half / 2);

    // Nothing fits: the smallest encoding tried, still above the target.
    const auto smallest = ImageExporter::lossyData(photo, ImageExportFormat::jpeg, 0.9, 10);
    ASSERT_TRUE(smallest);
    EXPECT_GT(smallest->size(), 10);
    EXPECT_LT(smallest->size(), fitting->size());
}

TEST(ImageExporterTest, depthReductionStartsFromTheQuality)
{
    EXPECT_EQ(ImageExporter::startingDepth(0.5), 5);
    EXPECT_EQ(ImageExporter::startingDepth(0.7), 6);
    EXPECT_EQ(ImageExporter::startingDepth(1.0), 8);
    EXPECT_EQ(ImageExporter::startingDepth(0.1), 2);
    EXPECT_EQ(ImageExporter::startingDepth(0.0), 2);

    const QImage photo = noise(64, 48);
    auto lowBitsIn = [](const QImage &image) {
        int bits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                bits |= qRed(image.pixel(x, y)) | qGreen(image.pixel(x, y));
        return bits;
    };
    // A generous target: the first depth already fits. At quality 0.5 that is 5 bits per channel.
    const QImage five = decoded(*ImageExporter::quantizedData(photo, ImageExportFormat::png, 0.5, 1 << 30));
    EXPECT_EQ(lowBitsIn(five) & 0x07, 0);
    EXPECT_NE(lowBitsIn(five) & 0x08, 0);
    // Quality 0 goes straight to 2 bits; nothing fits a 10-byte target, so the smallest encoding comes back.
    const QImage two = decoded(*ImageExporter::quantizedData(photo, ImageExportFormat::png, 0.0, 10));
    EXPECT_EQ(lowBitsIn(two) & 0x3F, 0);
}

TEST(ImageExporterTest, writeIsAtomicAndReportsAMissingFolder)
{
    const QString folder = TestEnvironment::makeFolder(QStringLiteral("export"));
    const QString path = folder + QStringLiteral("/picture.png");
    EXPECT_TRUE(ImageExporter::write("bytes", path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("bytes"));
    EXPECT_FALSE(ImageExporter::write("bytes", folder + QStringLiteral("/missing/picture.png")));

    // A new file gets the usual permissions; one written over keeps its own.
    const auto mode = [&path] {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };
    EXPECT_EQ(mode(), 0644u);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_TRUE(ImageExporter::write("other bytes", path));
    EXPECT_EQ(mode(), 0600u);
}

namespace {

// A photo-like picture: smooth waves with a little grain, the same on every run.
QImage texture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int grain = random.bounded(24);
            image.setPixel(x, y, qRgb(int(100 + 80 * std::sin(x / 23.0)) + grain, int(120 + 90 * std::cos(y / 17.0)),
                                      int(128 + 60 * std::sin((x + y) / 31.0)) + grain / 2));
        }
    return image;
}

} // namespace

// Qualities are whole percentages: the one kept is the highest that fits, and one more would not.
TEST(ImageExporterTest, lossySearchKeepsTheHighestWholeQualityThatFits)
{
    const QImage photo = texture(240, 180);
    const qint64 best = ImageExporter::encodedData(photo, ImageExportFormat::jpeg, 0.9)->size();
    for (const double share : {0.8, 0.5, 0.3}) {
        const qint64 target = qint64(double(best) * share);
        CompressionControl control;
        const auto data = ImageExporter::lossyData(photo, ImageExportFormat::jpeg, 0.9, target, &control);
        ASSERT_TRUE(data) << share;
        const int kept = control.keptPercent;
        ASSERT_GE(kept, 3) << share;
        ASSERT_LT(kept, 90) << share;
        EXPECT_EQ(*data, *ImageExporter::encodedData(photo, ImageExportFormat::jpeg, kept / 100.0)) << share;
        EXPECT_LE(data->size(), ImageExporter::tolerance(target)) << share;
        EXPECT_GT(ImageExporter::encodedData(photo, ImageExportFormat::jpeg, (kept + 1) / 100.0)->size(),
                  ImageExporter::tolerance(target))
            << share;
    }
}

// HEIC finds its quality with trial encodes (of the whole picture when it is small, of a sample of its bands when it
// is tall enough); the kept result, encoded with the normal preset at full size, fits and leaves little quality
// unused.
TEST(ImageExporterTest, heicSearchFitsTheTargetAtFullSize)
{
    for (const QSize size : {QSize(256, 192), QSize(192, 1600)}) {
        const QImage photo = texture(size.width(), size.height());
        const qint64 best = ImageExporter::heicData(photo, 90, ImageExporter::EncoderSpeed::normal)->size();
        for (const double share : {0.6, 0.3}) {
            const qint64 target = qint64(double(best) * share);
            CompressionControl control;
            const auto data = ImageExporter::lossyData(photo, ImageExportFormat::heic, 0.9, target, &control);
            ASSERT_TRUE(data) << share;
            EXPECT_LE(data->size(), ImageExporter::tolerance(target)) << share;
            const int kept = control.keptPercent;
            EXPECT_EQ(*data, *ImageExporter::heicData(photo, kept, ImageExporter::EncoderSpeed::normal)) << share;
            EXPECT_GT(ImageExporter::heicData(photo, kept + 4, ImageExporter::EncoderSpeed::normal)->size(),
                      ImageExporter::tolerance(target))
                << size.height() << " " << share << " kept " << kept;
            const auto decoded = ImageDecoder::decodeWhole(ImageDecoder::Source::bytes(*data));
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->size(), photo.size());
        }
    }
    // The fast preset makes different bytes from the normal one.
    const QImage photo = texture(320, 240);
    EXPECT_NE(*ImageExporter::heicData(photo, 50, ImageExporter::EncoderSpeed::fast),
              *ImageExporter::heicData(photo, 50, ImageExporter::EncoderSpeed::normal));
}

// Progress only grows, within 0 to 1; a search cancelled while it runs stops before its next encode and answers
// nothing.
TEST(ImageExporterTest, sizeSearchesReportProgressAndStopWhenCancelled)
{
    const QImage photo = texture(320, 240);
    for (const ImageExportFormat format : {ImageExportFormat::jpeg, ImageExportFormat::heic, ImageExportFormat::png}) {
        const qint64 target = 2000;
        CompressionControl watched;
        QList<double> fractions;
        watched.progressed = [&fractions](double fraction) { fractions << fraction; };
        const auto data = format == ImageExportFormat::png
                              ? ImageExporter::quantizedData(photo, format, 0.9, target, &watched)
                              : ImageExporter::lossyData(photo, format, 0.9, target, &watched);
        ASSERT_TRUE(data) << int(format);
        ASSERT_FALSE(fractions.isEmpty()) << int(format);
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end())) << int(format);
        EXPECT_GE(fractions.first(), 0.0);
        EXPECT_LE(fractions.last(), 1.0);

        CompressionControl stopped;
        int reports = 0;
        stopped.progressed = [&stopped, &reports](double) {
            ++reports;
            stopped.cancelled = true;
        };
        EXPECT_FALSE(format == ImageExportFormat::png
                         ? ImageExporter::quantizedData(photo, format, 0.9, target, &stopped)
                         : ImageExporter::lossyData(photo, format, 0.9, target, &stopped))
            << int(format);
        EXPECT_LE(reports, 1) << int(format);
    }
}

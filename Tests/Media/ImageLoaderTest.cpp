#include "Media/ImageLoader.h"

#include "Core/Logger.h"
#include "Media/DesktopThumbnails.h"
#include "Media/MemoryImageCache.h"
#include "Media/VideoThumbnailSource.h"
#include "MediaFixtures.h"
#include "Platform/BoundedHelperPool.h"
#include "Platform/Dispatch.h"
#include "Support/EverydayPictures.h"
#include "Support/HostilePictures.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMap>

#include <sys/stat.h>

using namespace MediaFixtures;
using Case = DetectedPath::Kind;

namespace {

struct Delivery {
    bool called = false;
    bool beforeReturn = false;
    bool onMainThread = false;
    std::optional<QImage> image;
};

// Starts a load and waits for its one completion.
Delivery await(const std::function<void(ImageLoader::ImageCompletion)> &start, int timeoutMs = 10000)
{
    auto delivery = std::make_shared<Delivery>();
    bool returned = false;
    start([delivery, &returned](std::optional<QImage> image) {
        delivery->called = true;
        delivery->beforeReturn = !returned;
        delivery->onMainThread = Dispatch::isMainThread();
        delivery->image = std::move(image);
    });
    returned = true;
    TestEnvironment::waitFor([delivery] { return delivery->called; }, timeoutMs);
    return *delivery;
}

QUrl fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

QString logText()
{
    Logger::shared().flush();
    QFile file(Logger::shared().logFilePath());
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

struct BatchRun {
    QMap<int, std::optional<LoadedMedia>> reports;
    QList<int> order;
    int completions = 0;
    bool completedBeforeReturn = false;
    bool reportAfterCompletion = false;
};

BatchRun runBatch(ImageLoader &loader, const QList<DetectedPath> &paths, int timeoutMs = 15000)
{
    auto run = std::make_shared<BatchRun>();
    bool returned = false;
    loader.loadMedia(
        paths,
        [run](int index, std::optional<LoadedMedia> result) {
            EXPECT_TRUE(Dispatch::isMainThread());
            EXPECT_FALSE(run->reports.contains(index)) << "index reported twice: " << index;
            if (run->completions > 0)
                run->reportAfterCompletion = true;
            run->reports.insert(index, result);
            run->order.append(index);
        },
        [run, &returned] {
            ++run->completions;
            run->completedBeforeReturn = !returned;
        });
    returned = true;
    TestEnvironment::waitFor([run] { return run->completions > 0; }, timeoutMs);
    QCoreApplication::processEvents();
    return *run;
}

} // namespace

TEST(ImageLoaderTest, PhotoPreviewIsReducedCachedAndThenAnsweredAtOnce)
{
    const QString path = write(QStringLiteral("photo-4000x3000.jpg"), jpegBytes(twoColourImage(QSize(4000, 3000))));
    ImageLoader loader;
    const Delivery first = await([&](auto done) { loader.loadImage(fileUrl(path), done); });
    ASSERT_TRUE(first.called && first.image);
    EXPECT_FALSE(first.beforeReturn);
    EXPECT_TRUE(first.onMainThread);
    EXPECT_EQ(first.image->size(), QSize(800, 600));
    EXPECT_EQ(first.image->deviceIndependentSize(), QSizeF(800, 600));
    EXPECT_EQ(loader.imageCache().totalCost(), 1920000);
    EXPECT_EQ(loader.originalImageCache().count(), 0);

    const Delivery second = await([&](auto done) { loader.loadImage(fileUrl(path), done); });
    ASSERT_TRUE(second.image);
    EXPECT_TRUE(second.beforeReturn);
    EXPECT_EQ(second.image->size(), QSize(800, 600));
}

TEST(ImageLoaderTest, HighDensityPreviewsAreSizedInPointsButCostTheirPixels)
{
    struct Row {
        const char *name;
        QSize pixels;
        QSizeF points;
        QSize previewPixels;
    };
    const Row rows[] = {
        {"600x400 at 144 dpi stays whole, half size in points", QSize(600, 400), QSizeF(300, 200), QSize(600, 400)},
        {"1000x800 at 144 dpi is reduced, one point per pixel", QSize(1000, 800), QSizeF(800, 640), QSize(800, 640)},
    };
    for (const Row &row : rows) {
        ImageLoader loader;
        const QString path = write(QStringLiteral("dense-%1x%2.png").arg(row.pixels.width()).arg(row.pixels.height()),
            pngBytes(twoColourImage(row.pixels), 144));
        const Delivery delivery = await([&](auto done) { loader.loadImage(fileUrl(path), done); });
        ASSERT_TRUE(delivery.image) << row.name;
        EXPECT_EQ(delivery.image->size(), row.previewPixels) << row.name;
        EXPECT_EQ(delivery.image->deviceIndependentSize(), row.points) << row.name;
        EXPECT_EQ(loader.imageCache().totalCost(), qint64(row.previewPixels.width()) * row.previewPixels.height() * 4)
            << row.name;
    }
}

TEST(ImageLoaderTest, PreviewCacheLimitHoldsForHighDensityImages)
{
    // 30 previews of 800 × 800 pixels (400 × 400 points) hold 76.8 MB of pixels; counted by points they would seem
    // to hold 19.2 MB and all stay, far past the 50 MiB the cache may use.
    const QByteArray bytes = jpegBytes(twoColourImage(QSize(800, 800)), 144);
    ImageLoader loader;
    int delivered = 0;
    for (int i = 0; i < 30; ++i) {
        const QString path = write(QStringLiteral("retina-%1.jpg").arg(i), bytes);
        loader.loadImage(fileUrl(path), [&delivered](std::optional<QImage> image) {
            EXPECT_TRUE(image && image->deviceIndependentSize() == QSizeF(400, 400));
            ++delivered;
        });
    }
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delivered == 30; }, 20000));
    const qint64 perImage = 800 * 800 * 4;
    EXPECT_LE(loader.imageCache().totalCost(), ImageLoader::maxCacheSize);
    EXPECT_EQ(loader.imageCache().totalCost(), loader.imageCache().count() * perImage);
    EXPECT_EQ(loader.imageCache().count(), int(ImageLoader::maxCacheSize / perImage));
}

TEST(ImageLoaderTest, FullResolutionFillsOnlyTheOriginalCache)
{
    const QString path = write(QStringLiteral("full-1600x1200.jpg"), jpegBytes(twoColourImage(QSize(1600, 1200))));
    ImageLoader loader;
    const Delivery full = await([&](auto done) { loader.loadFullResolutionImage(fileUrl(path), done); });
    ASSERT_TRUE(full.image);
    EXPECT_FALSE(full.beforeReturn);
    EXPECT_EQ(full.image->size(), QSize(1600, 1200));
    EXPECT_EQ(loader.imageCache().count(), 0);
    EXPECT_EQ(loader.originalImageCache().totalCost(), 1600 * 1200 * 4);
    EXPECT_TRUE(await([&](auto done) { loader.loadFullResolutionImage(fileUrl(path), done); }).beforeReturn);

    loader.clearCache();
    EXPECT_EQ(loader.originalImageCache().count(), 0);
}

// A closed window's items leave both caches; another window's stay.
TEST(ImageLoaderTest, ReleasedItemsLeaveTheCachesAndOthersStay)
{
    const QString closed = write(QStringLiteral("closed-1600x1200.jpg"), jpegBytes(twoColourImage(QSize(1600, 1200))));
    const QString open = write(QStringLiteral("open-1600x1200.jpg"), jpegBytes(twoColourImage(QSize(1600, 1200))));
    ImageLoader loader;
    for (const QString &path : {closed, open}) {
        ASSERT_TRUE(await([&](auto done) { loader.loadImage(fileUrl(path), done); }).image);
        ASSERT_TRUE(await([&](auto done) { loader.loadFullResolutionImage(fileUrl(path), done); }).image);
    }
    ASSERT_EQ(loader.imageCache().count(), 2);
    ASSERT_EQ(loader.originalImageCache().count(), 2);

    loader.release({fileUrl(closed)});
    EXPECT_EQ(loader.imageCache().count(), 1);
    EXPECT_EQ(loader.originalImageCache().count(), 1);
    EXPECT_TRUE(await([&](auto done) { loader.loadFullResolutionImage(fileUrl(open), done); }).beforeReturn);
    EXPECT_FALSE(await([&](auto done) { loader.loadFullResolutionImage(fileUrl(closed), done); }).beforeReturn);
}

TEST(ImageLoaderTest, AnimatedGifLoadsWholeAndIsReducedOnlyWhenLarger)
{
    const QString large = folder() + QStringLiteral("/wide-animation.gif");
    const QString small = folder() + QStringLiteral("/small-animation.gif");
    ASSERT_TRUE(makeAnimatedGif(large, QSize(1000, 500)));
    ASSERT_TRUE(makeAnimatedGif(small, QSize(320, 240)));
    ImageLoader loader;
    EXPECT_EQ(await([&](auto done) { loader.loadImage(fileUrl(large), done); }).image->size(), QSize(800, 400));
    EXPECT_EQ(await([&](auto done) { loader.loadImage(fileUrl(small), done); }).image->size(), QSize(320, 240));
}

TEST(ImageLoaderTest, HeicPreviewAndFullResolution)
{
    if (!canEncodeHeic())
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    const QString path = folder() + QStringLiteral("/loader.heic");
    ASSERT_TRUE(writeHeic(path, twoColourImage(QSize(1600, 1200))));
    ImageLoader loader;
    EXPECT_EQ(await([&](auto done) { loader.loadImage(fileUrl(path), done); }).image->size(), QSize(800, 600));
    EXPECT_EQ(await([&](auto done) { loader.loadFullResolutionImage(fileUrl(path), done); }).image->size(),
        QSize(1600, 1200));
}

TEST(ImageLoaderTest, UnreadableFileFallsBackToTheDesktopThumbnailThenToNothing)
{
    // A camera file no reader here decodes, but that a desktop thumbnailer already drew.
    const QString raw = write(QStringLiteral("IMG_0001.cr3"), QByteArray(4096, 'x'));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(raw).constData(), &info), 0);
    const QString uri = QUrl::fromLocalFile(raw).toString(QUrl::FullyEncoded);
    auto writeThumbnail = [&](const QString &mtime) {
        QImage thumbnail = twoColourImage(QSize(1024, 768));
        thumbnail.setText(QStringLiteral("Thumb::URI"), uri);
        thumbnail.setText(QStringLiteral("Thumb::MTime"), mtime);
        const QString path = DesktopThumbnails::thumbnailPath(uri, QStringLiteral("xx-large"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(QImageWriter(path, "png").write(thumbnail));
    };
    writeThumbnail(QString::number(qint64(info.st_mtime)));
    ImageLoader loader;
    const Delivery preview = await([&](auto done) { loader.loadImage(fileUrl(raw), done); });
    ASSERT_TRUE(preview.image);
    EXPECT_EQ(preview.image->size(), QSize(800, 600));
    const Delivery full = await([&](auto done) { loader.loadFullResolutionImage(fileUrl(raw), done); });
    ASSERT_TRUE(full.image);
    EXPECT_EQ(full.image->size(), QSize(1024, 768));

    // A thumbnail made for an older version of the file is not this file's picture.
    loader.clearCache();
    writeThumbnail(QStringLiteral("12345"));
    const Delivery stale = await([&](auto done) { loader.loadImage(fileUrl(raw), done); });
    EXPECT_TRUE(stale.called);
    EXPECT_FALSE(stale.image);
    EXPECT_TRUE(stale.onMainThread);
    EXPECT_EQ(loader.imageCache().count(), 0);
    EXPECT_TRUE(logText().contains(QStringLiteral("ImageLoader: Thumbnail fallback failed for <redacted 12 chars>")));
}

TEST(ImageLoaderTest, AFailureIsNotCachedSoTheNextRequestTriesAgain)
{
    const QString path = write(QStringLiteral("later.png"), "not yet an image");
    ImageLoader loader;
    EXPECT_FALSE(await([&](auto done) { loader.loadImage(fileUrl(path), done); }).image);
    write(QStringLiteral("later.png"), pngBytes(twoColourImage(QSize(40, 20))));
    const Delivery second = await([&](auto done) { loader.loadImage(fileUrl(path), done); });
    ASSERT_TRUE(second.image);
    EXPECT_EQ(second.image->size(), QSize(40, 20));
}

TEST(ImageLoaderTest, WorkOutlivingTheLoaderEndsWithNothing)
{
    const QString path = write(QStringLiteral("orphan.jpg"), jpegBytes(twoColourImage(QSize(2000, 1500))));
    auto loader = std::make_unique<ImageLoader>();
    bool called = false;
    std::optional<QImage> image;
    loader->loadImage(fileUrl(path), [&](std::optional<QImage> result) {
        called = true;
        image = result;
    });
    loader.reset();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return called; }));
    EXPECT_FALSE(image);
}

TEST(ImageLoaderTest, MetadataAndFileSizeArriveOnTheMainThread)
{
    const QString text = write(QStringLiteral("readme.txt"), "twelve bytes");
    ImageLoader loader;
    std::optional<ImageTechnicalMetadata> metadata;
    loader.loadTechnicalMetadata(fileUrl(text), [&](ImageTechnicalMetadata value) {
        EXPECT_TRUE(Dispatch::isMainThread());
        metadata = value;
    });
    std::optional<std::optional<qint64>> size;
    loader.loadFileSize(fileUrl(text), [&](std::optional<qint64> value) { size = value; });
    std::optional<std::optional<qint64>> missing;
    loader.loadFileSize(fileUrl(folder() + QStringLiteral("/gone.bin")), [&](auto value) { missing = value; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return metadata && size && missing; }));
    EXPECT_TRUE(metadata->isEmpty());
    EXPECT_EQ(*size, 12);
    EXPECT_FALSE(*missing);
}

namespace {

class FakeThumbnailSource : public VideoThumbnailSource {
public:
    int requests = 0;
    void makeThumbnail(const QUrl &, std::function<void(std::optional<QImage>)> completion) override
    {
        ++requests;
        Dispatch::main([completion] { completion(QImage(64, 36, QImage::Format_RGB32)); });
    }
};

} // namespace

TEST(ImageLoaderTest, VideoThumbnailsAreCachedAtAFixedCostAndAlwaysArriveLater)
{
    const QUrl url = fileUrl(folder() + QStringLiteral("/clip.mp4"));
    ImageLoader loader;
    ImageLoader::setVideoThumbnailSource(nullptr);
    const Delivery none = await([&](auto done) { loader.loadVideoThumbnail(url, done); });
    EXPECT_TRUE(none.called && !none.image && !none.beforeReturn);

    auto source = std::make_shared<FakeThumbnailSource>();
    ImageLoader::setVideoThumbnailSource(source);
    const Delivery first = await([&](auto done) { loader.loadVideoThumbnail(url, done); });
    ASSERT_TRUE(first.image);
    EXPECT_EQ(loader.videoThumbnailCache().totalCost(), ImageLoader::videoThumbnailCost);
    const Delivery second = await([&](auto done) { loader.loadVideoThumbnail(url, done); });
    ASSERT_TRUE(second.image);
    EXPECT_FALSE(second.beforeReturn);
    EXPECT_TRUE(second.onMainThread);
    EXPECT_EQ(source->requests, 1);
    ImageLoader::setVideoThumbnailSource(nullptr);
}

// --- batches ------------------------------------------------------------------------------------------------------

TEST(ImageLoaderTest, AnEmptyBatchCompletesAtOnce)
{
    ImageLoader loader;
    const BatchRun run = runBatch(loader, {});
    EXPECT_EQ(run.completions, 1);
    EXPECT_TRUE(run.completedBeforeReturn);
    EXPECT_TRUE(run.reports.isEmpty());
}

TEST(ImageLoaderTest, ABatchOfOnlyUnresolvedNamesCompletesLaterWithoutReports)
{
    ImageLoader loader;
    const BatchRun run = runBatch(loader, {DetectedPath::unresolvedFilename(QStringLiteral("a.png")), DetectedPath()});
    EXPECT_EQ(run.completions, 1);
    EXPECT_FALSE(run.completedBeforeReturn);
    EXPECT_TRUE(run.reports.isEmpty());
}

TEST(ImageLoaderTest, DocumentsAndFoldersAreOpenableAndSkippedEntriesKeepTheirPositions)
{
    const QString markdown = write(QStringLiteral("notes.md"), "# Title\n");
    const QString docs = TestEnvironment::makeFolder(QStringLiteral("docs"));
    ImageLoader loader;
    const BatchRun run = runBatch(loader,
        {DetectedPath(Case::localMarkdown, fileUrl(markdown)),
            DetectedPath::unresolvedFilename(QStringLiteral("report.pdf")),
            DetectedPath(Case::localFolder, fileUrl(docs)),
            DetectedPath(Case::remoteMarkdown, QUrl(QStringLiteral("https://example.invalid/readme.md"))),
            DetectedPath(Case::localPDF, fileUrl(folder() + QStringLiteral("/missing.pdf")))});
    EXPECT_EQ(run.completions, 1);
    EXPECT_FALSE(run.reportAfterCompletion);
    EXPECT_EQ(run.reports.keys(), (QList<int> {0, 2, 3, 4}));

    // A copy: a const QMap's operator[] gives a temporary, which a reference would outlive.
    const std::optional<LoadedMedia> note = run.reports.value(0);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->kind(), LoadedMedia::Kind::openable);
    EXPECT_EQ(note->info().fileSize, 8);
    EXPECT_EQ(run.reports[2]->info().kind(), MediaInfo::Kind::folder);
    EXPECT_EQ(run.reports[2]->kind(), LoadedMedia::Kind::openable);
    EXPECT_FALSE(run.reports[3]->info().fileSize);
    // A missing document is still offered to its viewer, without a size.
    EXPECT_EQ(run.reports[4]->kind(), LoadedMedia::Kind::openable);
    EXPECT_FALSE(run.reports[4]->info().fileSize);
}

TEST(ImageLoaderTest, BatchImagesReportTheirSizeAndFailuresReportNothing)
{
    const QString photo = write(QStringLiteral("batch-1000x800.jpg"), jpegBytes(twoColourImage(QSize(1000, 800))));
    const QString known = write(QStringLiteral("batch-known.jpg"), jpegBytes(twoColourImage(QSize(1200, 900))));
    ImageLoader loader;
    // With the full-resolution image in memory, the batch reports that size although it delivers the preview.
    ASSERT_TRUE(await([&](auto done) { loader.loadFullResolutionImage(fileUrl(known), done); }).image);
    const BatchRun run = runBatch(loader,
        {DetectedPath(Case::localImage, fileUrl(photo)), DetectedPath(Case::localImage, fileUrl(known)),
            DetectedPath(Case::localImage, fileUrl(folder() + "/missing.jpg"))});
    ASSERT_EQ(run.reports.size(), 3);
    const LoadedMedia first = *run.reports.value(0); // a copy: a const QMap gives a temporary
    EXPECT_EQ(first.kind(), LoadedMedia::Kind::image);
    EXPECT_EQ(first.image().size(), QSize(800, 640));
    EXPECT_EQ(first.info().dimensions, QSizeF(800, 640));
    EXPECT_EQ(first.info().fileSize, QFileInfo(photo).size());
    EXPECT_EQ(run.reports[1]->image().size(), QSize(800, 600));
    EXPECT_EQ(run.reports[1]->info().dimensions, QSizeF(1200, 900));
    EXPECT_FALSE(run.reports[2]);
}

// Two FIFOs named like pictures used to hold both decode slots in a blocking open for good, so that no later image
// of that loader ever loaded. Neither they nor a link to a device are items; the picture after them still loads.
TEST(ImageLoaderTest, FifosAndDevicesNeitherLoadNorStallTheLoader)
{
    const QString first = folder() + QStringLiteral("/stall-1.png");
    const QString second = folder() + QStringLiteral("/stall-2.jpg");
    for (const QString &fifo : {first, second})
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = folder() + QStringLiteral("/zero.gif");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString photo = write(QStringLiteral("after-the-fifos.jpg"), jpegBytes(twoColourImage(QSize(300, 200))));
    ImageLoader loader;
    for (const QString &path : {first, second, zero})
        EXPECT_FALSE(await([&](auto done) { loader.loadImage(fileUrl(path), done); }, 5000).image);
    const Delivery after = await([&](auto done) { loader.loadImage(fileUrl(photo), done); }, 5000);
    ASSERT_TRUE(after.called);
    EXPECT_TRUE(after.image);

    const BatchRun run = runBatch(loader,
        {DetectedPath(Case::localImage, fileUrl(first)), DetectedPath(Case::localVideo, fileUrl(second)),
            DetectedPath(Case::localImage, fileUrl(photo))});
    ASSERT_EQ(run.reports.size(), 3);
    EXPECT_FALSE(run.reports[0]);
    EXPECT_FALSE(run.reports[1]);
    EXPECT_TRUE(run.reports[2]);
}

// A preview of a GIF declaring a 16000 x 16000 screen cost a gigabyte; a batch of them stays small now.
TEST(ImageLoaderTest, ABatchOfImageBombsStaysSmall)
{
    QList<DetectedPath> batch;
    for (int i = 0; i < 4; ++i)
        batch.append(DetectedPath(
            Case::localImage, fileUrl(write(QStringLiteral("bomb-%1.gif").arg(i), gifBomb(QSize(16000, 16000))))));
    for (int i = 0; i < 4; ++i)
        batch.append(DetectedPath(Case::localImage, fileUrl(heicBomb(QStringLiteral("bomb-%1.heic").arg(i)))));
    const qint64 peakBefore = peakResidentBytes();
    ImageLoader loader;
    const BatchRun run = runBatch(loader, batch);
    ASSERT_EQ(run.reports.size(), batch.size());
    for (const std::optional<LoadedMedia> &report : run.reports)
        EXPECT_FALSE(report);
    EXPECT_LT(peakResidentBytes() - peakBefore, qint64(200) << 20);
}

TEST(ImageLoaderTest, VideosAreProbedForUprightSizeAndDuration)
{
    const QString plain = plainClip();
    const QString rotated = portraitClip();
    const QString raw = folder() + QStringLiteral("/stream.h264");
    const QString audio = folder() + QStringLiteral("/voice.m4a");
    ASSERT_FALSE(plain.isEmpty() || rotated.isEmpty());
    // A raw elementary stream has no container to state a length.
    ASSERT_TRUE(ffmpeg({QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                           QStringLiteral("h264")},
        raw));
    ASSERT_TRUE(
        ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-c:a"), QStringLiteral("aac")},
            audio));
    ImageLoader loader;
    const BatchRun run = runBatch(loader,
        {DetectedPath(Case::localVideo, fileUrl(plain)), DetectedPath(Case::localVideo, fileUrl(rotated)),
            DetectedPath(Case::localVideo, fileUrl(raw)), DetectedPath(Case::localVideo, fileUrl(audio)),
            DetectedPath(Case::localVideo, fileUrl(folder() + "/missing.mp4"))});
    ASSERT_EQ(run.reports.size(), 5);
    const LoadedMedia first = *run.reports.value(0); // a copy: a const QMap gives a temporary
    EXPECT_EQ(first.kind(), LoadedMedia::Kind::video);
    EXPECT_EQ(first.videoURL(), fileUrl(plain));
    EXPECT_EQ(first.naturalSize(), QSizeF(192, 108));
    ASSERT_TRUE(first.info().duration);
    EXPECT_NEAR(*first.info().duration, 1.0, 0.05);
    EXPECT_EQ(run.reports[1]->naturalSize(), QSizeF(108, 192));
    EXPECT_EQ(run.reports[1]->info().dimensions, QSizeF(108, 192));
    ASSERT_TRUE(run.reports[2]);
    EXPECT_EQ(run.reports[2]->naturalSize(), QSizeF(192, 108));
    EXPECT_FALSE(run.reports[2]->info().duration);
    EXPECT_FALSE(run.reports[3]) << "audio only";
    EXPECT_FALSE(run.reports[4]) << "missing file";
}

// Drawings wait for the picture helpers, never in the loader's decode slots: behind a queue of hostile drawings (each
// past its bound) a photo's preview and the drawing on screen still come first; each hostile one ends refused, and
// the loader says why.
TEST(ImageLoaderTest, DrawingsWaitingForHelpersHoldUpNeitherPhotosNorThePictureOnScreen)
{
    ImageLoader loader;
    const QByteArray hostile = HostilePictures::manyAttributes(200000);
    QList<QUrl> hostileUrls;
    int hostileLeft = 6;
    int refused = 0;
    for (int i = 0; i < hostileLeft; ++i) {
        hostileUrls.append(fileUrl(write(QStringLiteral("queue-%1.svg").arg(i), hostile + "<!--" + QByteArray::number(i) + "-->")));
        loader.loadImage(hostileUrls.last(), [&](std::optional<QImage> image) {
            --hostileLeft;
            refused += !image;
        });
    }
    std::optional<int> leftAtPhoto;
    std::optional<int> leftAtDrawing;
    loader.loadImage(fileUrl(write(QStringLiteral("queue-photo.jpg"), jpegBytes(twoColourImage(QSize(1200, 800))))),
        [&](std::optional<QImage> image) {
            EXPECT_TRUE(image);
            leftAtPhoto = hostileLeft;
        });
    const QByteArray honest = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\">"
                              "<rect width=\"300\" height=\"200\" fill=\"#2a6fdb\"/></svg>";
    loader.loadFullResolutionImage(fileUrl(write(QStringLiteral("queue-honest.svg"), honest)),
        [&](std::optional<QImage> image) {
            EXPECT_TRUE(image && image->size() == QSize(300, 200));
            leftAtDrawing = hostileLeft;
        });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return hostileLeft == 0 && leftAtPhoto && leftAtDrawing; }, 180000));
    EXPECT_GE(*leftAtPhoto, 5) << "the photo waited for the drawings";
    EXPECT_GE(*leftAtDrawing, 4) << "the drawing on screen waited behind the queue";
    EXPECT_EQ(refused, 6);
    EXPECT_EQ(loader.drawingRefusal(hostileUrls.first()), PictureHelper::Refusal::tooComplex);
}

// A picture a window shows is asked for as preview and whole together: a drawing is read once by the helper for
// both (one job), the preview comes first, and a preview of the same item asked for meanwhile joins it. A photo
// keeps its reduced decode and never goes to a helper.
TEST(ImageLoaderTest, AShownDrawingIsReadOnceForItsPreviewAndItsWhole)
{
    struct Case {
        QString file;
        QByteArray bytes;
        int jobs;
        QSize preview;
        QSize whole;
    };
    const QList<Case> cases {
        {QStringLiteral("shown-map.svg"), EverydayPictures::honestMap(300), 1, QSize(800, 560), QSize(2000, 1400)},
        {QStringLiteral("shown-photo.jpg"), jpegBytes(twoColourImage(QSize(1600, 1000))), 0, QSize(800, 500),
         QSize(1600, 1000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ImageLoader loader;
        const QUrl url = fileUrl(write(c.file, c.bytes));
        const int jobs = PictureHelper::pool().jobs();
        QStringList order;
        std::optional<QImage> preview;
        std::optional<QImage> joined;
        std::optional<QImage> whole;
        loader.loadPreviewAndFullResolution(url,
            [&](std::optional<QImage> image) {
                order.append(QStringLiteral("preview"));
                preview = image.value_or(QImage());
            },
            [&](std::optional<QImage> image) {
                order.append(QStringLiteral("whole"));
                whole = image.value_or(QImage());
            });
        loader.loadImage(url, [&](std::optional<QImage> image) { joined = image.value_or(QImage()); });
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return preview && joined && whole; }, 60000));
        EXPECT_EQ(order, QStringList({QStringLiteral("preview"), QStringLiteral("whole")}));
        EXPECT_EQ(preview->size(), c.preview);
        EXPECT_EQ(joined->size(), c.preview);
        EXPECT_EQ(whole->size(), c.whole);
        EXPECT_EQ(PictureHelper::pool().jobs() - jobs, c.jobs) << "readings of the file by the helper";
        // Both are cached: asked again, they come at once.
        EXPECT_TRUE(await([&](auto done) { loader.loadImage(url, done); }).beforeReturn);
        EXPECT_TRUE(await([&](auto done) { loader.loadFullResolutionImage(url, done); }).beforeReturn);
    }
}

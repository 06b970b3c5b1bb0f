#include "Media/MediaThumbnailCache.h"

#include "Media/MemoryImageCache.h"
#include "MediaFixtures.h"
#include "Platform/Dispatch.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

using namespace MediaFixtures;

namespace {

struct Delivery {
    bool called = false;
    bool beforeReturn = false;
    bool onMainThread = false;
    std::optional<QImage> image;
};

Delivery load(const QUrl &url, int maxPixelSize)
{
    auto delivery = std::make_shared<Delivery>();
    bool returned = false;
    MediaThumbnailCache::shared().load(url, maxPixelSize, [delivery, &returned](std::optional<QImage> image) {
        delivery->called = true;
        delivery->beforeReturn = !returned;
        delivery->onMainThread = Dispatch::isMainThread();
        delivery->image = image;
    });
    returned = true;
    TestEnvironment::waitFor([delivery] { return delivery->called; }, 15000);
    return *delivery;
}

void setModified(const QString &path, time_t seconds, long nanoseconds)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

TEST(MediaThumbnailCacheTest, KeyJoinsPathModificationTimeSizeAndPixelSize)
{
    const QString path = write(QStringLiteral("keyed.bin"), QByteArray(1234, 'k'));
    setModified(path, 1700000000, 250000000);
    EXPECT_EQ(
        MediaThumbnailCache::key(QUrl::fromLocalFile(path), 112), path + QStringLiteral("|1700000000.25|1234|112"));
    setModified(path, 1700000000, 0);
    EXPECT_EQ(
        MediaThumbnailCache::key(QUrl::fromLocalFile(path), 1600), path + QStringLiteral("|1700000000.0|1234|1600"));
    const QString missing = folder() + QStringLiteral("/missing.png");
    EXPECT_EQ(MediaThumbnailCache::key(QUrl::fromLocalFile(missing), 112), missing + QStringLiteral("|0.0|0|112"));
    EXPECT_FALSE(MediaThumbnailCache::key(QUrl(QStringLiteral("https://example.com/a.png")), 112));
}

TEST(MediaThumbnailCacheTest, ImagesAreCachedPerVersionAndSize)
{
    // Stored 400 × 200 with an EXIF quarter turn: thumbnails come out upright, 56 × 112.
    const QString path
        = write(QStringLiteral("thumb-source.jpg"), withExif(jpegBytes(twoColourImage(QSize(400, 200))), 6));
    const QUrl url = QUrl::fromLocalFile(path);
    MemoryImageCache &memory = MediaThumbnailCache::shared().memoryCache();
    memory.clear();

    const Delivery first = load(url, 112);
    ASSERT_TRUE(first.image);
    EXPECT_FALSE(first.beforeReturn);
    EXPECT_TRUE(first.onMainThread);
    EXPECT_EQ(first.image->size(), QSize(56, 112));
    EXPECT_GT(first.image->pixelColor(28, 10).red(), 200);
    EXPECT_TRUE(MediaThumbnailCache::shared().cachedImage(url, 112));
    EXPECT_TRUE(load(url, 112).beforeReturn);

    EXPECT_EQ(load(url, 1600).image->size(), QSize(200, 400)); // never enlarged
    EXPECT_EQ(memory.count(), 2);

    // A touched file is a new version: its next load makes a new thumbnail, the old entry stays until evicted.
    setModified(path, 1700000100, 0);
    const Delivery touched = load(url, 112);
    EXPECT_FALSE(touched.beforeReturn);
    EXPECT_EQ(memory.count(), 3);
}

TEST(MediaThumbnailCacheTest, WhatCannotBeReadYieldsNothing)
{
    const Delivery remote = load(QUrl(QStringLiteral("https://example.com/a.png")), 112);
    EXPECT_TRUE(remote.called && remote.beforeReturn && !remote.image);

    const int before = MediaThumbnailCache::shared().memoryCache().count();
    const Delivery missing = load(QUrl::fromLocalFile(folder() + QStringLiteral("/gone.png")), 112);
    EXPECT_TRUE(missing.called && !missing.beforeReturn && missing.onMainThread && !missing.image);
    const Delivery notAVideo = load(QUrl::fromLocalFile(write(QStringLiteral("broken.mp4"), "no frames here")), 112);
    EXPECT_TRUE(notAVideo.called && !notAVideo.image);
    EXPECT_EQ(MediaThumbnailCache::shared().memoryCache().count(), before);
}

TEST(MediaThumbnailCacheTest, VideoPostersAreUprightAndNeverEnlarged)
{
    const QString plain = plainClip();
    const QString portrait = portraitClip();
    const QString tiny = folder() + QStringLiteral("/poster-tiny.webm");
    ASSERT_FALSE(plain.isEmpty() || portrait.isEmpty());
    ASSERT_TRUE(makeVideo(tiny, QSize(64, 36), 0.5, {QStringLiteral("-c:v"), QStringLiteral("libvpx")}));
    EXPECT_EQ(load(QUrl::fromLocalFile(plain), 112).image->size(), QSize(112, 63));
    EXPECT_EQ(load(QUrl::fromLocalFile(portrait), 112).image->size(), QSize(63, 112));
    EXPECT_EQ(load(QUrl::fromLocalFile(tiny), 112).image->size(), QSize(64, 36));
}

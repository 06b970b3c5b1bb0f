#include "Media/MemoryImageCache.h"
#include "Media/DecodeLimiter.h"

#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QThread>

#include <atomic>

TEST(MemoryImageCacheTest, EvictsLeastRecentlyUsedPastTheCostOrCountLimit)
{
    const QImage image(10, 10, QImage::Format_ARGB32); // 400 bytes
    MemoryImageCache cache(1000);
    cache.insert(QStringLiteral("a"), image, 400);
    cache.insert(QStringLiteral("b"), image, 400);
    ASSERT_TRUE(cache.object(QStringLiteral("a"))); // a is now the most recent
    cache.insert(QStringLiteral("c"), image, 400);
    EXPECT_TRUE(cache.contains(QStringLiteral("a")));
    EXPECT_FALSE(cache.contains(QStringLiteral("b")));
    EXPECT_EQ(cache.totalCost(), 800);

    cache.insert(QStringLiteral("huge"), image, 5000); // larger than the whole cache: not kept
    EXPECT_FALSE(cache.contains(QStringLiteral("huge")));

    MemoryImageCache counted(1 << 30, 2);
    counted.insert(QStringLiteral("1"), image, 1);
    counted.insert(QStringLiteral("2"), image, 1);
    counted.insert(QStringLiteral("3"), image, 1);
    EXPECT_EQ(counted.count(), 2);
    EXPECT_FALSE(counted.contains(QStringLiteral("1")));
}

TEST(MemoryImageCacheTest, PixelCostIgnoresTheDevicePixelRatio)
{
    QImage image(600, 400, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2.0); // 300 × 200 points
    EXPECT_EQ(MemoryImageCache::pixelCost(image), 960000);
}

TEST(DecodeLimiterTest, RunsAtMostTheLimitAtOnceAndEveryJobOnce)
{
    auto limiter = DecodeLimiter::create(2);
    std::atomic<int> running {0};
    std::atomic<int> peak {0};
    std::atomic<int> done {0};
    std::atomic<int> continued {0};
    for (int i = 0; i < 10; ++i) {
        limiter->submit(
            [&] {
                const int now = ++running;
                int seen = peak;
                while (now > seen && !peak.compare_exchange_weak(seen, now)) { }
                QThread::msleep(15);
                --running;
                ++done;
            },
            [&] { ++continued; });
    }
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return continued == 10; }, 5000));
    EXPECT_EQ(done, 10);
    EXPECT_EQ(peak, 2);
}

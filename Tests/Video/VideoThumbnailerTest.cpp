#include "Video/VideoThumbnailer.h"

#include "Media/MediaFixtures.h"
#include "Media/RemoteMediaDiskCache.h"
#include "Support/TestEnvironment.h"
#include "Video/StillHelper.h"
#include "VideoTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <atomic>

using Step = VideoThumbnailer::Step;
using VideoTestSupport::FakeTools;

namespace {

std::optional<QImage> thumbnail(const QUrl &url)
{
    VideoThumbnailer thumbnailer;
    std::optional<std::optional<QImage>> result;
    thumbnailer.makeThumbnail(url, [&result](std::optional<QImage> image) { result = image; });
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return result.has_value(); }, 20000));
    return result ? *result : std::nullopt;
}

// A still helper that leaves a mark when it starts, then runs the real one; the real one again afterwards.
struct MarkingHelper {
    MarkingHelper()
    {
        const QString real = StillHelper::executable();
        tools.add(QStringLiteral("tobrel-still"), "touch '" + marker.toUtf8() + "'\nexec '" + real.toUtf8() + "'\n");
        StillHelper::setExecutable(tools.folder() + QStringLiteral("/tobrel-still"));
    }
    ~MarkingHelper() { StillHelper::setExecutable({}); }
    bool ran() const { return QFileInfo::exists(marker); }

    FakeTools tools;
    QString marker = tools.folder() + QStringLiteral("/ran");
};

} // namespace

TEST(VideoThumbnailerTest, OrdersTheSourcesByKind)
{
    struct Row {
        const char *name;
        QUrl url;
        QList<Step> steps;
    };
    const Row rows[] = {
        {"remote", QUrl(QStringLiteral("https://example.com/a.webm")),
            {Step::nativeOnSource, Step::ffmpegOnCachedCopy, Step::nativeOnCachedCopy}},
        {"webm", QUrl::fromLocalFile(QStringLiteral("/v/a.webm")), {Step::ffmpegOnSource, Step::nativeOnSource}},
        {"upper-case MKV", QUrl::fromLocalFile(QStringLiteral("/v/a.MKV")),
            {Step::ffmpegOnSource, Step::nativeOnSource}},
        {"avi", QUrl::fromLocalFile(QStringLiteral("/v/a.Avi")), {Step::ffmpegOnSource, Step::nativeOnSource}},
        {"mp4", QUrl::fromLocalFile(QStringLiteral("/v/a.mp4")), {Step::nativeOnSource, Step::ffmpegOnSource}},
        {"no extension", QUrl::fromLocalFile(QStringLiteral("/v/a")), {Step::nativeOnSource, Step::ffmpegOnSource}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(VideoThumbnailer::steps(row.url), row.steps) << row.name;
}

TEST(VideoThumbnailerTest, ALocalMp4IsShotNativelyAndUpright)
{
    const QString portrait = MediaFixtures::portraitClip();
    MarkingHelper helper;
    const std::optional<QImage> still = thumbnail(QUrl::fromLocalFile(portrait));
    ASSERT_TRUE(still);
    EXPECT_EQ(still->size(), QSize(108, 192)) << "a quarter-turned 192 × 108 stream stands upright";
    EXPECT_FALSE(helper.ran()) << "the still helper is not asked for a file the player reads";
}

TEST(VideoThumbnailerTest, AnUpperCaseMkvGoesToTheStillHelperFirst)
{
    const QString mkv = TestEnvironment::home() + QStringLiteral("/clips/Clip.MKV");
    QFile::copy(VideoTestSupport::webmClip(QSize(640, 480), 1.0), mkv);
    MarkingHelper helper;
    const std::optional<QImage> still = thumbnail(QUrl::fromLocalFile(mkv));
    ASSERT_TRUE(still);
    EXPECT_EQ(still->size(), QSize(320, 240));
    EXPECT_TRUE(helper.ran());
}

TEST(VideoThumbnailerTest, ARemoteVideoFallsBackToItsDownloadedCopy)
{
    // Nothing listens on port 1: the remote address cannot be opened, the cached copy can.
    const QUrl remote(QStringLiteral("http://127.0.0.1:1/clip.webm"));
    EXPECT_FALSE(thumbnail(remote)) << "no copy yet, and nothing is downloaded for a still";

    QFile clip(VideoTestSupport::webmClip(QSize(320, 240), 1.0));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    std::atomic<bool> stored {false};
    RemoteMediaDiskCache::shared().store(clip.readAll(), remote, [&stored](std::optional<QUrl>) { stored = true; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return stored.load(); }));
    const std::optional<QImage> still = thumbnail(remote);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->size(), QSize(320, 240));
}

#include "Video/FFmpegTools.h"

#include "Media/MediaFixtures.h"
#include "Media/VideoProbe.h"
#include "Support/TestEnvironment.h"
#include "VideoTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

using VideoTestSupport::FakeTools;

TEST(FFmpegToolsTest, ArgumentListsReadTheInputOnlyAsAFile)
{
    const QStringList jpeg = FFmpegTools::frameArguments(QStringLiteral("/v/a.webm"), 0.5, QSizeF(320.9, 240));
    EXPECT_EQ(jpeg,
        QStringList({"-nostdin", "-hide_banner", "-loglevel", "error", "-protocol_whitelist", "file", "-i",
            "/v/a.webm", "-ss", "0.500", "-an", "-frames:v", "1", "-vf",
            "scale=320:240:force_original_aspect_ratio=decrease", "-f", "image2pipe", "-vcodec", "mjpeg", "pipe:1"}));
    const QStringList png = FFmpegTools::frameArguments(QStringLiteral("/v/a.webm"), -3, std::nullopt);
    EXPECT_EQ(png.mid(8, 2), QStringList({"-ss", "0.000"})) << "a negative time is sent as 0";
    EXPECT_EQ(png.mid(png.size() - 2), QStringList({"png", "pipe:1"}));
    EXPECT_FALSE(png.contains(QStringLiteral("-vf")));
    // A still near the start runs every stage on one thread and seeks the input, still reading only the file; a
    // capture further in decodes up to its time and keeps the decoder's threads.
    EXPECT_EQ(FFmpegTools::grabArguments(QStringLiteral("/v/a.webm"), 0.5, QSizeF(320, 240)),
        QStringList({"-nostdin", "-hide_banner", "-loglevel", "error", "-protocol_whitelist", "file", "-threads", "1",
            "-ss", "0.500", "-i", "/v/a.webm", "-an", "-frames:v", "1", "-vf",
            "scale=320:240:force_original_aspect_ratio=decrease", "-filter_threads", "1", "-threads", "1", "-f",
            "image2pipe", "-vcodec", "mjpeg", "pipe:1"}));
    EXPECT_EQ(FFmpegTools::grabArguments(QStringLiteral("/v/a.webm"), 12, std::nullopt),
        FFmpegTools::frameArguments(QStringLiteral("/v/a.webm"), 12, std::nullopt));
    const QStringList conversion = FFmpegTools::conversionArguments(QStringLiteral("/v/a.webm"), "/t/video.mp4");
    EXPECT_EQ(conversion.size(), 29);
    EXPECT_EQ(conversion.mid(4, 4), QStringList({"-protocol_whitelist", "file", "-i", "/v/a.webm"}));
    EXPECT_EQ(conversion.mid(conversion.size() - 4), QStringList({"-movflags", "+faststart", "-y", "/t/video.mp4"}));
    // The exact frame of a paused pane seeks the input itself: "-ss" before "-i", still only a file.
    EXPECT_EQ(FFmpegTools::exactFrameArguments(QStringLiteral("/v/a.mp4"), 2.25),
        QStringList({"-nostdin", "-hide_banner", "-loglevel", "error", "-protocol_whitelist", "file", "-ss", "2.250",
            "-i", "/v/a.mp4", "-an", "-frames:v", "1", "-f", "image2pipe", "-vcodec", "png", "-compression_level", "0",
            "pipe:1"}));
}

TEST(FFmpegToolsTest, FramesAreFittedJpegsOrFullSizePngs)
{
    const QString clip = VideoTestSupport::webmClip(QSize(640, 480), 1.0);
    std::optional<std::optional<QImage>> fitted;
    std::optional<std::optional<QImage>> full;
    FFmpegTools::generateFrame(QUrl::fromLocalFile(clip), 0.5, QSizeF(1280, 720), nullptr,
        [&fitted](std::optional<QImage> image) { fitted = image; });
    FFmpegTools::generateFrame(
        QUrl::fromLocalFile(clip), 0, std::nullopt, nullptr, [&full](std::optional<QImage> image) { full = image; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return fitted && full; }, 15000));
    ASSERT_TRUE(fitted->has_value());
    EXPECT_EQ((*fitted)->size(), QSize(960, 720));
    ASSERT_TRUE(full->has_value());
    EXPECT_EQ((*full)->size(), QSize(640, 480));

    // The frame is shot from the file, upright: a quarter-turned 192 × 108 stream stands 108 × 192.
    std::optional<std::optional<QImage>> portrait;
    FFmpegTools::generateFrame(QUrl::fromLocalFile(MediaFixtures::portraitClip()), 0.5, std::nullopt, nullptr,
        [&portrait](std::optional<QImage> image) { portrait = image; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return portrait.has_value(); }, 15000));
    ASSERT_TRUE(portrait->has_value());
    EXPECT_EQ((*portrait)->size(), QSize(108, 192));
}

// What a grab runs shows the very frame the plain argument list gives, also where a key frame lies between the start
// and the time (the seek must still decode on from it) and between two frames (the later one is due).
TEST(FFmpegToolsTest, AGrabShowsTheFrameThePlainListGives)
{
    const QString clip = TestEnvironment::home() + QStringLiteral("/clips/keyframes-every-3.webm");
    ASSERT_TRUE(MediaFixtures::makeVideo(clip, QSize(160, 120), 1.2,
        {QStringLiteral("-c:v"), QStringLiteral("libvpx-vp9"), QStringLiteral("-deadline"), QStringLiteral("realtime"),
            QStringLiteral("-cpu-used"), QStringLiteral("8"), QStringLiteral("-g"), QStringLiteral("3")}));
    const std::optional<QString> ffmpeg = FFmpegTools::ffmpegPath();
    ASSERT_TRUE(ffmpeg);
    struct Row {
        QString path;
        double seconds;
        std::optional<QSizeF> box;
    };
    const Row rows[] = {{clip, 0, std::nullopt}, {clip, 0.45, std::nullopt}, {clip, 0.5, QSizeF(80, 80)},
        {clip, 1.0, std::nullopt}, {MediaFixtures::portraitClip(), 0.5, QSizeF(320, 240)}};
    for (const Row &row : rows) {
        const std::optional<QByteArray> plain
            = VideoProbe::run(*ffmpeg, FFmpegTools::frameArguments(row.path, row.seconds, row.box), 15);
        ASSERT_TRUE(plain) << row.seconds;
        QImage expected;
        ASSERT_TRUE(expected.loadFromData(*plain));
        const std::optional<QImage> grabbed = FFmpegTools::grabFrame(*ffmpeg, row.path, row.seconds, row.box, 15);
        ASSERT_TRUE(grabbed) << row.seconds;
        EXPECT_EQ(grabbed->convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32))
            << qPrintable(row.path) << " at " << row.seconds;
    }
}

TEST(FFmpegToolsTest, RemoteUrlsAndMissingFFmpegAnswerNothingWithoutAProcess)
{
    const QString clip = VideoTestSupport::webmClip(QSize(320, 240), 1.0);
    FakeTools tools;
    const QString marker = tools.folder() + QStringLiteral("/ran");
    tools.add(QStringLiteral("ffmpeg"), "touch '" + marker.toUtf8() + "'\n");
    std::optional<std::optional<QImage>> remote;
    FFmpegTools::generateFrame(QUrl(QStringLiteral("https://example.com/a.webm")), 0, std::nullopt, nullptr,
        [&remote](std::optional<QImage> image) { remote = image; });
    FFmpegTools::setFFmpegLocator([] { return std::nullopt; });
    std::optional<std::optional<QImage>> missing;
    FFmpegTools::generateFrame(QUrl::fromLocalFile(clip), 0, std::nullopt, nullptr, [&missing](std::optional<QImage> image) { missing = image; });
    FFmpegTools::setFFmpegLocator({});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return remote && missing; }));
    EXPECT_FALSE(remote->has_value());
    EXPECT_FALSE(missing->has_value());
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST(FFmpegToolsTest, GrabsRunFourAtATimeAndALateOneIsKilled)
{
    FakeTools tools;
    const QString hanging = tools.add(QStringLiteral("ffmpeg"), "sleep 0.4\nexit 1\n");
    FFmpegTools::resetPeakGrabs();
    int answered = 0;
    for (int i = 0; i < 10; ++i)
        FFmpegTools::generateFrame(QUrl::fromLocalFile(QStringLiteral("/nowhere/%1.webm").arg(i)), 0, std::nullopt,
            nullptr, [&answered](std::optional<QImage> image) { answered += image ? 100 : 1; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return answered == 10; }, 10000));
    EXPECT_EQ(FFmpegTools::peakGrabs(), 4);

    const QString stuck = tools.add(QStringLiteral("ffmpeg"), "exec sleep 30\n");
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(FFmpegTools::grabFrame(stuck, QStringLiteral("/nowhere.webm"), 0, std::nullopt, 0.5));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(VideoTestSupport::childProcesses(QStringLiteral("sleep")), 0);
    EXPECT_EQ(FFmpegTools::frameTimeout(12), 32) << "a capture at a position may decode up to it";
}

// The grab's memory settings reach ffmpeg on top of our environment, and settings the user made still win.
TEST(FFmpegToolsTest, AGrabTunesFFmpegsMemoryOverOurEnvironment)
{
    FakeTools tools;
    const QString seen = tools.folder() + QStringLiteral("/environment");
    const QString ffmpeg = tools.add(QStringLiteral("ffmpeg"),
        "printf '%s\\n%s\\n' \"$GLIBC_TUNABLES\" \"$HOME\" > '" + seen.toUtf8() + "'\nexit 1\n");
    const QByteArray previous = qgetenv("GLIBC_TUNABLES");
    qputenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=2");
    EXPECT_FALSE(FFmpegTools::grabFrame(ffmpeg, QStringLiteral("/nowhere.webm"), 0.5, QSizeF(320, 240), 5));
    if (previous.isNull())
        qunsetenv("GLIBC_TUNABLES");
    else
        qputenv("GLIBC_TUNABLES", previous);
    QFile file(seen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=")) << lines[0].constData();
    EXPECT_TRUE(lines[0].endsWith(":glibc.malloc.arena_max=2")) << lines[0].constData();
    EXPECT_EQ(lines[1], qgetenv("HOME"));
}

// A ".webm" that is really a playlist naming a local server: ffmpeg may read files only, so no request arrives.
TEST(FFmpegToolsTest, APlaylistInDisguiseFetchesNothing)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connections;
            socket->deleteLater();
        }
    });
    const QString playlist = TestEnvironment::writeFile(TestEnvironment::home() + QStringLiteral("/trap/clip.webm"),
        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nhttp://127.0.0.1:" + QByteArray::number(server.serverPort())
            + "/segment.ts\n#EXT-X-ENDLIST\n");
    std::optional<std::optional<QImage>> frame;
    FFmpegTools::generateFrame(
        QUrl::fromLocalFile(playlist), 0, std::nullopt, nullptr, [&frame](std::optional<QImage> image) { frame = image; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return frame.has_value(); }, 15000));
    EXPECT_FALSE(frame->has_value());
    TestEnvironment::waitFor([] { return false; }, 200);
    EXPECT_EQ(connections, 0);
}

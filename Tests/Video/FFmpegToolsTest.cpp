#include "Video/FFmpegTools.h"
#include "Video/StillHelper.h"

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

#include <csignal>
#include <cstdlib>
#include <memory>

using VideoTestSupport::FakeTools;

TEST(FFmpegToolsTest, TheConversionReadsTheInputOnlyAsAFile)
{
    const QStringList conversion = FFmpegTools::conversionArguments(QStringLiteral("/v/a.webm"), "/t/video.mp4");
    EXPECT_EQ(conversion.size(), 29);
    EXPECT_EQ(conversion.mid(4, 4), QStringList({"-protocol_whitelist", "file", "-i", "/v/a.webm"}));
    EXPECT_EQ(conversion.mid(conversion.size() - 4), QStringList({"-movflags", "+faststart", "-y", "/t/video.mp4"}));
}

TEST(FFmpegToolsTest, FramesAreFittedOrFullSize)
{
    const QString clip = VideoTestSupport::webmClip(QSize(640, 480), 1.0);
    std::optional<std::optional<QImage>> fitted;
    std::optional<std::optional<QImage>> full;
    std::optional<std::optional<QImage>> exact;
    FFmpegTools::generateFrame(QUrl::fromLocalFile(clip), 0.5, QSizeF(1280, 720), nullptr,
        [&fitted](std::optional<QImage> image) { fitted = image; });
    FFmpegTools::generateFrame(
        QUrl::fromLocalFile(clip), 0, std::nullopt, nullptr, [&full](std::optional<QImage> image) { full = image; });
    FFmpegTools::generateExactFrame(
        QUrl::fromLocalFile(clip), 0.7, nullptr, [&exact](std::optional<QImage> image) { exact = image; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return fitted && full && exact; }, 15000));
    ASSERT_TRUE(fitted->has_value());
    EXPECT_EQ((*fitted)->size(), QSize(960, 720));
    ASSERT_TRUE(full->has_value());
    EXPECT_EQ((*full)->size(), QSize(640, 480));
    ASSERT_TRUE(exact->has_value());
    EXPECT_EQ((*exact)->size(), QSize(640, 480));

    // The frame is shot from the file, upright: a quarter-turned 192 × 108 stream stands 108 × 192.
    std::optional<std::optional<QImage>> portrait;
    FFmpegTools::generateFrame(QUrl::fromLocalFile(MediaFixtures::portraitClip()), 0.5, std::nullopt, nullptr,
        [&portrait](std::optional<QImage> image) { portrait = image; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return portrait.has_value(); }, 15000));
    ASSERT_TRUE(portrait->has_value());
    EXPECT_EQ((*portrait)->size(), QSize(108, 192));
}

// The helper shows the very frame the ffmpeg program gives for the same time and box (written losslessly), also
// where a key frame lies between the start and the time (the seek must still decode on from it), between two frames
// (the later one is due), far into a clip, and for a stream that must be turned upright.
TEST(FFmpegToolsTest, AGrabShowsTheFrameTheFFmpegProgramGives)
{
    const QString clip = TestEnvironment::home() + QStringLiteral("/clips/keyframes-every-3.webm");
    ASSERT_TRUE(MediaFixtures::makeVideo(clip, QSize(160, 120), 1.2,
        {QStringLiteral("-c:v"), QStringLiteral("libvpx-vp9"), QStringLiteral("-deadline"), QStringLiteral("realtime"),
            QStringLiteral("-cpu-used"), QStringLiteral("8"), QStringLiteral("-g"), QStringLiteral("3")}));
    const QString odd = TestEnvironment::home() + QStringLiteral("/clips/odd-size-b-frames.mp4");
    ASSERT_TRUE(MediaFixtures::makeVideo(odd, QSize(171, 97), 3.0,
        {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
            QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-g"), QStringLiteral("20"),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv444p")}));
    const std::optional<QString> ffmpeg = FFmpegTools::ffmpegPath();
    ASSERT_TRUE(ffmpeg);
    struct Row {
        const char *name;
        QString path;
        double seconds;
        std::optional<QSizeF> box;
    };
    const Row rows[] = {{"first frame", clip, 0, std::nullopt}, {"between two frames", clip, 0.45, std::nullopt},
        {"fitted down", clip, 0.5, QSizeF(80, 80)}, {"after a key frame", clip, 1.0, std::nullopt},
        {"fitted up, far in", odd, 2.5, QSizeF(400, 300)}, {"odd size, full", odd, 1.3, std::nullopt},
        {"turned and fitted", MediaFixtures::portraitClip(), 0.5, QSizeF(320, 240)},
        {"turned, full", MediaFixtures::portraitClip(), 0.2, std::nullopt}};
    for (const Row &row : rows) {
        QStringList arguments {"-nostdin", "-hide_banner", "-loglevel", "error", "-protocol_whitelist", "file", "-i",
            row.path, "-ss", QString::asprintf("%.3f", row.seconds), "-an", "-frames:v", "1"};
        if (row.box)
            arguments << "-vf"
                      << QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease")
                             .arg(row.box->width())
                             .arg(row.box->height());
        arguments << "-f" << "image2pipe" << "-vcodec" << "png" << "pipe:1";
        const std::optional<QByteArray> plain = VideoProbe::run(*ffmpeg, arguments, 15);
        ASSERT_TRUE(plain) << row.name;
        QImage expected;
        ASSERT_TRUE(expected.loadFromData(*plain)) << row.name;
        const std::optional<QImage> grabbed = FFmpegTools::grabFrame(row.path, row.seconds, row.box, 15);
        ASSERT_TRUE(grabbed) << row.name;
        EXPECT_EQ(grabbed->convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32))
            << row.name;
    }
}

// A Motion JPEG still fitted into a small box is decoded at a reduced size: the same picture as the ffmpeg program
// gives up to the scaling's rounding, at the box's size.
TEST(FFmpegToolsTest, AMotionJpegStillIsDecodedSmallAndLooksTheSame)
{
    const QString clip = TestEnvironment::home() + QStringLiteral("/clips/motion.avi");
    ASSERT_TRUE(MediaFixtures::makeVideo(clip, QSize(640, 480), 0.6, {QStringLiteral("-c:v"), QStringLiteral("mjpeg")}));
    const std::optional<QString> ffmpeg = FFmpegTools::ffmpegPath();
    ASSERT_TRUE(ffmpeg);
    const std::optional<QByteArray> plain = VideoProbe::run(*ffmpeg,
        {"-nostdin", "-loglevel", "error", "-i", clip, "-ss", "0.5", "-frames:v", "1", "-vf",
            "scale=80:60:force_original_aspect_ratio=decrease", "-f", "image2pipe", "-vcodec", "png", "pipe:1"},
        15);
    ASSERT_TRUE(plain);
    QImage expected;
    ASSERT_TRUE(expected.loadFromData(*plain));
    const std::optional<QImage> grabbed = FFmpegTools::grabFrame(clip, 0.5, QSizeF(80, 60), 15);
    ASSERT_TRUE(grabbed);
    ASSERT_EQ(grabbed->size(), QSize(80, 60));
    const QImage ours = grabbed->convertToFormat(QImage::Format_RGB32);
    const QImage theirs = expected.convertToFormat(QImage::Format_RGB32);
    double difference = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    EXPECT_LT(difference / (ours.width() * ours.height() * 3), 6.0);
}

TEST(FFmpegToolsTest, RemoteUrlsAndAMissingHelperAnswerNothing)
{
    const QString clip = VideoTestSupport::webmClip(QSize(320, 240), 1.0);
    std::optional<std::optional<QImage>> remote;
    FFmpegTools::generateFrame(QUrl(QStringLiteral("https://example.com/a.webm")), 0, std::nullopt, nullptr,
        [&remote](std::optional<QImage> image) { remote = image; });
    StillHelper::setExecutable(TestEnvironment::home() + QStringLiteral("/no-such-helper"));
    std::optional<std::optional<QImage>> missing;
    FFmpegTools::generateFrame(QUrl::fromLocalFile(clip), 0, std::nullopt, nullptr,
        [&missing](std::optional<QImage> image) { missing = image; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return remote && missing; }));
    StillHelper::setExecutable({});
    EXPECT_FALSE(remote->has_value());
    EXPECT_FALSE(missing->has_value());
    EXPECT_EQ(StillHelper::shared().runningProcessId(), 0);
}

// A helper that answers nothing: grabs still run four at a time, each is given up at its time-out, and the helper is
// killed, not left behind.
TEST(FFmpegToolsTest, GrabsRunFourAtATimeAndALateHelperIsKilled)
{
    FakeTools tools;
    StillHelper::setExecutable(tools.add(QStringLiteral("tobrel-still"), "sleep 0.3\nexit 1\n"));
    FFmpegTools::resetPeakGrabs();
    int answered = 0;
    for (int i = 0; i < 10; ++i)
        FFmpegTools::generateFrame(QUrl::fromLocalFile(QStringLiteral("/nowhere/%1.webm").arg(i)), 0, std::nullopt,
            nullptr, [&answered](std::optional<QImage> image) { answered += image ? 100 : 1; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return answered == 10; }, 15000));
    EXPECT_EQ(FFmpegTools::peakGrabs(), 4);

    StillHelper::setExecutable(tools.add(QStringLiteral("tobrel-still"), "exec sleep 30\n"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(FFmpegTools::grabFrame(QStringLiteral("/nowhere.webm"), 0, std::nullopt, 0.5));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(
        TestEnvironment::waitFor([] { return VideoTestSupport::childProcesses(QStringLiteral("sleep")) == 0; }, 3000));
    StillHelper::setExecutable({});
    EXPECT_EQ(FFmpegTools::frameTimeout(12), 32) << "a capture at a position may decode up to it";
}

// One helper serves every still, within its memory limit; when it dies (a hostile file crashed it), the next still
// starts another.
TEST(FFmpegToolsTest, OneLimitedHelperServesTheStillsAndIsRestartedAfterACrash)
{
    const QString clip = VideoTestSupport::webmClip(QSize(320, 240), 1.0);
    StillHelper &helper = StillHelper::shared();
    ASSERT_TRUE(FFmpegTools::grabFrame(clip, 0.2, QSizeF(160, 120), 15));
    const qint64 first = helper.runningProcessId();
    const int starts = helper.starts();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(FFmpegTools::grabFrame(clip, 0.6, std::nullopt, 15));
    EXPECT_EQ(helper.runningProcessId(), first);
    EXPECT_EQ(helper.starts(), starts);

    QFile limits(QStringLiteral("/proc/%1/limits").arg(first));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const QByteArray table = limits.readAll();
    const qsizetype row = table.indexOf("Max address space");
    ASSERT_GE(row, 0);
    // AddressSanitizer builds need the address space for their shadow memory and leave it unbounded.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOBREL_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(TOBREL_TEST_ADDRESS_SANITIZER)
    EXPECT_EQ(table.mid(row).split('\n').first().simplified().split(' ').at(3),
        QByteArray::number(StillHelper::memoryLimitBytes));
#endif

    // A sanitized helper sent a SIGSEGV from outside was seen to stay in AddressSanitizer's own handler for good
    // (its report begun, never ended): there the helper dies as the kernel ends it. Either way it dies of no bound
    // of ours.
    ASSERT_EQ(::kill(pid_t(first), TestEnvironment::sanitizedBuild ? SIGKILL : SIGSEGV), 0);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return helper.runningProcessId() == 0; }, 20000));
    const std::optional<QImage> again = FFmpegTools::grabFrame(clip, 0.2, QSizeF(160, 120), 15);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), QSize(160, 120));
    EXPECT_EQ(helper.starts(), starts + 1);
    EXPECT_NE(helper.runningProcessId(), first);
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
    // Held by the answer too: an answer later than this test's wait must not write into its ended frame.
    const auto frame = std::make_shared<std::optional<std::optional<QImage>>>();
    FFmpegTools::generateFrame(
        QUrl::fromLocalFile(playlist), 0, std::nullopt, nullptr, [frame](std::optional<QImage> image) { *frame = image; });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return frame->has_value(); }, 30000));
    EXPECT_FALSE((*frame)->has_value());
    TestEnvironment::waitFor([] { return false; }, 200);
    EXPECT_EQ(connections, 0);
}

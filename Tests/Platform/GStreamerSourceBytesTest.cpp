#include "Platform/GStreamerSourceBytes.h"

#include "Support/TestEnvironment.h"
#include "Support/TrickleHttpServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <gst/gst.h>

#include <algorithm>

namespace {

// A second of H.264 in MP4, its header first, as a web server holds a video.
QByteArray clip()
{
    const QString file = TestEnvironment::makeFolder(QStringLiteral("source-bytes")) + QStringLiteral("/clip.mp4");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=320x180:rate=30:duration=1"), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  QStringLiteral("-movflags"), QStringLiteral("+faststart"), file});
    QFile bytes(file);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0 || !bytes.open(QIODevice::ReadOnly))
        return {};
    return bytes.readAll();
}

} // namespace

// What a network source reads counts for the address its player gave, as it comes: a stream trickling in shows it is
// at work long before the player has anything to report. Another address counts nothing of it.
TEST(GStreamerSourceBytesTest, CountsWhatASourceReadsAsItComes)
{
    ASSERT_TRUE(GStreamerSourceBytes::watch());
    const QByteArray body = clip();
    ASSERT_FALSE(body.isEmpty());
    const qint64 slowBytes = std::min<qint64>(body.size(), 16000);
    const TrickleHttpServer server(body, slowBytes, 4000);
    const QByteArray uri = server.url(QStringLiteral("/clip.mp4")).toEncoded();

    // A player's pipeline as the media player builds one (a uridecodebin), on its way to PAUSED.
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *decoder = gst_element_factory_make("uridecodebin", nullptr);
    ASSERT_TRUE(decoder);
    g_object_set(decoder, "uri", uri.constData(), nullptr);
    g_signal_connect(decoder, "pad-added", G_CALLBACK(+[](GstElement *, GstPad *pad, GstElement *bin) {
                         GstElement *sink = gst_element_factory_make("fakesink", nullptr);
                         gst_bin_add(GST_BIN(bin), sink);
                         gst_element_sync_state_with_parent(sink);
                         GstPad *input = gst_element_get_static_pad(sink, "sink");
                         gst_pad_link(pad, input);
                         gst_object_unref(input);
                     }),
                     pipeline);
    gst_bin_add(GST_BIN(pipeline), decoder);
    gst_element_set_state(pipeline, GST_STATE_PAUSED);

    qint64 seen = 0;
    int rises = 0;
    const bool allIn = TestEnvironment::waitFor([&] {
        const qint64 now = GStreamerSourceBytes::handedOn(uri);
        rises += now > seen ? 1 : 0;
        seen = std::max(seen, now);
        return seen >= slowBytes;
    }, 60000);
    EXPECT_TRUE(allIn) << seen << " of " << slowBytes << " bytes counted";
    EXPECT_GE(rises, 5) << "counted as the bytes came, not at the end";
    EXPECT_LE(seen, server.sent());
    EXPECT_EQ(GStreamerSourceBytes::handedOn(server.url(QStringLiteral("/other.mp4")).toEncoded()), 0);

    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    EXPECT_EQ(GStreamerSourceBytes::handedOn(uri), 0) << "a source gone counts no more";
}

#include "Platform/AddressSanitizerBuild.h"
#include "Platform/GStreamerSilentDemuxers.h"
#include "Support/LyingMovie.h"

#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QUrl>

#include <gst/gst.h>

#ifdef TOBREL_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Five seconds of H.264 in MP4; with `lying`, the movie header's duration (version 0, time scale 1000) claims
// 2,147,483 s while the track holds its five: the MP4 demuxer takes the track for a preview and plays nothing.
QString mp4(const QString &name, bool lying)
{
    const QString file = TestEnvironment::makeFolder(QStringLiteral("silent-demuxers")) + QLatin1Char('/') + name;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=160x90:rate=30:duration=5"), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  QStringLiteral("-movflags"), QStringLiteral("+faststart"), file});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    if (!lying)
        return file;
    return LyingMovie::claimFarMoreThanItHolds(file) ? file : QString();
}

// A player's pipeline as the media player builds one (a uridecodebin), on its way to PAUSED.
struct Player {
    explicit Player(const QByteArray &uri)
    {
        pipeline = gst_pipeline_new(nullptr);
        GstElement *decoder = gst_element_factory_make("uridecodebin", nullptr);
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
    }
    // The first message that says how the start went, ASYNC_DONE or ERROR, within `timeoutMs`; UNKNOWN without one
    // (decodebin may keep a demuxer's error to itself: the very fault the watch is for).
    GstMessageType outcome(int timeoutMs) const
    {
        GstBus *bus = gst_element_get_bus(pipeline);
        GstMessage *message = gst_bus_timed_pop_filtered(
            bus, timeoutMs * GST_MSECOND, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
        const GstMessageType type = message ? GST_MESSAGE_TYPE(message) : GST_MESSAGE_UNKNOWN;
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
        return type;
    }
    ~Player()
    {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    GstElement *pipeline = nullptr;
};

} // namespace

// The state the watch looks for is the one a demuxer stands in after it gave up, whether or not decodebin let its
// error through: a demuxer that made streams, or one of another address, never counts.
TEST(GStreamerSilentDemuxersTest, ADemuxerThatFoundNothingToPlayHasGivenUpAndOnlyIt)
{
    ASSERT_TRUE(GStreamerSilentDemuxers::watch());
    const QString liar = mp4(QStringLiteral("liar.mp4"), true);
    const QString honest = mp4(QStringLiteral("honest.mp4"), false);
    ASSERT_FALSE(liar.isEmpty());
    ASSERT_FALSE(honest.isEmpty());
    const QByteArray liarUri = QUrl::fromLocalFile(liar).toEncoded();
    const QByteArray honestUri = QUrl::fromLocalFile(honest).toEncoded();

    EXPECT_FALSE(GStreamerSilentDemuxers::hasGivenUp(liarUri)) << "no pipeline reads it yet";
    {
        Player player(honestUri);
        ASSERT_EQ(player.outcome(30000), GST_MESSAGE_ASYNC_DONE);
        EXPECT_FALSE(GStreamerSilentDemuxers::hasGivenUp(honestUri)) << "it prerolled";
    }
    {
#ifdef TOBREL_ADDRESS_SANITIZER
        // The lying MP4's pipeline is set to NULL while its start is still pending after the demuxer gave up, and
        // GStreamer 1.22's decodebin now and then keeps a few of its own objects from that road (its bus, pad
        // lists, a hash table). Only what this pipeline allocates on this thread is left out of the leak check.
        __lsan::ScopedDisabler gstreamerKeepsSome;
#endif
        Player player(liarUri);
        // Whether or not its error comes through (it is posted before the demuxer's reading task pauses).
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return GStreamerSilentDemuxers::hasGivenUp(liarUri); }, 20000));
        EXPECT_NE(player.outcome(0), GST_MESSAGE_ASYNC_DONE) << "this GStreamer plays the lying MP4";
        EXPECT_FALSE(GStreamerSilentDemuxers::hasGivenUp(honestUri));
        EXPECT_FALSE(GStreamerSilentDemuxers::hasGivenUp({}));
    }
    // Gone with its pipeline.
    EXPECT_FALSE(GStreamerSilentDemuxers::hasGivenUp(liarUri));
}

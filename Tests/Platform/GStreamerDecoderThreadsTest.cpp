#include "Platform/GStreamerDecoderThreads.h"

#include <gtest/gtest.h>

#include <gst/gst.h>

namespace {

// What an element's max-threads reads after a bin adds it; -1 when the element is not installed here.
int threadsAfterAdding(const char *factory)
{
    GstElement *bin = gst_bin_new(nullptr);
    GstElement *element = gst_element_factory_make(factory, nullptr);
    if (!element) {
        gst_object_unref(bin);
        return -1;
    }
    gst_bin_add(GST_BIN(bin), element);
    int threads = -1;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads"))
        g_object_get(element, "max-threads", &threads, nullptr);
    gst_object_unref(bin);
    return threads;
}

} // namespace

TEST(GStreamerDecoderThreadsTest, VideoDecodersAddedToAnyBinGetTheLimit)
{
    ASSERT_TRUE(GStreamerDecoderThreads::limit(2));
    const int before = threadsAfterAdding("avdec_h264");
    if (before < 0)
        GTEST_SKIP() << "no FFmpeg H.264 decoder in this GStreamer";
    EXPECT_EQ(before, 2);

    // A later count replaces the earlier one; none leaves the decoder's own default (0: one per core).
    ASSERT_TRUE(GStreamerDecoderThreads::limit(3));
    EXPECT_EQ(threadsAfterAdding("avdec_h264"), 3);
    ASSERT_TRUE(GStreamerDecoderThreads::limit(0));
    EXPECT_EQ(threadsAfterAdding("avdec_h264"), 0);
}

TEST(GStreamerDecoderThreadsTest, OnlyFFmpegVideoDecoders)
{
    struct Row {
        const char *factory;
        const char *klass;
        bool applies;
    };
    const Row rows[] = {
        {"avdec_h264", "Codec/Decoder/Video", true},
        {"avdec_aac", "Codec/Decoder/Audio", false},
        {"avenc_mpeg4", "Codec/Encoder/Video", false},
        {"vp9dec", "Codec/Decoder/Video", false},
        {nullptr, "Codec/Decoder/Video", false},
        {"avdec_h264", nullptr, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(GStreamerDecoderThreads::appliesTo(row.factory, row.klass), row.applies)
            << (row.factory ? row.factory : "(none)");
}

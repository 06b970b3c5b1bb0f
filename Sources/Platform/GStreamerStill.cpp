#include "Platform/GStreamerStill.h"

#include "Platform/GStreamerPreload.h"
#include "Platform/RegularFile.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cmath>

namespace {

// Waits for the pipeline to settle after a state change or a flushing seek; false on an error or the time-out.
bool waitForSettled(GstElement *pipeline, GstClockTime timeout)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = gst_bus_timed_pop_filtered(
        bus, timeout, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    const bool settled = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    return settled;
}

void linkDecodedPad(GstElement *, GstPad *pad, gpointer convert)
{
    GstPad *sink = gst_element_get_static_pad(GST_ELEMENT(convert), "sink");
    if (!gst_pad_is_linked(sink)) {
        GstCaps *caps = gst_pad_get_current_caps(pad);
        if (!caps)
            caps = gst_pad_query_caps(pad, nullptr);
        const bool video = caps && gst_caps_get_size(caps) > 0
            && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
        if (caps)
            gst_caps_unref(caps);
        if (video)
            gst_pad_link(pad, sink);
    }
    gst_object_unref(sink);
}

std::optional<QImage> imageOf(GstSample *sample)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer)
        return std::nullopt;
    const GstStructure *structure = gst_caps_get_structure(caps, 0);
    int width = 0;
    int height = 0;
    if (!gst_structure_get_int(structure, "width", &width) || !gst_structure_get_int(structure, "height", &height)
        || width <= 0 || height <= 0)
        return std::nullopt;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return std::nullopt;
    const qsizetype stride = qsizetype(map.size) / height;
    std::optional<QImage> image;
    if (stride >= qsizetype(width) * 4)
        image = QImage(map.data, width, height, stride, QImage::Format_RGBA8888).copy();
    gst_buffer_unmap(buffer, &map);
    return image;
}

} // namespace

namespace GStreamerStill {

std::optional<QImage> frame(const QUrl &url, double seconds, const QSize &box, double timeoutSeconds)
{
    const QString scheme = url.scheme().toLower();
    const bool allowed = url.isLocalFile() || scheme == QLatin1String("http") || scheme == QLatin1String("https");
    // The file source opens a FIFO or a device blocking, for ever: the grab and its slot would never come back.
    if (url.isLocalFile() && RegularFile::isSpecial(url.toLocalFile()))
        return std::nullopt;
    if (!allowed || box.isEmpty() || !GStreamerPreload::initialize())
        return std::nullopt;

    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *source = gst_element_factory_make("uridecodebin", nullptr);
    GstElement *convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement *flip = gst_element_factory_make("videoflip", nullptr);
    GstElement *scale = gst_element_factory_make("videoscale", nullptr);
    GstElement *sink = gst_element_factory_make("appsink", nullptr);
    if (!pipeline || !source || !convert || !flip || !scale || !sink) {
        for (GstElement *element : {pipeline, source, convert, flip, scale, sink})
            if (element)
                gst_object_unref(element);
        return std::nullopt;
    }
    // The address is a property, never pipeline text, so no name can add elements.
    g_object_set(source, "uri", url.toEncoded().constData(), nullptr);
    gst_util_set_object_arg(G_OBJECT(flip), "video-direction", "auto");
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr);
    g_object_set(sink, "caps", caps, "sync", FALSE, "max-buffers", 1, "drop", TRUE, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(pipeline), source, convert, flip, scale, sink, nullptr);
    std::optional<QImage> image;
    if (gst_element_link_many(convert, flip, scale, sink, nullptr)) {
        g_signal_connect(source, "pad-added", G_CALLBACK(linkDecodedPad), convert);
        const GstClockTime timeout = GstClockTime(timeoutSeconds * GST_SECOND);
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        if (waitForSettled(pipeline, timeout)) {
            const double at = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
            const bool sought = gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), gint64(at * GST_SECOND));
            if (!sought || waitForSettled(pipeline, timeout)) {
                if (GstSample *sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), timeout)) {
                    image = imageOf(sample);
                    gst_sample_unref(sample);
                }
            }
        }
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (image && (image->width() > box.width() || image->height() > box.height()))
        image = image->scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace GStreamerStill

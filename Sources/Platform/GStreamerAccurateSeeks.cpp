#include "Platform/GStreamerAccurateSeeks.h"

#include "Platform/GStreamerElementWatch.h"

#include <gst/gst.h>

#include <cstring>

namespace {

GstPadProbeReturn rewriteSeek(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_SEEK)
        return GST_PAD_PROBE_OK;
    gdouble rate = 1;
    GstFormat format = GST_FORMAT_UNDEFINED;
    GstSeekFlags flags = GST_SEEK_FLAG_NONE;
    GstSeekType startType = GST_SEEK_TYPE_NONE;
    GstSeekType stopType = GST_SEEK_TYPE_NONE;
    gint64 start = 0;
    gint64 stop = 0;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    const int rewritten = GStreamerAccurateSeeks::rewrittenFlags(int(flags));
    if (format != GST_FORMAT_TIME || rewritten == int(flags))
        return GST_PAD_PROBE_OK;
    GstEvent *accurate = gst_event_new_seek(rate, format, GstSeekFlags(rewritten), startType, start, stopType, stop);
    // The same seek reaches the demuxer once per stream (video and audio); it tells them apart by number.
    gst_event_set_seqnum(accurate, gst_event_get_seqnum(event));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = accurate;
    return GST_PAD_PROBE_OK;
}

void watchPad(GstPad *pad)
{
    if (GST_PAD_DIRECTION(pad) == GST_PAD_SRC)
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, rewriteSeek, nullptr, nullptr);
}

void padAdded(GstElement *, GstPad *pad, gpointer)
{
    watchPad(pad);
}

// Demuxers make their source pads once they know the streams, hence the pad-added watch.
void elementAdded(GstElement *element, const char *, const char *klass)
{
    if (!std::strstr(klass, "Demux"))
        return;
    g_signal_connect(element, "pad-added", G_CALLBACK(padAdded), nullptr);
    GstIterator *pads = gst_element_iterate_src_pads(element);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
        watchPad(GST_PAD(g_value_get_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(pads);
}

} // namespace

namespace GStreamerAccurateSeeks {

int rewrittenFlags(int flags)
{
    if (flags & (GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_ACCURATE | GST_SEEK_FLAG_TRICKMODE))
        return flags;
    return flags | GST_SEEK_FLAG_ACCURATE;
}

bool enable()
{
    static const bool enabled = GStreamerElementWatch::add(elementAdded);
    return enabled;
}

} // namespace GStreamerAccurateSeeks

#include "Platform/GStreamerPlayerTags.h"

#include "Platform/GStreamerElementWatch.h"

#include <gst/gst.h>

#include <cstring>
#include <mutex>

namespace {

GstPadProbeReturn dropTags(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    return event && GST_EVENT_TYPE(event) == GST_EVENT_TAG ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

void padAdded(GstElement *, GstPad *pad, gpointer)
{
    if (GST_PAD_IS_SINK(pad))
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, dropTags, nullptr, nullptr);
}

// The element's sink pads now and those it adds later (the selector's are requested as streams come).
void watchSinkPads(GstElement *element)
{
    g_signal_connect(element, "pad-added", G_CALLBACK(padAdded), nullptr);
    GstIterator *pads = gst_element_iterate_sink_pads(element);
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(pads, &item)) {
        case GST_ITERATOR_OK:
            gst_pad_add_probe(GST_PAD(g_value_get_object(&item)), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, dropTags,
                nullptr, nullptr);
            g_value_reset(&item);
            break;
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(pads);
            break;
        default:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(pads);
}

} // namespace

namespace GStreamerPlayerTags {

bool keepFromSinks()
{
    static bool installed = false;
    static std::once_flag once;
    std::call_once(once, [] {
        installed = GStreamerElementWatch::add([](GstElement *element, const char *factory, const char *klass) {
            // A bin that sinks (the player's video or audio output bin) holds sinks of its own, each watched as
            // it is added: its own pads only pass the events on. The player's stream selector keeps the tags of
            // each stream too, and the player takes a reference on them (its track's "tags") that it never gives
            // back either.
            if ((std::strstr(klass, "Sink") && !GST_IS_BIN(element)) || std::strcmp(factory, "input-selector") == 0)
                watchSinkPads(element);
        });
    });
    return installed;
}

} // namespace GStreamerPlayerTags

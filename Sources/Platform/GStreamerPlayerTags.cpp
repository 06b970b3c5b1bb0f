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

void watchSinkPads(GstElement *element)
{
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
        installed = GStreamerElementWatch::add([](GstElement *element, const char *, const char *klass) {
            // A bin that sinks (the player's video or audio output bin) holds sinks of its own, each watched as
            // it is added: its own pads only pass the events on.
            if (std::strstr(klass, "Sink") && !GST_IS_BIN(element))
                watchSinkPads(element);
        });
    });
    return installed;
}

} // namespace GStreamerPlayerTags

#include "Platform/GStreamerSourceBytes.h"

#include "Platform/GStreamerElementWatch.h"

#include <gst/gst.h>

#include <QMutex>

#include <atomic>
#include <cstring>
#include <list>

namespace {

const char *const countKey = "tobrel-bytes-handed-on";

QMutex sourcesMutex;
// Weak references: a source goes with its pipeline, and a dead reference is dropped at the next look.
std::list<GWeakRef> sources;

GstPadProbeReturn counted(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *count = static_cast<std::atomic<qint64> *>(data);
    if (GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info); buffer && (info->type & GST_PAD_PROBE_TYPE_BUFFER))
        count->fetch_add(qint64(gst_buffer_get_size(buffer)), std::memory_order_relaxed);
    else if (GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info); list)
        count->fetch_add(qint64(gst_buffer_list_calculate_size(list)), std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
}

void elementAdded(GstElement *element, const char *, const char *klass)
{
    if (!std::strstr(klass, "Source"))
        return;
    GstPad *pad = gst_element_get_static_pad(element, "src");
    if (!pad)
        return;
    // The count lives as long as the element, whose pad calls the probe.
    auto *count = new std::atomic<qint64>(0);
    g_object_set_data_full(G_OBJECT(element), countKey, count,
                           [](gpointer data) { delete static_cast<std::atomic<qint64> *>(data); });
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), counted, count,
                      nullptr);
    gst_object_unref(pad);
    QMutexLocker lock(&sourcesMutex);
    g_weak_ref_init(&sources.emplace_back(), element);
}

// The address a source reads: that of the nearest enclosing bin with a "uri" property (uridecodebin), else its own.
QByteArray readAddress(GstElement *element)
{
    QByteArray uri;
    GstObject *parent = gst_object_get_parent(GST_OBJECT(element));
    while (parent && uri.isEmpty()) {
        GParamSpec *property = g_object_class_find_property(G_OBJECT_GET_CLASS(parent), "uri");
        if (property && G_PARAM_SPEC_VALUE_TYPE(property) == G_TYPE_STRING) {
            gchar *value = nullptr;
            g_object_get(parent, "uri", &value, nullptr);
            uri = QByteArray(value ? value : "");
            g_free(value);
        }
        GstObject *next = gst_object_get_parent(parent);
        gst_object_unref(parent);
        parent = next;
    }
    if (parent)
        gst_object_unref(parent);
    if (uri.isEmpty() && GST_IS_URI_HANDLER(element)) {
        gchar *own = gst_uri_handler_get_uri(GST_URI_HANDLER(element));
        uri = QByteArray(own ? own : "");
        g_free(own);
    }
    return uri;
}

} // namespace

namespace GStreamerSourceBytes {

bool watch()
{
    static const bool watching = GStreamerElementWatch::add(elementAdded);
    return watching;
}

qint64 handedOn(const QByteArray &uri)
{
    if (uri.isEmpty())
        return 0;
    qint64 total = 0;
    QMutexLocker lock(&sourcesMutex);
    for (auto it = sources.begin(); it != sources.end();) {
        auto *source = static_cast<GstElement *>(g_weak_ref_get(&*it));
        if (!source) {
            g_weak_ref_clear(&*it);
            it = sources.erase(it);
            continue;
        }
        if (readAddress(source) == uri)
            if (const auto *count = static_cast<std::atomic<qint64> *>(g_object_get_data(G_OBJECT(source), countKey)))
                total += count->load(std::memory_order_relaxed);
        gst_object_unref(source);
        ++it;
    }
    return total;
}

} // namespace GStreamerSourceBytes

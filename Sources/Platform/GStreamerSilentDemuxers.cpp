#include "Platform/GStreamerSilentDemuxers.h"

#include "Platform/GStreamerElementWatch.h"

#include <gst/gst.h>

#include <QMutex>

#include <cstring>
#include <list>

namespace {

QMutex demuxersMutex;
// Weak references: a demuxer goes with its pipeline, and a dead reference is dropped at the next look.
std::list<GWeakRef> demuxers;

void elementAdded(GstElement *element, const char *, const char *klass)
{
    if (!std::strstr(klass, "Demux"))
        return;
    QMutexLocker lock(&demuxersMutex);
    g_weak_ref_init(&demuxers.emplace_back(), element);
}

// The address the nearest enclosing bin with a "uri" property reads (uridecodebin), empty when there is none.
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
            if (uri.isEmpty())
                break;
        }
        GstObject *next = gst_object_get_parent(parent);
        gst_object_unref(parent);
        parent = next;
    }
    if (parent)
        gst_object_unref(parent);
    return uri;
}

bool gaveUp(GstElement *demuxer)
{
    GST_OBJECT_LOCK(demuxer);
    const bool madeStreams = demuxer->numsrcpads > 0;
    GstPad *sink = demuxer->sinkpads ? GST_PAD(gst_object_ref(demuxer->sinkpads->data)) : nullptr;
    GST_OBJECT_UNLOCK(demuxer);
    if (!sink)
        return false;
    bool paused = false;
    if (!madeStreams) {
        GST_OBJECT_LOCK(sink);
        GstTask *task = GST_PAD_TASK(sink) ? GST_TASK(gst_object_ref(GST_PAD_TASK(sink))) : nullptr;
        GST_OBJECT_UNLOCK(sink);
        if (task) {
            paused = gst_task_get_state(task) == GST_TASK_PAUSED;
            gst_object_unref(task);
        }
    }
    gst_object_unref(sink);
    return paused;
}

} // namespace

namespace GStreamerSilentDemuxers {

bool watch()
{
    static const bool watching = GStreamerElementWatch::add(elementAdded);
    return watching;
}

bool hasGivenUp(const QByteArray &uri)
{
    if (uri.isEmpty())
        return false;
    QMutexLocker lock(&demuxersMutex);
    for (auto it = demuxers.begin(); it != demuxers.end();) {
        auto *demuxer = static_cast<GstElement *>(g_weak_ref_get(&*it));
        if (!demuxer) {
            g_weak_ref_clear(&*it);
            it = demuxers.erase(it);
            continue;
        }
        const bool found = gaveUp(demuxer) && readAddress(demuxer) == uri;
        gst_object_unref(demuxer);
        if (found)
            return true;
        ++it;
    }
    return false;
}

} // namespace GStreamerSilentDemuxers

#include "Platform/GStreamerLiveObjects.h"

#include <gst/gst.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <unistd.h>

namespace {

GstTracer *leakTracer()
{
    GstTracer *found = nullptr;
    GList *tracers = gst_tracing_get_active_tracers();
    for (GList *item = tracers; item; item = item->next) {
        if (!found && std::strcmp(G_OBJECT_TYPE_NAME(item->data), "GstLeaksTracer") == 0)
            found = GST_TRACER(gst_object_ref(item->data));
    }
    g_list_free_full(tracers, gst_object_unref);
    return found;
}

// What GStreamer says of an object (a tag list's tags, an element's name), on one line and not too long to read.
std::string described(gpointer object)
{
    gchar *text = gst_info_strdup_printf("%" GST_PTR_FORMAT, object);
    std::string line = text ? text : "";
    g_free(text);
    for (char &c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    if (line.size() > 400)
        line = line.substr(0, 400) + "...";
    return line;
}

// Calls `visit` with each object GStreamer's leak tracer sees alive now (its value, the object, its references).
template <typename Visit>
void visitLive(Visit visit)
{
    GstTracer *tracer = leakTracer();
    if (!tracer)
        return;
    GstStructure *info = nullptr;
    g_signal_emit_by_name(tracer, "get-live-objects", &info);
    gst_object_unref(tracer);
    if (!info)
        return;
    const GValue *list = gst_structure_get_value(info, "live-objects-list");
    const guint count = list && GST_VALUE_HOLDS_LIST(list) ? gst_value_list_get_size(list) : 0;
    for (guint i = 0; i < count; ++i) {
        const GstStructure *entry = gst_value_get_structure(gst_value_list_get_value(list, i));
        const GValue *object = entry ? gst_structure_get_value(entry, "object") : nullptr;
        if (!object)
            continue;
        gpointer pointer = g_value_peek_pointer(object);
        // The tracer hands the object over with a reference it took from the object's owner (it is meant for the
        // end of GStreamer): one is given back here, so that freeing the list leaves the object as it found it.
        if (pointer && G_VALUE_HOLDS_OBJECT(object))
            g_object_ref(pointer);
        else if (pointer)
            gst_mini_object_ref(GST_MINI_OBJECT_CAST(pointer));
        guint references = 0;
        gst_structure_get_uint(entry, "ref-count", &references);
        visit(object, pointer, references, gst_structure_get_string(entry, "trace"));
    }
    g_boxed_free(GST_TYPE_STRUCTURE, info);
}

void keptForTheProcess(gpointer object)
{
    GST_OBJECT_FLAG_SET(object, GST_OBJECT_FLAG_MAY_BE_LEAKED);
}

void keptForTheProcess(GstCaps *caps)
{
    if (caps)
        GST_MINI_OBJECT_FLAG_SET(caps, GST_MINI_OBJECT_FLAG_MAY_BE_LEAKED);
}

// What GStreamer and the media backend keep for the life of the process, marked as GStreamer marks what it keeps
// itself (the tracer then leaves it out). The registry's features are loaded when a pipeline first asks for them,
// and kept: the type finders (with the caps each holds) and the element factories a library registers at run time.
// The media backend's list of audio devices keeps a device monitor, its providers, their buses and their devices.
void markKeptForTheProcess()
{
    GList *features = gst_registry_feature_filter(
        gst_registry_get(), [](GstPluginFeature *, gpointer) -> gboolean { return TRUE; }, FALSE, nullptr);
    for (GList *item = features; item; item = item->next) {
        keptForTheProcess(item->data);
        if (GST_IS_TYPE_FIND_FACTORY(item->data))
            keptForTheProcess(gst_type_find_factory_get_caps(GST_TYPE_FIND_FACTORY(item->data)));
    }
    gst_plugin_feature_list_free(features);
    bool monitorAlive = false;
    std::vector<GstCaps *> anyCaps;
    visitLive([&](const GValue *value, gpointer object, guint, const gchar *) {
        if (object && G_VALUE_HOLDS(value, GST_TYPE_CAPS) && gst_caps_is_any(GST_CAPS(object)))
            anyCaps.push_back(GST_CAPS(object));
        if (!object || !G_VALUE_HOLDS_OBJECT(value))
            return;
        monitorAlive = monitorAlive || GST_IS_DEVICE_MONITOR(object);
        GstBus *bus = nullptr;
        if (GST_IS_DEVICE_MONITOR(object)) {
            bus = gst_device_monitor_get_bus(GST_DEVICE_MONITOR(object));
        } else if (GST_IS_DEVICE_PROVIDER(object)) {
            bus = gst_device_provider_get_bus(GST_DEVICE_PROVIDER(object));
            GList *devices = gst_device_provider_get_devices(GST_DEVICE_PROVIDER(object));
            for (GList *item = devices; item; item = item->next) {
                keptForTheProcess(item->data);
                GstCaps *caps = gst_device_get_caps(GST_DEVICE(item->data));
                keptForTheProcess(caps);
                if (caps)
                    gst_caps_unref(caps);
            }
            g_list_free_full(devices, gst_object_unref);
        } else {
            return;
        }
        keptForTheProcess(object);
        if (bus) {
            keptForTheProcess(bus);
            gst_object_unref(bus);
        }
    });
    // The monitor's filters hold caps that take anything (the backend filters by class alone), which no call gives
    // back: while a monitor lives, caps that take anything are taken for its own. Each is still held by its owner as
    // the list found it (the list's own reference was given back).
    if (monitorAlive) {
        for (GstCaps *caps : anyCaps)
            keptForTheProcess(caps);
    }
}

void writeReport()
{
    const char *prefix = std::getenv("TOBREL_GSTREAMER_ALIVE");
    if (!prefix || !*prefix)
        return;
    GstTracer *tracer = leakTracer();
    if (!tracer)
        return;
    gst_object_unref(tracer);
    // A pipeline set to its end leaves its streaming threads to the task pool, which lets go of the tasks (and of
    // the pads and elements they hold) on its own time: they are waited for, as GStreamer's own checks do.
    gst_task_cleanup_all();
    markKeptForTheProcess();
    const std::vector<std::string> lines = GStreamerLiveObjects::alive();
    char path[4096];
    std::snprintf(path, sizeof path, "%s.%s.%d", prefix, program_invocation_short_name, int(::getpid()));
    FILE *file = std::fopen(path, "w");
    if (!file)
        return;
    std::fprintf(file, "alive %zu\n", lines.size());
    for (const std::string &line : lines)
        std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
}

} // namespace

namespace GStreamerLiveObjects {

void reportAtExit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char *prefix = std::getenv("TOBREL_GSTREAMER_ALIVE");
        // Run among the exit handlers, after the windows and players went with main() and before the leak check.
        if (prefix && *prefix)
            std::atexit(writeReport);
    });
}

std::vector<std::string> alive()
{
    std::vector<std::string> lines;
    visitLive([&lines](const GValue *value, gpointer object, guint references, const gchar *trace) {
        char head[256];
        std::snprintf(head, sizeof head, "%s %p refcount %u ", G_VALUE_TYPE_NAME(value), object, references);
        std::string line = head + described(object);
        if (trace)
            line += std::string(" created at ") + trace;
        lines.push_back(line);
    });
    return lines;
}

} // namespace GStreamerLiveObjects

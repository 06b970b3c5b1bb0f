#include "Platform/GStreamerPreload.h"

#include "Platform/Dispatch.h"
#include "Platform/GStreamerLiveObjects.h"

#include <gst/gst.h>

#include <QPointer>

#include <atomic>
#include <initializer_list>
#include <mutex>

namespace {

std::atomic<bool> started {false};
std::atomic<bool> done {false};
std::atomic<bool> initialized {false};

void load(GstPluginFeature *feature)
{
    if (GstPluginFeature *loaded = gst_plugin_feature_load(feature))
        gst_object_unref(loaded);
}

// Loads the features of a list (which it frees); only the best one when `first` is set.
void loadAll(GList *features, bool first = false)
{
    features = g_list_sort(features, gst_plugin_feature_rank_compare_func);
    for (GList *item = features; item; item = item->next) {
        load(GST_PLUGIN_FEATURE(item->data));
        if (first)
            break;
    }
    gst_plugin_feature_list_free(features);
}

// The decoder the player's decodebin will pick for a stream format: the best-ranked one that takes it.
void loadDecoder(GList *decoders, const char *caps)
{
    GstCaps *format = gst_caps_from_string(caps);
    loadAll(gst_element_factory_list_filter(decoders, format, GST_PAD_SINK, FALSE), true);
    gst_caps_unref(format);
}

void loadElements(std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (GstElementFactory *factory = gst_element_factory_find(name)) {
            load(GST_PLUGIN_FEATURE(factory));
            gst_object_unref(factory);
        }
    }
}

void preload()
{
    if (!GStreamerPreload::initialize())
        return;
    // First what making a player loads on the main thread: its own elements, the audio sinks autoaudiosink tries
    // and the device providers the backend's device list starts.
    loadElements({"playbin", "uridecodebin", "decodebin", "queue", "input-selector", "videoconvert", "videoscale",
        "audioconvert", "audioresample", "volume", "autoaudiosink"});
    loadAll(gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_MARGINAL));
    loadAll(gst_device_provider_factory_list_get_device_providers(GST_RANK_MARGINAL));
    // Then what the stream's first frame waits for on the player's own threads: the HTTP source, the demuxers and
    // the decoders for H.264 with AAC, the only formats the streams carry.
    loadElements({"souphttpsrc", "typefind", "queue2", "multiqueue", "hlsdemux", "hlsdemux2", "tsdemux",
        "h264parse", "aacparse"});
    GList *decoders = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL);
    loadDecoder(decoders, "video/x-h264, stream-format=byte-stream, alignment=au");
    loadDecoder(decoders, "audio/mpeg, mpegversion=4, stream-format=adts");
    gst_plugin_feature_list_free(decoders);
}

} // namespace

namespace GStreamerPreload {

bool initialize()
{
    static bool ready = false;
    static std::once_flag once;
    std::call_once(once, [] {
        ready = gst_init_check(nullptr, nullptr, nullptr);
        // The sanitized program run's count of what was left alive (nothing elsewhere).
        if (ready)
            GStreamerLiveObjects::reportAtExit();
        initialized = true;
    });
    return ready;
}

void whenInitialized(QObject *context, std::function<void()> ready)
{
    if (initialized.load()) {
        ready();
        return;
    }
    QPointer<QObject> guard(context);
    Dispatch::background([guard, ready = std::move(ready)] {
        initialize();
        Dispatch::main([guard, ready] {
            if (guard)
                ready();
        });
    });
}

void start()
{
    if (started.exchange(true))
        return;
    Dispatch::background([] {
        preload();
        done = true;
    });
}

bool finished()
{
    return done.load();
}

} // namespace GStreamerPreload

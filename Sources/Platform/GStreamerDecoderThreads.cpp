#include "Platform/GStreamerDecoderThreads.h"

#include "Platform/GStreamerPreload.h"

#include <gst/gst.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

std::atomic<int> threadCount {0};

// Runs for every element any bin adds, on the thread that adds it (decodebin adds its decoder on a streaming
// thread), before the element leaves its NULL state: the count is read when the codec opens.
gboolean elementAdded(GSignalInvocationHint *, guint count, const GValue *values, gpointer)
{
    const int threads = threadCount.load();
    if (count < 2 || threads <= 0)
        return TRUE;
    auto *element = GST_ELEMENT(g_value_get_object(&values[1]));
    GstElementFactory *factory = element ? gst_element_get_factory(element) : nullptr;
    if (!factory)
        return TRUE;
    const char *klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    if (!GStreamerDecoderThreads::appliesTo(GST_OBJECT_NAME(factory), klass))
        return TRUE;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads"))
        g_object_set(element, "max-threads", threads, nullptr);
    return TRUE; // stay installed
}

} // namespace

namespace GStreamerDecoderThreads {

bool appliesTo(const char *factoryName, const char *klass)
{
    return factoryName && klass && std::strncmp(factoryName, "avdec_", 6) == 0 && std::strstr(klass, "Decoder")
        && std::strstr(klass, "Video");
}

bool limit(int threads)
{
    if (!GStreamerPreload::initialize())
        return false;
    threadCount.store(threads > 0 ? threads : 0);
    static std::once_flag once;
    std::call_once(once, [] {
        g_signal_add_emission_hook(
            g_signal_lookup("element-added", GST_TYPE_BIN), 0, elementAdded, nullptr, nullptr);
    });
    return true;
}

int current()
{
    return threadCount.load();
}

} // namespace GStreamerDecoderThreads

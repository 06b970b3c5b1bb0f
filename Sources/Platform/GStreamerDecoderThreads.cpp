#include "Platform/GStreamerDecoderThreads.h"

#include "Platform/GStreamerElementWatch.h"

#include <gst/gst.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<int> threadCount {0};

// Set before the element leaves its NULL state: the count is read when the codec opens.
void elementAdded(GstElement *element, const char *factoryName, const char *klass)
{
    const int threads = threadCount.load();
    if (threads <= 0 || !GStreamerDecoderThreads::appliesTo(factoryName, klass))
        return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads"))
        g_object_set(element, "max-threads", threads, nullptr);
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
    static const bool watching = GStreamerElementWatch::add(elementAdded);
    if (!watching)
        return false;
    threadCount.store(threads > 0 ? threads : 0);
    return true;
}

int current()
{
    return threadCount.load();
}

} // namespace GStreamerDecoderThreads

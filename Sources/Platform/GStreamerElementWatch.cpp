#include "Platform/GStreamerElementWatch.h"

#include "Platform/GStreamerPreload.h"

#include <gst/gst.h>

namespace {

gboolean elementAdded(GSignalInvocationHint *, guint count, const GValue *values, gpointer data)
{
    if (count < 2)
        return TRUE;
    auto *element = GST_ELEMENT(g_value_get_object(&values[1]));
    GstElementFactory *factory = element ? gst_element_get_factory(element) : nullptr;
    if (!factory)
        return TRUE;
    const char *name = GST_OBJECT_NAME(factory);
    const char *klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    if (name && klass)
        (*static_cast<const GStreamerElementWatch::Watch *>(data))(element, name, klass);
    return TRUE; // stay installed
}

} // namespace

namespace GStreamerElementWatch {

bool add(Watch watch)
{
    if (!GStreamerPreload::initialize())
        return false;
    g_signal_add_emission_hook(g_signal_lookup("element-added", GST_TYPE_BIN), 0, elementAdded, new Watch(watch),
        [](gpointer data) { delete static_cast<Watch *>(data); });
    return true;
}

} // namespace GStreamerElementWatch

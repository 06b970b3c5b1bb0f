#pragma once

struct _GstElement;

// Lets this process's GStreamer tuning see every element any bin adds: the demuxers whose seeks it rewrites and the
// decoders whose threads it limits. A watch runs on the thread that adds the element (decodebin adds its demuxer and
// decoders on a streaming thread), before the element leaves its NULL state.
namespace GStreamerElementWatch {

// `factoryName` and `klass` are the element's factory's name and class (as "Codec/Decoder/Video"), never null.
using Watch = void (*)(_GstElement *element, const char *factoryName, const char *klass);

// Calls `watch` for every element a bin adds from now on, for as long as the process runs. Initialises GStreamer
// when nothing has yet; false when it cannot be. Each call adds one more watch: callers add theirs once.
bool add(Watch watch);

} // namespace GStreamerElementWatch

#pragma once

#include <string>
#include <vector>

// The GStreamer objects still alive as a process ends, for the sanitized program run. A reference kept on a
// GStreamer object is no leak to LeakSanitizer (the object is reachable through whoever kept it), and when a
// library's thread made the object, no frame of ours is on its allocation's stack either: only GStreamer's own count
// of live objects tells it. With GStreamer's leak tracer active (GST_TRACERS=leaks) and TOBREL_GSTREAMER_ALIVE naming
// where to write (tools/sanitizer-options), the process writes `<that>.<program>.<pid>` at its exit: "alive N", then
// one line per object left alive (its type, address, references, what GStreamer says of it). What is kept for the
// life of the process is left out: what GStreamer marks so itself (plug-ins, pad templates, static caps), the
// registry's features loaded since, and the media backend's device monitor with its providers. tools/sanitizer-reports
// fails a launch that left anything else. Plain C++ and GStreamer: without the tracer or the variable it does nothing.
namespace GStreamerLiveObjects {

// Arranges the report at the process's exit, once; call once GStreamer is initialised.
void reportAtExit();
// The objects GStreamer's leak tracer sees alive now, one line each; nothing when no leak tracer is active.
std::vector<std::string> alive();

} // namespace GStreamerLiveObjects

#pragma once

#include <functional>

class QObject;

// GStreamer's one-time costs, paid on a background thread: reading the plug-in registry and loading the plug-ins a
// stream player needs (the HTTP source, the HLS and MPEG-TS demuxers, the H.264 and AAC decoders, and the audio
// sinks and device providers the media backend probes when its first player is made). Without this the first
// QMediaPlayer and its first source load them on the main thread, seconds on a busy machine. Started when a stream
// is about to be played, never at launch.
namespace GStreamerPreload {

// Starts the loading once per process and returns at once.
void start();
// Blocks until GStreamer is initialised (once per process, shared with every other user); false when it cannot be.
bool initialize();
// Initialises GStreamer on the blocking pool (a first start builds its plug-in registry there, seconds on a busy
// machine, where an end can leave it) and then runs `ready` on the main thread, unless `context` is gone; at once
// when it is initialised already. Main thread.
void whenInitialized(QObject *context, std::function<void()> ready);
// Whether the loading started by start() has finished.
bool finished();

} // namespace GStreamerPreload

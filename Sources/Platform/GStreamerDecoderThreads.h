#pragma once

// The thread count of the software video decoders (FFmpeg's, in GStreamer) in this process's players. FFmpeg's
// frame threading holds back one frame per extra thread before it gives the first one, after opening and after
// every seek; with a thread per core, its default, a 1080p H.264 stream waits for a whole batch of frames before
// the first one shows, hundreds of milliseconds on a busy machine, and two panes open side by side. Two threads
// keep that wait to one frame and still decode faster than real time.
namespace GStreamerDecoderThreads {

// Applies `threads` to every FFmpeg video decoder a GStreamer bin of this process adds from now on (an earlier
// call's count is replaced). Initialises GStreamer when nothing has yet; false when it cannot be.
bool limit(int threads);
// The count decoders get now; 0 when no limit is set (the decoder's own default).
int current();
// Whether `factoryName` with the element class `klass` is a decoder the limit applies to.
bool appliesTo(const char *factoryName, const char *klass);

} // namespace GStreamerDecoderThreads

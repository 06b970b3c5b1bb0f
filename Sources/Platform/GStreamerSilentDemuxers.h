#pragma once

#include <QByteArray>

// Finds the demuxers that gave up without a word. decodebin keeps a demuxer's errors to itself while it brings the
// demuxer to PAUSED and links it on, and drops them once that went well (GStreamer 1.22's decodebin2). A demuxer
// reading a file starts its own thread at once: on a busy machine it can read the headers, find nothing it will
// play (an MP4 whose header claims a movie five times longer than its tracks) and stop within that window. The
// player then neither prerolls nor reports an error. Such a demuxer stands with its reading task paused before it
// made any stream.
namespace GStreamerSilentDemuxers {

// Watches every demuxer a bin of this process adds from now on. Initialises GStreamer when nothing has yet; false
// when it cannot be. Calling it again does nothing more.
bool watch();

// Whether a demuxer of the decoding bin reading `uri` (as the player gave it, percent-encoded) has stopped
// reading without making a stream. Any thread.
bool hasGivenUp(const QByteArray &uri);

} // namespace GStreamerSilentDemuxers

#pragma once

// Keeps the stream tags (codec, bit rate, container) from the sinks of this process's GStreamer pipelines. A sink
// turns each tag event it receives into a tag message on its pipeline's bus, and the media backend's player (Qt
// Multimedia 6.4) takes a reference on the tag list of every such message and never gives it back: each clip played
// left tens of tag lists behind for the life of the process. Nothing of ours reads a player's metadata; the size,
// length and rotation of a video come from our own probe (VideoProbe).
namespace GStreamerPlayerTags {

// Drops tag events at the sink pads of every sink and stream selector a bin of this process adds from now on
// (the selector keeps each stream's tags for the player to take the same way). Initialises GStreamer when nothing
// has yet; false when it cannot be. Calling it again does nothing more.
bool keepFromSinks();

} // namespace GStreamerPlayerTags

#pragma once

// Makes every seek of this process's GStreamer players land on the asked time. The players seek with a flush
// alone, and the MP4 demuxer then snaps the new segment to a key frame: a pane sent to 4.0 s shows the key frame
// at 3.2 s and plays on from there, so two panes sought to one time run apart by the distance to their key
// frames. Marked accurate, the demuxer still starts decoding at the key frame but the segment starts at the time
// asked, and the decoders drop the frames before it.
namespace GStreamerAccurateSeeks {

// Installs the rewrite for every demuxer a GStreamer bin of this process adds from now on. Initialises GStreamer
// when nothing has yet; false when it cannot be. Calling it again does nothing more.
bool enable();

// The seek flags a rewritten seek carries (GstSeekFlags as an integer): accurate added unless the seek asks for
// key frames or already is accurate.
int rewrittenFlags(int flags);

} // namespace GStreamerAccurateSeeks

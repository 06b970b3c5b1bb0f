#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One frame of a local video file decoded with ffmpeg's libraries, the way the ffmpeg program shoots it: the first
// frame at or after a time (counted from the file's start), stood upright by the stream's display matrix, converted
// to RGB and, when a box is given, fitted into it with proportions kept (a codec that decodes at a reduced size, as
// Motion JPEG does, decodes so when the box is much smaller than the frame: the same picture up to rounding). Runs
// inside the still helper only, so that a hostile file can bring down nothing but the helper.
namespace StillDecoder {

struct Frame {
    int status = 0; // a StillProtocol::Status
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // width × height × 3, rows without padding
};

// `decoderThreads` as the program asks (0: as many as the decoder likes); `sliceThreads` above 1 decodes each frame's
// slices or tiles on that many threads instead, for a still decoded alone.
Frame decode(const std::string &path, double seconds, int boxWidth, int boxHeight, int decoderThreads,
    int sliceThreads = 0);

} // namespace StillDecoder

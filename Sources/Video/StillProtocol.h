#pragma once

#include <cstdint>

// The messages between the program and its still helper (tobrel-still), over the helper's standard input and
// output (read and written whole through Platform/HelperStream.h). Both ends come from one build, so fields travel in the machine's own byte order. A request is a
// StillRequestHeader followed by `pathLength` bytes of the UTF-8 path; an answer is a StillAnswerHeader followed by
// `width` × `height` × 3 bytes of R, G, B, row after row, without padding. Answers carry the request's id and may
// come in any order: the helper works on several requests at once.
namespace StillProtocol {

inline constexpr std::uint32_t requestMagic = 0x5453424f; // "OBST"
inline constexpr std::uint32_t maxPathLength = 16384;
// The largest frame an answer may carry: 16384 × 16384 pixels.
inline constexpr std::int64_t maxPixels = std::int64_t(16384) * 16384;

enum Status : std::int32_t {
    ok = 0,
    unreadable = 1, // the file does not open, or holds no video the decoder knows
    noFrame = 2,    // no frame at or after the time
    failed = 3,     // decoding, turning or scaling failed (out of memory among others)
    badRequest = 4,
};

struct StillRequestHeader {
    std::uint32_t magic = requestMagic;
    std::uint32_t id = 0;
    double seconds = 0;       // from the start of the file; the first frame at or after it
    std::int32_t boxWidth = 0; // fitted into this box, proportions kept (scaled up or down); 0 × 0: full size
    std::int32_t boxHeight = 0;
    std::int32_t decoderThreads = 0; // 0: as many as the decoder likes
    std::uint32_t pathLength = 0;
};

struct StillAnswerHeader {
    std::uint32_t id = 0;
    std::int32_t status = failed;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

} // namespace StillProtocol

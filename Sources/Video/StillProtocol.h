#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <unistd.h>

// The messages between the program and its still helper (tobrel-still), over the helper's standard input and
// output. Both ends come from one build, so fields travel in the machine's own byte order. A request is a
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

// Whole messages over the pipe: a short read or write is continued, an interrupted one retried; false at the end
// of the stream or on an error.
inline bool readFully(int fd, void *buffer, size_t size)
{
    auto *bytes = static_cast<char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

inline bool writeFully(int fd, const void *buffer, size_t size)
{
    const auto *bytes = static_cast<const char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace StillProtocol

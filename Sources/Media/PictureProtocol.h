#pragma once

#include <cstdint>

// The messages between the program and its picture helper (tobrel-picture), over the helper's standard input and
// output. Both ends come from one build, so fields travel in the machine's own byte order. A request is a
// RequestHeader followed by `length` bytes of the picture file; the answer is an AnswerHeader followed, when the
// status is ok, by `width` × `height` × 4 bytes of premultiplied ARGB (QImage::Format_ARGB32_Premultiplied), row
// after row, without padding. A request with a preview side gets two answers from one reading of the file: the
// drawing at most that large first, then at its largest side (none after a first answer that is not ok), within one
// budget. One request at a time: the program bounds each job by the helper's processor time.
namespace PictureProtocol {

inline constexpr std::uint32_t requestMagic = 0x43495054; // "TPIC"
// A picture file's bytes at most: what a document's page or the inspector reads of one.
inline constexpr std::uint64_t maxBytes = std::uint64_t(64) << 20;
// The exit status of a helper that ran out of the address space the program allows it (a bound, as its processor
// time is).
inline constexpr int outOfMemoryStatus = 3;
// The longest side an answer may have.
inline constexpr std::int32_t maxSide = 16384;

enum Kind : std::uint32_t {
    svg = 1,
    svgz = 2, // gzip-compressed SVG
};

enum Status : std::int32_t {
    ok = 0,
    notWellFormed = 1,
    namesOtherFiles = 2,
    tooComplex = 3,
    badRequest = 4,
    // The drawing used up the processor time the request gave it before it was whole: a longer budget may draw it.
    overBudget = 5,
};

// What an answer that is ok may say of the drawing beside its pixels (AnswerHeader::notes, bits).
enum Note : std::int32_t {
    // A picture inside it (a data: address) is in a format the helper does not draw (HEIF, AVIF…): left out.
    pictureFormatLeftOut = 1,
};

struct RequestHeader {
    std::uint32_t magic = requestMagic;
    std::uint32_t kind = svg;
    std::int32_t largestSide = 4096; // the drawing is scaled down to fit a square this large
    std::int32_t budgetMilliseconds = 2000; // of the helper's processor time, checked as it reads and draws
    std::uint64_t length = 0;
    // Above 0: answer first with the drawing scaled down to fit a square this large (the preview), then as asked.
    std::int32_t previewSide = 0;
    std::int32_t reserved = 0;
};

struct AnswerHeader {
    std::int32_t status = badRequest;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t notes = 0; // Note bits
};

} // namespace PictureProtocol

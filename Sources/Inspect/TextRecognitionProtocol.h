#pragma once

#include <cstdint>

// The messages between the program and its text recognition helper (tobrel-ocr), over the helper's standard input
// and output (read and written whole through Platform/HelperStream.h). Both ends come from one build, so fields
// travel in the machine's own byte order. A request is a RecognitionRequest followed by `width` × `height` × 3 bytes
// of R, G, B, row after row, without padding; its answer is a RecognitionAnswer followed by `textLength` bytes of
// UTF-8: the recognized lines, each ending in "\n". One request at a time.
namespace TextRecognitionProtocol {

inline constexpr std::uint32_t requestMagic = 0x5243434f; // "OCCR"
// The largest page the helper takes, as many pixels as the program reduces an image to.
inline constexpr std::int64_t maxPixels = 16 * 1000 * 1000;
inline constexpr std::uint32_t maxTextLength = 64u << 20;

enum Status : std::int32_t {
    ok = 0,
    noData = 1, // the languages' recognition data could not be loaded
    failed = 2, // tesseract could not recognize the page
    badRequest = 3,
};

struct RecognitionRequest {
    std::uint32_t magic = requestMagic;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct RecognitionAnswer {
    std::int32_t status = failed;
    std::uint32_t textLength = 0;
};

} // namespace TextRecognitionProtocol

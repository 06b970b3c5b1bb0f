#pragma once

#include <libheif/heif.h>

// libheif, loaded when first needed rather than linked: with it come the HEVC, AV1 and other codec libraries, which a
// launch that never meets a HEIF picture has no use for. Its functions are called through the table below, under
// their own names (`heif->heif_decode_image(…)`).
namespace HeifLibrary {

#define TOBREL_HEIF_FUNCTIONS(X)                                                                                   \
    X(heif_init)                                                                                                   \
    X(heif_check_filetype)                                                                                         \
    X(heif_have_decoder_for_format)                                                                                \
    X(heif_context_alloc)                                                                                          \
    X(heif_context_free)                                                                                           \
    X(heif_context_read_from_reader)                                                                               \
    X(heif_context_read_from_memory_without_copy)                                                                  \
    X(heif_context_get_number_of_top_level_images)                                                                 \
    X(heif_context_get_primary_image_handle)                                                                       \
    X(heif_decode_image)                                                                                           \
    X(heif_image_get_plane)                                                                                        \
    X(heif_image_get_width)                                                                                        \
    X(heif_image_get_height)                                                                                       \
    X(heif_image_release)                                                                                          \
    X(heif_image_handle_get_width)                                                                                 \
    X(heif_image_handle_get_height)                                                                                \
    X(heif_image_handle_get_ispe_width)                                                                            \
    X(heif_image_handle_get_ispe_height)                                                                           \
    X(heif_image_handle_get_luma_bits_per_pixel)                                                                   \
    X(heif_image_handle_get_chroma_bits_per_pixel)                                                                 \
    X(heif_image_handle_has_alpha_channel)                                                                         \
    X(heif_image_handle_release)

struct Functions {
#define TOBREL_HEIF_MEMBER(name) decltype(&::name) name = nullptr;
    TOBREL_HEIF_FUNCTIONS(TOBREL_HEIF_MEMBER)
#undef TOBREL_HEIF_MEMBER
};

// The library's functions, loaded and initialised at the first call from any thread; nothing when libheif is
// missing or lacks one of them (logged once): HEIF pictures are then not read.
const Functions *functions();

} // namespace HeifLibrary

// PNG files of the library's images: 8-bit RGBA, so that an ARGB pixel goes in and comes out
// of any PNG reader bit for bit, its alpha included (the mask's colour channels are kept
// where its alpha is 0).
#pragma once

#include <cstdint>
#include <vector>

namespace torvexa::recording {

// The whole PNG file of a width x height image of ARGB pixels (0xAARRGGBB), rows from the
// top: each row filtered by its left neighbour ("Sub") and the rows compressed with zlib.
std::vector<uint8_t> pngOf(const uint32_t* pixels, int32_t width, int32_t height);

}  // namespace torvexa::recording

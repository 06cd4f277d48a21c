/*
 * Turns an image of ARGB pixels into the bytes of a whole PNG file, held in memory. Each row is
 * filtered into a buffer of differences, the buffer is compressed in one zlib call, and the result
 * is wrapped between a header chunk and an end chunk. All chunks go through one helper that
 * appends length, type, data and checksum, so the output vector grows strictly in file order.
 */
#include "Png.h"

#include <zlib.h>

#include <cstring>

#include "RecordingFormat.h"

namespace torvexa::recording {

namespace {

constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t FILTER_SUB = 1;
// zlib's default: the images are written once, a frame or a range of them, not live.
constexpr int LEVEL = 6;

void putBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Length, type, data, and the CRC-32 of type and data.
void putChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t count) {
    putBigEndian32(out, static_cast<uint32_t>(count));
    // The checksum covers the type and the data but not the length, so the start is noted after
    // the length has been written.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (count > 0) out.insert(out.end(), data, data + count);
    putBigEndian32(out, crc32Of(out.data() + start, 4 + count));
}

}  // namespace

std::vector<uint8_t> pngOf(const uint32_t* pixels, int32_t width, int32_t height) {
    // One filter byte precedes each row's pixels: a width of 640 gives 2561 bytes.
    const size_t rowBytes = 1 + 4 * static_cast<size_t>(width);
    std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = &rows[rowBytes * static_cast<size_t>(y)];
        row[0] = FILTER_SUB;
        // Starts at zero again for every row, because PNG takes the pixel left of a row's first
        // one as zero.
        uint8_t left[4] = {0, 0, 0, 0};
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t pixel = pixels[static_cast<size_t>(y) * width + x];
            // PNG wants red, green, blue, alpha: 0xFF102030 becomes 10 20 30 FF.
            const uint8_t rgba[4] = {static_cast<uint8_t>(pixel >> 16),
                                     static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel),
                                     static_cast<uint8_t>(pixel >> 24)};
            for (int c = 0; c < 4; ++c) {
                // The difference wraps modulo 256, which a reader's addition undoes: 5 after 250
                // is stored as 11, and 250 + 11 gives 5 again.
                row[1 + 4 * x + c] = static_cast<uint8_t>(rgba[c] - left[c]);
                left[c] = rgba[c];
            }
        }
    }
    // Goes in as the buffer's capacity; compress2 replaces it with the bytes really used, and only
    // those go into IDAT.
    uLongf compressedBytes = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> compressed(compressedBytes);
    if (compress2(compressed.data(), &compressedBytes, rows.data(), static_cast<uLong>(rows.size()),
                  LEVEL) != Z_OK) {
        // An empty vector means failure; a finished file has at least its signature.
        return {};
    }
    std::vector<uint8_t> out(SIGNATURE, SIGNATURE + sizeof SIGNATURE);
    uint8_t header[13] = {};
    for (int i = 0; i < 4; ++i) {
        // Most significant byte first: a width of 640 is written 00 00 02 80.
        header[i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (24 - 8 * i));
        header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (24 - 8 * i));
    }
    header[8] = 8;  // bits a channel
    header[9] = 6;  // RGBA; compression, filter method and interlace 0
    putChunk(out, "IHDR", header, sizeof header);
    putChunk(out, "IDAT", compressed.data(), compressedBytes);
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace torvexa::recording

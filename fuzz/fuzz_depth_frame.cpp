// One locked depth frame through the depth handler's conversion (copyAndConvertDepth), with
// the size the runtime reports taken from the input: negative, zero, odd, short, whole or
// larger than a frame.
//
// Input: 4 bytes, the reported size (signed, little-endian), then the frame's bytes.
//
// Checked: depthValues holds the frame's first min(size, 614,400) bytes and, past them, what
// it held before (a word copied in part keeps its high byte); every depth pixel is the grey
// of its word. ASan reports any read past the frame or write past the buffers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzCheck.h"
#include "ImageConversion.h"

namespace {

using namespace torvexa;
using namespace torvexa::frames;

// The grey pixel of a depth word, written out plainly: the high byte inverted into blue,
// green and red, opaque; a high byte of 0 is opaque black.
FUZZ_HARNESS uint32_t referenceGrey(uint16_t word) {
    const uint32_t high = word >> 8;
    if (high == 0) return 0xFF000000u;
    const uint32_t grey = 255u - high;
    return 0xFF000000u | grey << 16 | grey << 8 | grey;
}

struct Tables {
    std::unique_ptr<uint32_t[]> grey{new uint32_t[65536]};
    // Words that differ from one to the next; depthValues' earlier contents are a window of
    // them that moves with the input, so a word wrongly overwritten or wrongly kept shows.
    std::unique_ptr<uint16_t[]> earlier{new uint16_t[2 * PIXEL_COUNT]};
    FUZZ_HARNESS Tables() {
        for (uint32_t word = 0; word < 65536; ++word)
            grey[word] = referenceGrey(static_cast<uint16_t>(word));
        for (uint32_t i = 0; i < 2 * PIXEL_COUNT; ++i)
            earlier[i] = static_cast<uint16_t>((i * 0x9E3779B1u) >> 13);
    }
};

// One conversion of `count` words into buffers of exactly `count` words, and its checks.
FUZZ_HARNESS void convertAndCheck(const Tables& tables, const unsigned char* bits, int32_t reported,
                                  uint16_t* values, uint32_t* pixels, uint16_t* expected,
                                  int32_t count, uint32_t seed) {
    const size_t words = static_cast<size_t>(count);
    std::memcpy(values, tables.earlier.get() + seed % PIXEL_COUNT, words * 2);
    std::memcpy(expected, values, words * 2);
    std::memset(pixels, 0x5A, words * 4);
    const size_t copied = reported <= 0 ? 0 : std::min(static_cast<size_t>(reported), words * 2);
    std::memcpy(expected, bits, copied);

    copyAndConvertDepth(bits, reported, values, pixels, count);

    if (std::memcmp(values, expected, words * 2) != 0) {
        size_t i = 0;
        while (values[i] == expected[i])
            ++i;
        FUZZ_CHECK(false, "size %d, count %d: word %zu is %04x, expected %04x (%s)", reported,
                   count, i, values[i], expected[i], i * 2 < copied ? "copied" : "kept");
    }
    for (size_t i = 0; i < words; ++i) {
        FUZZ_CHECK(pixels[i] == tables.grey[values[i]],
                   "size %d, count %d: pixel %zu is %08x for word %04x, expected %08x", reported,
                   count, i, pixels[i], values[i], tables.grey[values[i]]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Tables tables;
    // The handler's buffers: full size, allocated once, exactly PIXEL_COUNT long.
    static const std::unique_ptr<uint16_t[]> values(new uint16_t[PIXEL_COUNT]);
    static const std::unique_ptr<uint32_t[]> pixels(new uint32_t[PIXEL_COUNT]);
    static const std::unique_ptr<uint16_t[]> expected(new uint16_t[PIXEL_COUNT]);

    if (size < 4) return 0;
    int32_t reported;
    std::memcpy(&reported, data, sizeof reported);
    const uint8_t* frame = data + 4;
    const size_t present = size - 4;

    // The runtime's buffer holds at least the bytes it reports. Where the input has fewer, the
    // frame is padded by repeating its bytes. The conversion may read at most
    // min(size, 614,400) bytes, so a larger report is backed by that many only: ASan then
    // reports any read past what the handler may take.
    const size_t allowed =
        reported <= 0 ? 0 : std::min(static_cast<size_t>(reported), size_t{DEPTH_FRAME_BYTES});
    const size_t length = std::max(present, allowed);
    std::unique_ptr<unsigned char[]> bits(new unsigned char[length]);
    repeatBytes(bits.get(), length, frame, present);

    const uint32_t seed = static_cast<uint32_t>(reported) ^ static_cast<uint32_t>(present) << 7;
    convertAndCheck(tables, bits.get(), reported, values.get(), pixels.get(), expected.get(),
                    PIXEL_COUNT, seed);

    // The same frame over a short count, which the handler's full frame never reaches: counts
    // that are not a multiple of eight take the tails after the vector loops.
    const int32_t count = 1 + static_cast<int32_t>(size % 61);
    std::unique_ptr<uint16_t[]> shortValues(new uint16_t[count]);
    std::unique_ptr<uint32_t[]> shortPixels(new uint32_t[count]);
    std::unique_ptr<uint16_t[]> shortExpected(new uint16_t[count]);
    convertAndCheck(tables, bits.get(), reported, shortValues.get(), shortPixels.get(),
                    shortExpected.get(), count, seed);
    return 0;
}

// One colour frame through the colour pass: convertColorAndMask and each implementation in
// ColorPass.h that the CPU can run (scalar, SSE2, AVX2, AVX-512), against a plain single pass written
// here. The inputs are whole frames (or a shorter count), built from the fuzz input by
// repeating it.
//
// Input:
//   byte 0     flags: bits 0-1 the form of the coordinates (below), bits 2-3 the colour
//              words' misalignment in bytes, bit 4 a count read from the header instead of
//              PIXEL_COUNT
//   bytes 1-2  length in bytes of the colour segment (little-endian)
//   bytes 3-4  length in bytes of the depth segment
//   bytes 5-7  the count (modulo PIXEL_COUNT + 1), used when bit 4 is set
//   then the colour segment, the depth segment, and the rest: the coordinate segment.
// The colour and depth segments are repeated to the frame's length (an empty one gives a
// fixed pattern); the coordinate segment is read as entries, again and again, in one of these
// forms:
//   0  raw (x, y) int32 pairs, any values;
//   1  offsets: entries (dx int8, dy int8, run uint8) put run + 1 pixels each at their own
//      position moved by (dx, dy), so most groups map to consecutive colours (the vector
//      loads) and some cross the image's edges, the pixel itself or each other;
//   2  absolute runs: entries (x int32, y int32, run uint8, step int8) put pixel k of a run
//      of run + 1 at (x + k·step, y), wrapping: consecutive, repeated or wild positions
//      anywhere, on either side of the pixel itself;
//   3  jitter and holes: entries of one byte b a pixel put it at its own position moved by
//      dx = (b & 7) - 4 and dy = (b >> 3 & 3) - 1, or, when b's top three bits are set (one
//      entry in eight), outside the image in one of four ways (b & 3): depth edges and
//      scattered holes in every group, on either side of the pixel itself.
// Without a coordinate segment every pixel maps to its own position.
//
// Checked: every implementation's colour and mask equal the reference's for all count
// pixels, and the scalar code ends at the reference's source position. ASan reports any read
// outside the inputs: each ends where its allocation ends.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "ColorPass.h"
#include "FuzzCheck.h"
#include "ImageConversion.h"

namespace {

using namespace torvexa;
using namespace torvexa::frames;

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t take(int bytes) {
        uint32_t value = 0;
        for (int b = 0; b < bytes && at < size; ++b)
            value |= static_cast<uint32_t>(data[at++]) << (8 * b);
        return value;
    }
    // The next `length` bytes (fewer if the input ends first).
    const uint8_t* segment(size_t& length) {
        length = std::min(length, size - at);
        const uint8_t* start = data + at;
        at += length;
        return start;
    }
};

// A segment's bytes read one after another, from the start again after the last.
struct Cycle {
    const uint8_t* bytes;
    size_t length;
    size_t at = 0;
    FUZZ_HARNESS uint8_t next() {
        const uint8_t value = bytes[at];
        if (++at == length) at = 0;
        return value;
    }
    FUZZ_HARNESS uint32_t next32() {
        uint32_t value = next();
        value |= static_cast<uint32_t>(next()) << 8;
        value |= static_cast<uint32_t>(next()) << 16;
        return value | static_cast<uint32_t>(next()) << 24;
    }
};

// The buffers of one frame. Each input is placed so that its last element is the last of its
// allocation.
struct Frame {
    std::unique_ptr<unsigned char[]> colorBytes[4];  // one for each misalignment
    std::unique_ptr<uint16_t[]> depthBlock{new uint16_t[PIXEL_COUNT]};
    std::unique_ptr<int32_t[]> coordinateBlock{new int32_t[2 * PIXEL_COUNT]};
    std::unique_ptr<uint32_t[]> previous{new uint32_t[PIXEL_COUNT]};
    std::unique_ptr<uint32_t[]> color{new uint32_t[PIXEL_COUNT]};
    std::unique_ptr<uint32_t[]> mask{new uint32_t[PIXEL_COUNT]};
    std::unique_ptr<uint32_t[]> expectedColor{new uint32_t[PIXEL_COUNT]};
    std::unique_ptr<uint32_t[]> expectedMask{new uint32_t[PIXEL_COUNT]};
    // What an implementation finds in its output buffers before it runs: neither this frame's
    // colours (opaque) nor the previous frame's, so a pixel read from the wrong buffer or
    // never written shows.
    std::unique_ptr<uint32_t[]> staleColor{new uint32_t[PIXEL_COUNT]};
    std::unique_ptr<uint32_t[]> staleMask{new uint32_t[PIXEL_COUNT]};

    FUZZ_HARNESS Frame() {
        for (int m = 0; m < 4; ++m)
            colorBytes[m].reset(new unsigned char[4 * static_cast<size_t>(PIXEL_COUNT) + m]);
        for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
            const uint32_t n = static_cast<uint32_t>(i);
            // The previous frame (opaque, as the colour pass leaves it).
            previous[i] = 0xFF000000u | (n * 0x9E3779B1u) >> 8;
            staleColor[i] = 0x5A000000u | (n * 0x2545F491u) >> 8;
            staleMask[i] = 0xA5000000u | (n * 0x61C88647u) >> 8;
        }
    }

    FUZZ_HARNESS void resetOutputs() {
        std::memcpy(color.get(), staleColor.get(), sizeof(uint32_t) * PIXEL_COUNT);
        std::memcpy(mask.get(), staleMask.get(), sizeof(uint32_t) * PIXEL_COUNT);
    }
};

FUZZ_HARNESS void buildColorAndDepth(const uint8_t* colorSegment, size_t colorLength,
                                     const uint8_t* depthSegment, size_t depthLength,
                                     unsigned char* colorWords, uint16_t* depth, int32_t count) {
    if (colorLength != 0) {
        repeatBytes(colorWords, 4 * static_cast<size_t>(count), colorSegment, colorLength);
    } else {
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t word = static_cast<uint32_t>(i) * 0x01030507u;
            std::memcpy(colorWords + 4 * static_cast<size_t>(i), &word, sizeof word);
        }
    }
    if (depthLength != 0) {
        repeatBytes(reinterpret_cast<unsigned char*>(depth), 2 * static_cast<size_t>(count),
                    depthSegment, depthLength);
    } else {
        for (int32_t i = 0; i < count; ++i)
            depth[i] = static_cast<uint16_t>(i % 11);  // player bits in most, not all
    }
}

FUZZ_HARNESS void buildCoordinates(uint32_t form, const uint8_t* segment, size_t length,
                                   int32_t* coordinates, int32_t count) {
    if (length == 0) {
        for (int32_t i = 0; i < count; ++i) {
            coordinates[2 * i] = i % FRAME_WIDTH;
            coordinates[2 * i + 1] = i / FRAME_WIDTH;
        }
        return;
    }
    if (form == 0) {
        repeatBytes(reinterpret_cast<unsigned char*>(coordinates), 8 * static_cast<size_t>(count),
                    segment, length);
        return;
    }
    Cycle entries{segment, length};
    if (form == 3) {
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t b = entries.next();
            int32_t x = i % FRAME_WIDTH + static_cast<int32_t>(b & 7) - 4;
            int32_t y = i / FRAME_WIDTH + static_cast<int32_t>(b >> 3 & 3) - 1;
            if (b >> 5 == 7) {
                static const int32_t outside[4][2] = {
                    {-1, 0}, {FRAME_WIDTH, 0}, {0, -1}, {INT32_MIN, INT32_MAX}};
                x = outside[b & 3][0] == 0 ? x : outside[b & 3][0];
                y = outside[b & 3][1] == 0 ? y : outside[b & 3][1];
            }
            coordinates[2 * i] = x;
            coordinates[2 * i + 1] = y;
        }
        return;
    }
    int32_t runLeft = 0;
    uint32_t runX = 0, runY = 0, step = 0, k = 0;
    int32_t dx = 0, dy = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t x, y;
        if (form == 2) {
            if (runLeft == 0) {
                runX = entries.next32();
                runY = entries.next32();
                runLeft = entries.next() + 1;
                step = static_cast<uint32_t>(static_cast<int8_t>(entries.next()));
                k = 0;
            }
            x = runX + k++ * step;
            y = runY;
        } else {
            if (runLeft == 0) {
                dx = static_cast<int8_t>(entries.next());
                dy = static_cast<int8_t>(entries.next());
                runLeft = entries.next() + 1;
            }
            x = static_cast<uint32_t>(i % FRAME_WIDTH + dx);
            y = static_cast<uint32_t>(i / FRAME_WIDTH + dy);
        }
        --runLeft;
        coordinates[2 * i] = static_cast<int32_t>(x);
        coordinates[2 * i + 1] = static_cast<int32_t>(y);
    }
}

// The colour pass as one plain loop: one buffer, holding the previous frame, rewritten pixel
// by pixel, colour then mask; each mask pixel reads that buffer at the latest in-range
// position (0 before the first). Returns that position after the last pixel.
FUZZ_HARNESS int32_t referencePass(const unsigned char* colorWords, const uint16_t* depth,
                                   const int32_t* coordinates, const uint32_t* previous,
                                   uint32_t* buffer, uint32_t* mask, int32_t count) {
    std::memcpy(buffer, previous, sizeof(uint32_t) * PIXEL_COUNT);
    int64_t source = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t word;
        std::memcpy(&word, colorWords + 4 * static_cast<size_t>(i), sizeof word);
        buffer[i] = word | 0xFF000000u;
        const int64_t x = coordinates[2 * i];
        const int64_t y = coordinates[2 * i + 1];
        if (x >= 0 && x < FRAME_WIDTH && y >= 0 && y < FRAME_HEIGHT) source = y * FRAME_WIDTH + x;
        const uint32_t value = buffer[source];
        mask[i] = (depth[i] & 7) != 0 ? value | 0xFF000000u : value & 0x00FFFFFFu;
    }
    return static_cast<int32_t>(source);
}

FUZZ_HARNESS void compare(const char* name, const Frame& frame, const int32_t* coordinates,
                          int32_t count) {
    const size_t bytes = sizeof(uint32_t) * static_cast<size_t>(count);
    if (std::memcmp(frame.color.get(), frame.expectedColor.get(), bytes) == 0 &&
        std::memcmp(frame.mask.get(), frame.expectedMask.get(), bytes) == 0) {
        return;
    }
    int32_t i = 0;
    while (frame.color[i] == frame.expectedColor[i] && frame.mask[i] == frame.expectedMask[i])
        ++i;
    FUZZ_CHECK(false,
               "%s, count %d: pixel %d mapped to (%d, %d): colour %08x mask %08x, expected "
               "colour %08x mask %08x",
               name, count, i, coordinates[2 * i], coordinates[2 * i + 1], frame.color[i],
               frame.mask[i], frame.expectedColor[i], frame.expectedMask[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Frame frame;
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool avx512 = __builtin_cpu_supports("avx512f");

    Reader reader{data, size};
    const uint32_t flags = reader.take(1);
    size_t colorLength = reader.take(2);
    size_t depthLength = reader.take(2);
    const uint32_t countField = reader.take(3);
    const int32_t count =
        (flags & 16) != 0 ? static_cast<int32_t>(countField % (PIXEL_COUNT + 1)) : PIXEL_COUNT;
    const uint8_t* colorSegment = reader.segment(colorLength);
    const uint8_t* depthSegment = reader.segment(depthLength);
    size_t coordinateLength = size - reader.at;
    const uint8_t* coordinateSegment = reader.segment(coordinateLength);

    const int misalignment = static_cast<int>(flags >> 2 & 3);
    unsigned char* colorWords = frame.colorBytes[misalignment].get() + misalignment +
                                4 * static_cast<size_t>(PIXEL_COUNT - count);
    uint16_t* depth = frame.depthBlock.get() + (PIXEL_COUNT - count);
    int32_t* coordinates =
        frame.coordinateBlock.get() + 2 * static_cast<size_t>(PIXEL_COUNT - count);
    buildColorAndDepth(colorSegment, colorLength, depthSegment, depthLength, colorWords, depth,
                       count);
    buildCoordinates(flags & 3, coordinateSegment, coordinateLength, coordinates, count);

    const uint32_t* previous = frame.previous.get();
    const int32_t lastSource =
        referencePass(colorWords, depth, coordinates, previous, frame.expectedColor.get(),
                      frame.expectedMask.get(), count);

    frame.resetOutputs();
    convertColorAndMask(colorWords, depth, coordinates, previous, frame.color.get(),
                        frame.mask.get(), count);
    compare("convertColorAndMask", frame, coordinates, count);

    frame.resetOutputs();
    const int32_t end = colorAndMaskScalar(colorWords, depth, coordinates, previous,
                                           frame.color.get(), frame.mask.get(), 0, count, 0);
    compare("colorAndMaskScalar", frame, coordinates, count);
    FUZZ_CHECK(end == lastSource, "colorAndMaskScalar ended at position %d, expected %d", end,
               lastSource);

    frame.resetOutputs();
    colorAndMaskSse2(colorWords, depth, coordinates, previous, frame.color.get(), frame.mask.get(),
                     count, 0);
    compare("colorAndMaskSse2", frame, coordinates, count);

    if (avx2) {
        frame.resetOutputs();
        colorAndMaskAvx2(colorWords, depth, coordinates, previous, frame.color.get(),
                         frame.mask.get(), count, 0);
        compare("colorAndMaskAvx2", frame, coordinates, count);
    }
    if (avx512) {
        frame.resetOutputs();
        colorAndMaskAvx512(colorWords, depth, coordinates, previous, frame.color.get(),
                           frame.mask.get(), count, 0);
        compare("colorAndMaskAvx512", frame, coordinates, count);
    }
    return 0;
}

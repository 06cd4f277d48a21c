// Decodes PNG files on its own (chunks and their CRCs, zlib, the five row filters), for the
// export's tests, and prints for each file its size and the FNV-1a digest of its pixels as
// the library's ARGB ints (0xAARRGGBB, little-endian), the digest session_digests prints of
// the getters' images; with --pixel X Y, that pixel as hex too.
//
//   png-digest [--pixel X Y] FILE...
//
// Exit status: 0 when every file decoded, 1 otherwise (said on stderr).
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fnv1a.h"

namespace {

// PNG stores its integers most significant byte first, so the value is built by shifts, whatever
// the machine's own order: 00 00 02 80 gives 640. Each byte is widened to 32 bits before it is
// shifted.
uint32_t bigEndian32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// Picks whichever of a (left), b (above) and c (above left) lies nearest to a + b - c. Ties go to
// a, then b, and the order must stay, since the encoder predicted with the same one: for 10, 4, 8
// the estimate is 6, b and c are both 2 away, and b, 4, is returned.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Returns false with the reason in why. pixels is filled only on success, but width and height may
// already be set when a later step fails.
bool decode(const std::string& path, uint32_t& width, uint32_t& height,
            std::vector<uint32_t>& pixels, std::string& why) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        why = "cannot be opened";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0) {
        why = "no PNG signature";
        return false;
    }
    std::vector<uint8_t> compressed;
    bool header = false, end = false;
    for (size_t at = 8; !end;) {
        // A chunk takes at least 12 bytes: length, type and CRC, 4 each. The signature check makes
        // the size at least 8, so this unsigned subtraction does not wrap on the first pass.
        if (bytes.size() - at < 12) {
            why = "cut off";
            return false;
        }
        const uint32_t length = bigEndian32(&bytes[at]);
        if (bytes.size() - at - 12 < length) {
            why = "a chunk runs past the end";
            return false;
        }
        const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        const uint8_t* data = &bytes[at + 8];
        // The CRC covers the type and the data, but not the length field before them.
        const uLong crc = crc32(0, &bytes[at + 4], 4 + length);
        if (crc != bigEndian32(data + length)) {
            why = type + ": wrong CRC";
            return false;
        }
        if (type == "IHDR") {
            width = bigEndian32(data);
            height = bigEndian32(data + 4);
            // 8-bit RGBA, no interlace: what the export writes.
            if (length != 13 || data[8] != 8 || data[9] != 6 || data[12] != 0 || width == 0 ||
                height == 0 || width > 4096 || height > 4096) {
                why = "not an 8-bit RGBA image without interlace";
                return false;
            }
            header = true;
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks at arbitrary points, so they
            // are joined in file order and inflated once, after the loop.
            compressed.insert(compressed.end(), data, data + length);
        } else if (type == "IEND") {
            end = true;
        }
        at += 12 + length;
    }
    if (!header) {
        why = "no IHDR";
        return false;
    }
    const size_t stride = 4 * size_t{width};
    // Each row carries one filter byte ahead of its pixels: 640 pixels take 2561 bytes here.
    std::vector<uint8_t> rows((stride + 1) * height);
    // Goes in as the room available and comes back as the bytes inflated. A stream that is too
    // short can still return Z_OK, hence the second comparison.
    uLongf produced = rows.size();
    if (uncompress(rows.data(), &produced, compressed.data(), compressed.size()) != Z_OK ||
        produced != rows.size()) {
        why = "the image data does not inflate to its rows";
        return false;
    }
    std::vector<uint8_t> image(stride * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t filter = rows[y * (stride + 1)];
        const uint8_t* in = &rows[y * (stride + 1) + 1];
        uint8_t* out = &image[y * stride];
        const uint8_t* above = y > 0 ? &image[(y - 1) * stride] : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            // The neighbours are the same channel one pixel (4 bytes) back, taken from bytes
            // already rebuilt, not from the filtered input. Rows must therefore run top down and
            // bytes left to right. Neighbours outside the image count as 0.
            const int a = i >= 4 ? out[i - 4] : 0;
            const int b = above != nullptr ? above[i] : 0;
            const int c = i >= 4 && above != nullptr ? above[i - 4] : 0;
            int predicted;
            switch (filter) {
                case 0:
                    predicted = 0;
                    break;
                case 1:
                    predicted = a;
                    break;
                case 2:
                    predicted = b;
                    break;
                case 3:
                    // The sum is an int, so it keeps its ninth bit: 200 and 100 give 150.
                    predicted = (a + b) / 2;
                    break;
                case 4:
                    predicted = paeth(a, b, c);
                    break;
                default:
                    why = "row filter " + std::to_string(filter);
                    return false;
            }
            // Filter arithmetic is modulo 256: 250 plus a prediction of 10 stores 4.
            out[i] = static_cast<uint8_t>(in[i] + predicted);
        }
    }
    pixels.resize(size_t{width} * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* p = &image[4 * i];
        // From R, G, B, A bytes to an ARGB int: 11 22 33 FF becomes 0xFF112233.
        pixels[i] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    // -1 means no pixel was asked for.
    long pixelX = -1, pixelY = -1;
    if (argc > 3 && std::strcmp(argv[1], "--pixel") == 0) {
        pixelX = std::strtol(argv[2], nullptr, 10);
        pixelY = std::strtol(argv[3], nullptr, 10);
        first = 4;
    }
    int status = 0;
    for (int i = first; i < argc; ++i) {
        uint32_t width = 0, height = 0;
        std::vector<uint32_t> pixels;
        std::string why;
        if (!decode(argv[i], width, height, pixels, why)) {
            std::fprintf(stderr, "%s: %s\n", argv[i], why.c_str());
            // A bad file sets the exit status, but the files after it are still decoded and
            // printed.
            status = 1;
            continue;
        }
        // The ints as the JVM's int[] holds them on every build: little-endian.
        std::vector<uint8_t> little(4 * pixels.size());
        for (size_t p = 0; p < pixels.size(); ++p)
            for (int b = 0; b < 4; ++b)
                little[4 * p + b] = static_cast<uint8_t>(pixels[p] >> (8 * b));
        std::printf(
            "%s %ux%u %016llx", argv[i], width, height,
            static_cast<unsigned long long>(torvexa::testing::fnv1a(little.data(), little.size())));
        // A pixel outside this image is left out of the line without an error, as the files may
        // differ in size.
        if (pixelX >= 0 && pixelY >= 0 && pixelX < static_cast<long>(width) &&
            pixelY < static_cast<long>(height)) {
            std::printf(" %08x", pixels[static_cast<size_t>(pixelY) * width + pixelX]);
        }
        std::printf("\n");
    }
    return status;
}

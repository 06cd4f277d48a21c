// The simulated sensor's playback on any file at all: it must serve what reads of it (image
// frames with their records and mappings, skeleton frames with their smoothing, failed fetches)
// and then end, never crash, read out of bounds or keep more than its queues hold. Every
// entry it serves must be whole: its bytes those its record names, its mapping a whole one,
// its arrival never before the one served before it on its stream.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "Playback.h"
#include "RecordingChecksums.h"

using namespace torvexa;
using simulator::PlaybackStream;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (size > 0 && (data[0] & 1) != 0) {
        bytes.erase(bytes.begin());
        recording::fixChecksums(bytes);
    }
    // Playback reads a file, as it plays one.
    static const std::string path = "/tmp/torvexa-fuzz-playback-" + std::to_string(getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr, "%s cannot be written", path.c_str());
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);

    simulator::Playback playback;
    if (!playback.open(path, false)) return 0;
    for (const PlaybackStream stream :
         {PlaybackStream::depth, PlaybackStream::color, PlaybackStream::skeleton}) {
        playback.setWanted(stream, true);
    }
    uint64_t last[3] = {0, 0, 0};
    // Every entry a stream has, a stream at a time and then in turns; a file of N chunks
    // serves at most N entries.
    for (uint32_t served = 0, rounds = 0; rounds < 4 * bytes.size() + 16; ++rounds) {
        bool any = false;
        for (const PlaybackStream stream : {PlaybackStream::depth, PlaybackStream::color}) {
            simulator::RecordedImage image;
            if (!playback.nextImage(stream, image)) continue;
            any = true;
            ++served;
            const auto index = static_cast<uint32_t>(stream);
            FUZZ_CHECK(image.arrival >= last[index], "arrivals go forward");
            last[index] = image.arrival;
            if (image.frame) {
                // The chunk's payload: the image record, then the locked bytes.
                const size_t locked = image.bytes.size() - image.lockedAt;
                FUZZ_CHECK(image.lockedAt <= image.bytes.size(), "locked bytes at %zu of %zu",
                           image.lockedAt, image.bytes.size());
                FUZZ_CHECK(locked == image.record.lockedBytes, "%zu bytes of %u", locked,
                           image.record.lockedBytes);
                FUZZ_CHECK(locked <= recording::MAX_IMAGE_BYTES, "%zu bytes", locked);
            }
            FUZZ_CHECK(!image.hasMapping || image.mapping.size() <= recording::MAX_MAPPING_BYTES,
                       "a mapping of %zu bytes", image.mapping.size());
        }
        simulator::RecordedSkeleton skeleton;
        if (playback.nextSkeleton(skeleton)) {
            any = true;
            ++served;
            FUZZ_CHECK(skeleton.arrival >= last[2], "arrivals go forward");
            last[2] = skeleton.arrival;
        }
        if (!any) break;
        FUZZ_CHECK(served <= bytes.size(), "%u entries from %zu bytes", served, bytes.size());
    }
    return 0;
}

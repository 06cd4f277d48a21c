// The frames the companion keeps for Java: a reader gets the last frame published, whole and
// with its own stamp, never one being filled, never the one it already has; a kind is kept
// only once asked for, and only when it is the library's whole 640 × 480 image.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "LatestFrames.h"

namespace torvexa::recorder {
namespace {

// What a read saw: the bytes' common value (or -1 if they were mixed), the extra part's (or
// -2 without one), and the stamp.
struct Seen {
    bool read = false;
    int bytes = -1;
    int extra = -2;
    FrameStamp stamp;
};

int commonValue(const uint8_t* bytes, size_t count) {
    for (size_t i = 1; i < count; ++i) {
        if (bytes[i] != bytes[0]) return -1;
    }
    return bytes[0];
}

Seen readOf(KeptFrame& frame, size_t bytes, size_t extraBytes, bool haveLast = false,
            uint32_t last = 0) {
    Seen seen;
    seen.read = frame.read(haveLast, last, [&](const KeptFrame::Copy& copy) {
        seen.bytes = commonValue(copy.bytes, bytes);
        if (copy.extra != nullptr) seen.extra = commonValue(copy.extra, extraBytes);
        seen.stamp = copy.stamp;
    });
    return seen;
}

TEST(KeptFrame, AReaderGetsTheLastPublishedFrameOnceWithWhatBelongsToIt) {
    KeptFrame frame(64, 16);
    const std::vector<uint8_t> one(64, 1), two(64, 2), extraOne(16, 11), extraTwo(16, 22);
    EXPECT_FALSE(readOf(frame, 64, 16).read) << "nothing published yet";

    frame.begin(1, 100, one.data());
    frame.add(1, extraOne.data());
    EXPECT_FALSE(readOf(frame, 64, 16).read) << "a frame being filled is not read";
    frame.publish();
    Seen seen = readOf(frame, 64, 16);
    ASSERT_TRUE(seen.read);
    EXPECT_EQ(1, seen.bytes);
    EXPECT_EQ(11, seen.extra);
    EXPECT_EQ(1u, seen.stamp.number);
    EXPECT_EQ(100, seen.stamp.timeStamp);
    EXPECT_EQ(1u, seen.stamp.kept);
    EXPECT_FALSE(readOf(frame, 64, 16, true, 1).read) << "the frame the reader has";
    EXPECT_TRUE(readOf(frame, 64, 16, true, 7).read);

    // An extra part for another frame is not attached; the front stays until the next publish.
    frame.begin(2, 200, two.data());
    frame.add(1, extraTwo.data());
    EXPECT_EQ(1, readOf(frame, 64, 16).bytes);
    frame.publish();
    seen = readOf(frame, 64, 16);
    EXPECT_EQ(2, seen.bytes);
    EXPECT_EQ(-2, seen.extra) << "frame 2 came without its extra part";
    EXPECT_EQ(200, seen.stamp.timeStamp);

    // A publish without a frame begun changes nothing, a second one neither.
    frame.publish();
    EXPECT_EQ(2, readOf(frame, 64, 16).bytes);
    // A frame begun again before it was published starts over.
    frame.begin(3, 300, one.data());
    frame.begin(4, 400, two.data());
    frame.add(3, extraOne.data());
    frame.publish();
    seen = readOf(frame, 64, 16);
    EXPECT_EQ(4u, seen.stamp.number);
    EXPECT_EQ(2, seen.bytes);
    EXPECT_EQ(-2, seen.extra);
    EXPECT_EQ(3u, seen.stamp.kept) << "frames 1, 2 and 4 were kept";

    // The runtime's numbers start again when the camera stream is reopened: a frame of the
    // number the reader has is a new one all the same, and it is read.
    const uint32_t held = seen.stamp.kept;
    frame.begin(4, 500, one.data());
    frame.publish();
    seen = readOf(frame, 64, 16, true, held);
    EXPECT_TRUE(seen.read) << "another frame numbered 4";
    EXPECT_EQ(1, seen.bytes);
    EXPECT_EQ(500, seen.stamp.timeStamp);
    EXPECT_FALSE(readOf(frame, 64, 16, true, seen.stamp.kept).read);
}

// One filler publishing as fast as it can, readers reading as fast as they can: every read is
// of one frame, its bytes, its extra part and its stamp all of the same number, and the numbers
// a reader sees never go back. The filler goes on until the readers have read a few hundred
// frames, however the threads are scheduled.
TEST(KeptFrame, ReadersNeverSeeTwoFramesMixed) {
    constexpr size_t BYTES = 4096, EXTRA = 512;
    constexpr uint32_t FRAMES = 3000;
    constexpr uint64_t READS = 300;
    KeptFrame frame(BYTES, EXTRA);
    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    std::atomic<uint64_t> reads{0};
    uint32_t published = 0;
    std::thread filler([&] {
        std::vector<uint8_t> bytes(BYTES), extra(EXTRA);
        for (uint32_t number = 1; number <= FRAMES || reads < READS; ++number) {
            std::memset(bytes.data(), static_cast<int>(number & 0xFF), BYTES);
            std::memset(extra.data(), static_cast<int>((number * 7) & 0xFF), EXTRA);
            frame.begin(number, number * 10, bytes.data());
            frame.add(number, extra.data());
            frame.publish();
            published = number;
            if (number > FRAMES) std::this_thread::yield();
        }
        done = true;
    });
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 3; ++reader) {
        readers.emplace_back([&] {
            uint32_t last = 0, lastKept = 0;
            while (!done) {
                const Seen seen = readOf(frame, BYTES, EXTRA, lastKept != 0, lastKept);
                if (!seen.read) continue;
                ++reads;
                lastKept = seen.stamp.kept;
                const uint32_t number = seen.stamp.number;
                if (seen.bytes != static_cast<int>(number & 0xFF) ||
                    seen.extra != static_cast<int>((number * 7) & 0xFF) ||
                    seen.stamp.timeStamp != number * 10 || number < last) {
                    ++faults;
                }
                last = number;
            }
        });
    }
    filler.join();
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, faults.load());
    EXPECT_GE(reads.load(), READS);
    EXPECT_EQ(published, readOf(frame, BYTES, EXTRA).stamp.number);
}

runtime::ImageFrame imageFrame(uint32_t number) {
    runtime::ImageFrame frame{};
    frame.frameNumber = number;
    frame.timeStamp = 1000 + number;
    return frame;
}

// The calls as the library makes them: a depth frame locked, mapped and unlocked, a colour
// frame locked, a skeleton frame smoothed. Nothing is kept until asked for; a depth frame
// comes with its mapping only when that was asked for too, and only the mapping made while
// it was locked.
TEST(LatestFrames, KeepsOnlyWhatWasAskedForAndWholeImages) {
    LatestFrames frames;
    std::vector<uint8_t> depth(KEPT_DEPTH_BYTES, 0x21), color(KEPT_COLOR_BYTES, 0x42);
    std::vector<int32_t> mapping(KEPT_MAPPING_WORDS, 0x03030303);
    runtime::SkeletonFrame skeleton{};
    skeleton.frameNumber = 9;
    const auto deliver = [&](uint32_t number, int32_t depthBytes, int32_t colorBytes) {
        const runtime::LockedFrame lockedDepth{1280, depthBytes, depth.data()};
        frames.depthLocked(imageFrame(number), lockedDepth);
        frames.depthMapped(number, mapping.data(), KEPT_MAPPING_WORDS);
        frames.depthUnlocked();
        const runtime::LockedFrame lockedColor{2560, colorBytes, color.data()};
        frames.colorLocked(imageFrame(number), lockedColor);
        skeleton.frameNumber = number;
        frames.skeletonSmoothed(skeleton);
    };
    const auto number = [](KeptFrame& kept, size_t bytes, size_t extraBytes) {
        const Seen seen = readOf(kept, bytes, extraBytes);
        return seen.read ? static_cast<int64_t>(seen.stamp.number) : -1;
    };

    deliver(1, KEPT_DEPTH_BYTES, KEPT_COLOR_BYTES);
    EXPECT_EQ(-1, number(frames.depth, KEPT_DEPTH_BYTES, 0));
    EXPECT_EQ(-1, number(frames.color, KEPT_COLOR_BYTES, 0));
    EXPECT_EQ(-1, number(frames.skeleton, sizeof skeleton, 0));

    frames.want(LatestFrames::Kind::depth);
    frames.want(LatestFrames::Kind::color);
    frames.want(LatestFrames::Kind::skeleton);
    deliver(2, KEPT_DEPTH_BYTES, KEPT_COLOR_BYTES);
    Seen seen = readOf(frames.depth, KEPT_DEPTH_BYTES, KEPT_MAPPING_WORDS * 4);
    EXPECT_EQ(2u, seen.stamp.number);
    EXPECT_EQ(1002, seen.stamp.timeStamp);
    EXPECT_EQ(0x21, seen.bytes);
    EXPECT_EQ(-2, seen.extra) << "the mapping was not asked for";
    EXPECT_EQ(2, number(frames.color, KEPT_COLOR_BYTES, 0));
    EXPECT_EQ(2, number(frames.skeleton, sizeof skeleton, 0));

    frames.want(LatestFrames::Kind::mapping);
    deliver(3, KEPT_DEPTH_BYTES, KEPT_COLOR_BYTES);
    seen = readOf(frames.depth, KEPT_DEPTH_BYTES, KEPT_MAPPING_WORDS * 4);
    EXPECT_EQ(3u, seen.stamp.number);
    EXPECT_EQ(0x03, seen.extra);

    // Images one byte short of the library's are not kept: the frames before stay.
    deliver(4, KEPT_DEPTH_BYTES - 1, KEPT_COLOR_BYTES - 1);
    EXPECT_EQ(3, number(frames.depth, KEPT_DEPTH_BYTES, 0));
    EXPECT_EQ(3, number(frames.color, KEPT_COLOR_BYTES, 0));
    EXPECT_EQ(4, number(frames.skeleton, sizeof skeleton, 0));

    // A mapping made for another frame than the one locked, or one too short, is left out.
    frames.depthLocked(imageFrame(5), runtime::LockedFrame{1280, KEPT_DEPTH_BYTES, depth.data()});
    frames.depthMapped(4, mapping.data(), KEPT_MAPPING_WORDS);
    frames.depthMapped(5, mapping.data(), KEPT_MAPPING_WORDS - 1);
    frames.depthUnlocked();
    seen = readOf(frames.depth, KEPT_DEPTH_BYTES, KEPT_MAPPING_WORDS * 4);
    EXPECT_EQ(5u, seen.stamp.number);
    EXPECT_EQ(-2, seen.extra);
    // A lock without bits keeps nothing, and the unlock after it publishes nothing.
    frames.depthLocked(imageFrame(6), runtime::LockedFrame{1280, KEPT_DEPTH_BYTES, nullptr});
    frames.depthUnlocked();
    EXPECT_EQ(5, number(frames.depth, KEPT_DEPTH_BYTES, 0));
}

}  // namespace
}  // namespace torvexa::recorder

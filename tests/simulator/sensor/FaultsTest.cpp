// Faults chosen by settings, as the library meets them through the runtime interface:
// failing fetches and locks, odd pitches and sizes, wild mappings, extreme skeleton values,
// and random faults drawn from a seed.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "SimulatorFixture.h"

namespace torvexa::simulator::testing {
namespace {

using runtime::ImageFrame;
using runtime::LockedFrame;
using runtime::SkeletonFrame;
using runtime::SkeletonPoint;

// The delivered frames must not be full of this byte themselves, or the padding counts below would
// prove nothing.
constexpr uint8_t PAD = 0xA5;
constexpr int32_t DEPTH_BYTES = 2 * PIXELS;
constexpr int32_t COLOR_BYTES = 4 * PIXELS;
// Paired with the bogus pointer in failed locks: a caller that ignores the status and walks the
// buffer would start near address zero and run for almost 2 GB.
constexpr int32_t GARBAGE_SIZE = 0x7FFFFFFF;
void* const GARBAGE_BITS = reinterpret_cast<void*>(uintptr_t{0x10});

class SimulatorFaults : public SimulatorTest {};

// A record filled with a byte no runtime writes, to see whether a call wrote it.
template <typename Record>
Record untouched() {
    // Needs a trivially copyable type, since the bytes are set directly and no constructor result
    // survives.
    Record record;
    std::memset(&record, 0xEE, sizeof record);
    return record;
}

template <typename Record>
bool same(const Record& a, const Record& b) {
    // Compares every byte, so even one field written by a call that should have left the record
    // alone is caught.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each case starts a fresh sensor with one faulty stream and delivers one frame to both. The other
// stream runs the same checks against normal values, so a fault that leaks across streams fails
// the test too.
TEST_F(SimulatorFaults, ImageFaultsShowInFetchAndLock) {
    const struct {
        const char* settings;
        uint32_t stream;  // the stream with the fault; the other behaves normally
        Status fetch;
        // Statuses can be configured by name or by number: 0x80070057 must come back as
        // INVALID_ARGUMENT.
        Status lock;
        // Read only when the fetch is expected to give OK; rows with a failing fetch leave both at
        // 0.
        int32_t pitch, size;
        bool garbage;  // the lock leaves garbage in the record
    } cases[] = {
        {"depth.fetch=fail", DEPTH, FAIL, 0, 0, 0, false},
        {"color.fetch=noFrame", COLOR, NO_FRAME, 0, 0, 0, false},
        // Success, yet nothing handed out: the record is left as it was.
        {"depth.fetch=initialising", DEPTH, INITIALISING, 0, 0, 0, false},
        {"depth.pitch=0", DEPTH, OK, OK, 0, DEPTH_BYTES, false},
        {"color.pitch=-7", COLOR, OK, OK, -7, COLOR_BYTES, false},
        {"depth.size=100", DEPTH, OK, OK, 1280, 100, false},
        {"depth.size=-5", DEPTH, OK, OK, 1280, -5, false},
        {"color.size=0", COLOR, OK, OK, 2560, 0, false},
        {"color.size=1228801", COLOR, OK, OK, 2560, COLOR_BYTES + 1, false},
        {"depth.size=2000000", DEPTH, OK, OK, 1280, 2000000, false},
        // Random faults make the buffers twice the frame; a larger size still gets its bytes.
        {"color.size=3000000;faults=random;faultRate=0", COLOR, OK, OK, 2560, 3000000, false},
        {"depth.lock=fail", DEPTH, OK, FAIL, 1280, GARBAGE_SIZE, true},
        {"color.lock=0x80070057", COLOR, OK, INVALID_ARGUMENT, 2560, GARBAGE_SIZE, true},
        {"color.lock=initialising", COLOR, OK, INITIALISING, 2560, COLOR_BYTES, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        // With the manual frame rate the test decides when a frame exists, so exactly one is
        // pending per stream when the fetches begin.
        configure((std::string("frameRate=manual;") + c.settings).c_str());
        Started s = start(DEPTH | COLOR);
        ASSERT_EQ(0, simulatorDeliver(0, DEPTH | COLOR));
        for (const uint32_t stream : {DEPTH, COLOR}) {
            SCOPED_TRACE(stream == DEPTH ? "depth" : "color");
            const bool faulty = stream == c.stream;
            const Handle handle = stream == DEPTH ? s.depth : s.color;
            const Handle event = stream == DEPTH ? s.depthEvent : s.colorEvent;
            const int32_t rowBytes = stream == DEPTH ? 1280 : 2560;
            const int32_t frameBytes = stream == DEPTH ? DEPTH_BYTES : COLOR_BYTES;

            ImageFrame frame = untouched<ImageFrame>();
            const Status fetched = s.sensor->getNextImageFrame(handle, 0, &frame);
            if (faulty && c.fetch != OK) {
                // Nothing handed out: the frame stays pending, the event set, and so it goes on.
                EXPECT_EQ(c.fetch, fetched);
                EXPECT_TRUE(same(untouched<ImageFrame>(), frame));
                EXPECT_TRUE(isSet(event));
                // The second fetch reuses the record and must fail alike, which shows the fault is
                // a lasting setting and not used up by the first call.
                EXPECT_EQ(c.fetch, s.sensor->getNextImageFrame(handle, 0, &frame));
                // No frame is held here, so there is nothing to lock or to give back.
                continue;
            }
            // Stops the test on failure, because the frameBuffer pointer would still hold the fill
            // bytes and the next call would follow it.
            ASSERT_EQ(OK, fetched);
            LockedFrame locked = untouched<LockedFrame>();
            const Status lock = frame.frameBuffer->lockFrame(0, &locked, nullptr, 0);
            EXPECT_EQ(faulty ? c.lock : OK, lock);
            // Holds for failed locks as well: they still report the normal row length, and only
            // size and bits are garbage.
            EXPECT_EQ(faulty ? c.pitch : rowBytes, locked.pitch);
            EXPECT_EQ(faulty ? c.size : frameBytes, locked.size);
            if (faulty && c.garbage) {
                EXPECT_EQ(GARBAGE_BITS, locked.bits);  // never to be followed
            } else {
                ASSERT_NE(nullptr, locked.bits);
                // Past the frame, or past a smaller reported size, the buffer holds padding:
                // as many bytes as the lock reports are readable.
                const auto* bytes = static_cast<const uint8_t*>(locked.bits);
                // Picture bytes end at the reported size or at the frame's end, whichever comes
                // first, and a negative size counts as none. For depth, size 100 gives data 100
                // and readable 614400, so 614300 bytes must be padding; size -5 makes all 614400
                // padding; size 2000000 gives data 614400 and 1385600 bytes of padding.
                const int32_t data = std::min(std::max(locked.size, 0), frameBytes);
                const int32_t readable = std::max(locked.size, frameBytes);
                int32_t padded = 0;
                for (int32_t i = data; i < readable; ++i)
                    padded += bytes[i] == PAD;
                // Comparing one total rather than each byte keeps a bad buffer from reporting up
                // to millions of failures. For an unchanged size both sides are 0.
                EXPECT_EQ(readable - data, padded);
            }
            EXPECT_EQ(OK, s.sensor->releaseImageFrame(handle, &frame));
        }
        EXPECT_EQ(0u, s.sensor->release());
        released(s.sensor);
    }
}

TEST_F(SimulatorFaults, SkeletonFetchFaultWritesNothingAndKeepsTheFramePending) {
    // OK is among the statuses on purpose: the call then reports success yet writes nothing and
    // leaves the event set, so the status alone does not tell a caller that the record was filled.
    for (const Status status : {FAIL, NO_FRAME, OK}) {
        SCOPED_TRACE(status);
        // The number is passed in decimal, with a minus sign for failures.
        configure(("frameRate=manual;skeleton.fetch=" + std::to_string(status)).c_str());
        Started s = start(SKELETON);
        ASSERT_EQ(0, simulatorDeliver(0, SKELETON));
        SkeletonFrame frame = untouched<SkeletonFrame>();
        EXPECT_EQ(status, s.sensor->getNextSkeletonFrame(0, &frame));
        EXPECT_TRUE(same(untouched<SkeletonFrame>(), frame));
        EXPECT_TRUE(isSet(s.skeletonEvent));
        EXPECT_EQ(0u, s.sensor->release());
        released(s.sensor);
    }
}

TEST_F(SimulatorFaults, WildMappingReplacesEveryFifthPixelInTurn) {
    configure("mapping=wild");
    Started wild = start(0);
    // The first sensor has to keep the settings it was started with, as the mapping calls come
    // only after this change.
    configure("");
    Started normal = start(0);
    ASSERT_NE(nullptr, wild.sensor);
    ASSERT_NE(nullptr, normal.sensor);
    std::vector<uint16_t> depth = renderedDepth(1);
    // Two values per pixel, x then y, hence twice the pixel count here and in the calls.
    std::vector<int32_t> expected(2 * PIXELS);
    std::vector<int32_t> out(2 * PIXELS);
    ASSERT_EQ(OK, normal.sensor->mapDepthToColorCoordinates(2, 2, PIXELS, depth.data(), 2 * PIXELS,
                                                            expected.data()));
    ASSERT_EQ(OK, wild.sensor->mapDepthToColorCoordinates(2, 2, PIXELS, depth.data(), 2 * PIXELS,
                                                          out.data()));
    constexpr int32_t LOWEST = std::numeric_limits<int32_t>::min();
    constexpr int32_t HIGHEST = std::numeric_limits<int32_t>::max();
    // The first four lie just outside a 640 by 480 picture: left, right, below and above. The rest
    // are far enough out to overflow careless index arithmetic such as y * width + x.
    const int32_t pairs[7][2] = {{-1, 0},           {640, 0},     {0, 480},           {0, -1},
                                 {LOWEST, HIGHEST}, {HIGHEST, 5}, {1000000, -1000000}};
    for (int i = 0; i < PIXELS; ++i) {
        // Pixels 0, 5, 10 and so on take the pairs in order: pixel 30 gets pair 6 and pixel 35
        // starts again at pair 0. Pixel 7 is no multiple of 5, so it must match the normal
        // sensor's result.
        const int32_t x = i % 5 == 0 ? pairs[i / 5 % 7][0] : expected[2 * i];
        const int32_t y = i % 5 == 0 ? pairs[i / 5 % 7][1] : expected[2 * i + 1];
        ASSERT_EQ(x, out[2 * i]) << i;
        ASSERT_EQ(y, out[2 * i + 1]) << i;
    }
}

// The values skeleton.values=extreme cycles through by joint index, as documented.
bool isExpected(int kind, const SkeletonPoint& p) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Point {
        float x, y, z;
    };
    // The order is part of the contract, as the index is the kind. The last entry is subnormal in
    // all three coordinates.
    const Point expected[12] = {
        {NAN, NAN, NAN},         {inf, inf, inf}, {-inf, -inf, -inf}, {1e30f, 1e30f, 2},
        {-1e30f, -1e30f, 2},     {0.5f, 0.5f, 0}, {0.5f, 0.5f, -2},   {1, 1, FLT_EPSILON},
        {1, 1, 2 * FLT_EPSILON}, {1, 1, 1e-30f},  {1e20f, 0, 1},      {1e-40f, -1e-40f, 1e-39f},
    };
    // Callers pass an offset plus a joint index without wrapping it, so 23 means entry 11. The
    // kind must not be negative.
    const Point& e = expected[kind % 12];
    // NaN never equals itself, so without the special case entry 0 could not match.
    auto equal = [](float a, float b) { return std::isnan(a) ? std::isnan(b) : a == b; };
    return equal(e.x, p.x) && equal(e.y, p.y) && equal(e.z, p.z) && p.w == 1.0f;
}

TEST_F(SimulatorFaults, ExtremeSkeletonValuesAreTheDocumentedOnes) {
    configure("skeleton.values=extreme");
    const struct {
        int32_t trackingState;
        uint32_t trackingId;
        // Each slot enters the cycle of 12 at its own offset, so the same joint index meets a
        // different value in each of the four slots.
        int firstKind;
    } slots[4] = {
        {2, 0xFFFFFFFFu, 0}, {2, 0x80000000u, 6}, {-1, 0xFFFFFFFFu, 3}, {7, 0x80000000u, 9}};
    // Two distant frame numbers show that the values do not change from frame to frame.
    for (const uint32_t frame : {1u, 77u}) {
        const SkeletonFrame skeletons = renderedSkeletons(frame);
        // Joint 11 of slot 0 is kind 11, whose x is 1e-40. A floating-point mode that treats
        // subnormals as zero could let the == in isExpected pass for a plain 0, so the class is
        // checked separately.
        EXPECT_EQ(1, std::fpclassify(skeletons.skeletons[0].jointPositions[11].x) == FP_SUBNORMAL);
        for (int slot = 0; slot < 4; ++slot) {
            SCOPED_TRACE(slot);
            const runtime::SkeletonRecord& record = skeletons.skeletons[slot];
            EXPECT_EQ(slots[slot].trackingState, record.trackingState);
            EXPECT_EQ(slots[slot].trackingId, record.trackingId);
            // The position continues the cycle after the 20 joints. In slot 0 that is kind 20,
            // entry 8, with z at twice FLT_EPSILON; in slot 1 it is kind 26, entry 2, all minus
            // infinity.
            EXPECT_TRUE(isExpected(slots[slot].firstKind + 20, record.position));
            for (int joint = 0; joint < 20; ++joint) {
                EXPECT_TRUE(isExpected(slots[slot].firstKind + joint, record.jointPositions[joint]))
                    << joint;
                // Slot 1 is reported with the same tracking state as slot 0 but has the wild joint
                // states, so a good skeleton state does not imply good joints.
                const int32_t state = slot == 0 ? 2 : joint % 2 == 0 ? -1 : 7;
                EXPECT_EQ(state, record.jointStates[joint]) << joint;
            }
        }
    }
}

// One run of calls under random faults, each call's outcome written down in call order.
struct Outcomes {
    // Entries carry the exact value, such as the pitch itself, so that two runs can be compared
    // call by call; kinds drops most of that detail.
    std::vector<std::string> calls;
    std::set<std::string> kinds;  // every kind of fault seen
};

std::string hex(Status status) {
    char text[16];
    // The cast prints a negative status as its 32-bit pattern, always eight digits, which is the
    // form the expected kinds are written in.
    std::snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(status));
    return text;
}

std::string sizeKind(int32_t size, int32_t frameBytes) {
    if (size < 0) return "negative";
    if (size == 0) return "zero";
    // Tested before oddness, so one byte more than the frame is "huge" and not "odd". Below the
    // frame size, 101 is "odd" and 100 is "short".
    if (size > frameBytes) return "huge";
    if (size % 2 == 1) return "odd";
    return size < frameBytes ? "short" : "whole";
}

class SimulatorRandomFaults : public SimulatorTest {
protected:
    Outcomes run(const std::string& randomSettings, int rounds) {
        configure(("frameRate=manual;stamp=1;faults=random;" + randomSettings).c_str());
        Outcomes outcomes;
        Started s = start(DEPTH | COLOR | SKELETON);
        if (s.sensor == nullptr) return outcomes;
        std::vector<uint16_t> depth = renderedDepth(1);
        std::vector<int32_t> mapping(2 * PIXELS);
        // A kind is given only for faults; a normal outcome enters the call list alone, so an
        // empty set of kinds means a run without faults.
        auto note = [&](const std::string& call, const std::string& kind = "") {
            outcomes.calls.push_back(call);
            if (!kind.empty()) outcomes.kinds.insert(kind);
        };
        for (int round = 0; round < rounds; ++round) {
            simulatorDeliver(0, DEPTH | COLOR | SKELETON);
            for (const uint32_t stream : {DEPTH, COLOR}) {
                const Handle handle = stream == DEPTH ? s.depth : s.color;
                const int32_t rowBytes = stream == DEPTH ? 1280 : 2560;
                const int32_t frameBytes = stream == DEPTH ? DEPTH_BYTES : COLOR_BYTES;
                ImageFrame frame = untouched<ImageFrame>();
                const Status fetched = s.sensor->getNextImageFrame(handle, 0, &frame);
                if (fetched != OK) {
                    // NO_FRAME with the event clear is the honest answer when nothing is pending
                    // and is not noted. With the event set a frame was waiting, so the same status
                    // is a fault.
                    if (fetched != NO_FRAME ||
                        isSet(stream == DEPTH ? s.depthEvent : s.colorEvent)) {
                        note("fetch " + hex(fetched), "fetch " + hex(fetched));
                    }
                    EXPECT_TRUE(same(untouched<ImageFrame>(), frame));
                    continue;
                }
                // Each lock draws on its own.
                for (int lock = 0; lock < 3; ++lock) {
                    LockedFrame locked{};
                    const Status status = frame.frameBuffer->lockFrame(0, &locked, nullptr, 0);
                    // Only negative statuses are failures. The branches then test pitch before
                    // size, so each lock notes exactly one outcome.
                    if (status < 0) {
                        EXPECT_EQ(GARBAGE_BITS, locked.bits);
                        note("lock " + hex(status), "lock status");
                    } else if (locked.pitch != rowBytes) {
                        note("pitch " + std::to_string(locked.pitch), "pitch");
                    } else if (locked.size != frameBytes) {
                        note("size " + std::to_string(locked.size),
                             "size " + sizeKind(locked.size, frameBytes));
                        // Whatever positive size is reported can be read.
                        const auto* bytes = static_cast<const uint8_t*>(locked.bits);
                        int32_t padded = 0;
                        for (int32_t i = frameBytes; i < locked.size; ++i)
                            padded += bytes[i] == PAD;
                        // Sizes at or below the frame skip the loop and expect 0. The subtraction
                        // is done in 64 bits because a very negative size minus the frame size
                        // would overflow 32.
                        EXPECT_EQ(std::max<int64_t>(int64_t{locked.size} - frameBytes, 0), padded);
                    } else {
                        note("lock ok");
                    }
                }
                EXPECT_EQ(OK, s.sensor->releaseImageFrame(handle, &frame));
            }
            EXPECT_EQ(OK, s.sensor->mapDepthToColorCoordinates(2, 2, PIXELS, depth.data(),
                                                               2 * PIXELS, mapping.data()));
            int wild = 0, moved = 0;
            for (int i = 0; i < PIXELS; ++i) {
                // Without a fault this run maps each pixel to itself: pixel 645 to column 5 of row
                // 1.
                const bool identity =
                    mapping[2 * i] == i % WIDTH && mapping[2 * i + 1] == i / WIDTH;
                if (!identity) (i % 5 == 0 ? wild : moved) += 1;
            }
            // Checked first, since a random mapping may change multiples of 5 as well. A wild one
            // changes those alone, and all of them, because none of its pairs lies inside the
            // picture: 61440 of 307200 pixels.
            if (moved > 0) {
                note("map random", "map random");
            } else if (wild == PIXELS / 5) {
                note("map wild", "map wild");
            } else {
                // Some but not all of the multiples of 5 changed would be neither kind of mapping.
                EXPECT_EQ(0, wild);
                note("map ok");
            }
            SkeletonFrame skeletons = untouched<SkeletonFrame>();
            const Status fetched = s.sensor->getNextSkeletonFrame(0, &skeletons);
            if (fetched != OK) {
                note("skeleton " + hex(fetched), "skeleton status");
                EXPECT_TRUE(same(untouched<SkeletonFrame>(), skeletons));
            } else if (std::isnan(skeletons.skeletons[0].jointPositions[0].x)) {
                // Slot 0 starts the extreme values at kind 0, so its first joint is NaN, which
                // marks the whole frame as extreme.
                note("skeleton extreme", "skeleton extreme");
            } else {
                note("skeleton ok");
            }
        }
        EXPECT_EQ(0u, s.sensor->release());
        released(s.sensor);
        return outcomes;
    }
};

TEST_F(SimulatorRandomFaults, ALongRunMeetsEveryKindAndASeedRepeatsIt) {
    const Outcomes first = run("seed=7;faultRate=0.5", 200);
    const std::set<std::string> kinds = {
        "fetch 80004005", "fetch 83010001", "fetch 8007048F",  "fetch 80070057",
        "fetch 03010001", "lock status",    "pitch",           "size negative",
        "size zero",      "size odd",       "size short",      "size huge",
        "map wild",       "map random",     "skeleton status", "skeleton extreme",
    };
    // Looks only for missing kinds; any further kind the run meets is accepted.
    for (const std::string& kind : kinds)
        EXPECT_EQ(1u, first.kinds.count(kind)) << kind;
    // The same seed and calls give the same faults; another seed others.
    const Outcomes again = run("seed=7;faultRate=0.5", 50);
    // Fewer rounds are enough here: a repeat with the same seed must be a prefix of the long run,
    // since faults follow from the seed and the order of calls.
    const Outcomes other = run("seed=8;faultRate=0.5", 50);
    // Has to stop the test, as the three-iterator std::equal below would read past the end of a
    // shorter first list.
    ASSERT_LE(again.calls.size(), first.calls.size());
    EXPECT_TRUE(std::equal(again.calls.begin(), again.calls.end(), first.calls.begin()));
    // The size test comes first for the same reason: std::equal runs only when both lists are
    // equally long.
    EXPECT_FALSE(other.calls.size() == again.calls.size() &&
                 std::equal(other.calls.begin(), other.calls.end(), again.calls.begin()));
}

TEST_F(SimulatorRandomFaults, RateZeroNeverFailsAndRateOneAlwaysDoes) {
    const Outcomes never = run("seed=3;faultRate=0", 20);
    EXPECT_TRUE(never.kinds.empty());
    // At rate 1 no frame is ever handed out, so only fetches, mappings and skeletons show.
    const Outcomes always = run("seed=3;faultRate=1", 20);
    // rfind with position 0 is a prefix test. Any "map ok", "skeleton ok" or outcome of a lock
    // fails here.
    for (const std::string& call : always.calls) {
        EXPECT_TRUE(call.rfind("fetch", 0) == 0 || call == "map wild" || call == "map random" ||
                    call == "skeleton extreme" ||
                    (call.rfind("skeleton ", 0) == 0 && call != "skeleton ok"))
            << call;
    }
    // Each round notes four outcomes: two fetches, one mapping and one skeleton, 80 in all. A
    // fetch that found nothing pending would go unnoted and lower the total, so this also shows
    // that refused frames stay pending.
    EXPECT_EQ(20u * 4, always.calls.size());
}

}  // namespace
}  // namespace torvexa::simulator::testing

/*
 * Draws faults from a seeded generator and produces the bad data that goes with them: statuses,
 * pitches, sizes, pixel coordinates and skeleton values. The draws for locks, mappings and
 * skeletons first ask chance whether a fault happens, return one of kind none if not, and
 * otherwise draw its kind and details. They only describe the fault; scrambleCoordinates and
 * makeExtreme write bad values into the caller's data. The dice's state is all that carries over
 * between calls, so adding, removing or reordering a draw changes the faults that follow for the
 * same seed.
 */
#include "Faults.h"

#include <cfloat>
#include <limits>

#include "FrameFormat.h"
#include "Threads.h"
#include "Statuses.h"

namespace torvexa::simulator {

namespace {

constexpr int32_t INT32_LOWEST = std::numeric_limits<int32_t>::min();
constexpr int32_t INT32_HIGHEST = std::numeric_limits<int32_t>::max();

// In this order: a seed gives the same faults only while the order stays. Initialising is not
// a failure, yet nothing is handed out.
constexpr runtime::Status FETCH_STATUSES[] = {STATUS_FAIL, STATUS_NO_FRAME_READY,
                                              STATUS_NOT_CONNECTED, STATUS_INVALID_ARGUMENT,
                                              STATUS_INITIALISING};

constexpr runtime::Status LOCK_STATUSES[] = {STATUS_FAIL, STATUS_INVALID_ARGUMENT,
                                             STATUS_NOT_CONNECTED, STATUS_OUT_OF_MEMORY};

// Must match the branches of extremePoint, whose default is the twelfth kind (11): a new case
// needs this raised too.
constexpr int EXTREME_KINDS = 12;

// N comes from the array itself, so lengthening a table also changes which entry a given draw
// selects.
template <typename T, size_t N>
T pick(FaultDice& dice, const T (&values)[N]) {
    return values[dice.below(static_cast<uint32_t>(N))];
}

runtime::SkeletonPoint pointOf(float x, float y, float z) { return {x, y, z, 1.0f}; }

// The values makeExtreme cycles through, by joint index.
runtime::SkeletonPoint extremePoint(int kind) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    switch (kind % EXTREME_KINDS) {
        case 0:
            return pointOf(nan, nan, nan);
        case 1:
            return pointOf(infinity, infinity, infinity);
        case 2:
            return pointOf(-infinity, -infinity, -infinity);
        case 3:
            // Finite, yet x / z is still 5e29, far beyond what an int32_t holds.
            return pointOf(1e30f, 1e30f, 2.0f);
        case 4:
            return pointOf(-1e30f, -1e30f, 2.0f);
        case 5:
            return pointOf(0.5f, 0.5f, 0.0f);
        case 6:
            return pointOf(0.5f, 0.5f, -2.0f);
        case 7:
            // Dividing by this depth gives 8388608 (2 to the power 23); the next kind gives half
            // that.
            return pointOf(1.0f, 1.0f, FLT_EPSILON);
        case 8:
            return pointOf(1.0f, 1.0f, 2 * FLT_EPSILON);
        case 9:
            return pointOf(1.0f, 1.0f, 1e-30f);
        case 10:
            // Finite itself, but its square, 1e40, overflows a float.
            return pointOf(1e20f, 0.0f, 1.0f);
        default:
            return pointOf(1e-40f, -1e-40f, 1e-39f);  // denormals
    }
}

}  // namespace

uint64_t FaultDice::next() {
    // The state only ever moves by this constant, wrapping at 64 bits; the mixing below works on a
    // copy and never feeds back into it.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uses up one draw whatever the probability, 0 included.
bool FaultDice::chance(double probability) {
    // 53 random bits as a fraction in [0, 1): below 1 always, below 0 never.
    const double draw = static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
    return draw < probability;
}

uint32_t FaultDice::below(uint32_t count) { return static_cast<uint32_t>(next() % count); }

runtime::Status drawFetchStatus(FaultDice& dice) { return pick(dice, FETCH_STATUSES); }

LockFault drawLockFault(FaultDice& dice, double rate, int32_t frameBytes, int32_t rowBytes) {
    LockFault fault;
    if (!dice.chance(rate)) return fault;
    // Drawn before the kind is chosen, so status and size faults use up this draw too, though only
    // a pitch can take the value.
    const auto anyValue = static_cast<int32_t>(static_cast<uint32_t>(dice.next()));
    switch (dice.below(3)) {
        case 0:
            fault.kind = LockFault::Kind::status;
            fault.value = pick(dice, LOCK_STATUSES);
            break;
        case 1: {
            fault.kind = LockFault::Kind::pitch;
            const int32_t pitches[] = {
                0, -1, 1, rowBytes - 1, 2 * rowBytes, INT32_LOWEST, INT32_HIGHEST, anyValue};
            fault.value = pick(dice, pitches);
            break;
        }
        default: {
            fault.kind = LockFault::Kind::size;
            const auto within = [&](int32_t limit) {
                return static_cast<int32_t>(dice.below(static_cast<uint32_t>(limit)));
            };
            // The three calls of within run in list order whichever size is then picked, so a size
            // fault always uses the same number of draws. frameBytes must be at least 2, or within
            // would divide by zero, and small enough that doubling it fits an int32_t. The odd
            // size stays below an even frame: for 614400 bytes, within gives at most 307199, hence
            // 614399.
            const int32_t sizes[] = {
                -1,                               // negative
                INT32_LOWEST,                     //
                -frameBytes,                      //
                0,                                // nothing
                1,                                // odd
                frameBytes - 1,                   //
                2 * within(frameBytes / 2) + 1,   //
                frameBytes / 2,                   // short
                rowBytes,                         // one row
                within(frameBytes),               //
                frameBytes + 1,                   // more than the frame
                frameBytes + rowBytes,            //
                frameBytes + within(frameBytes),  //
                2 * frameBytes,                   // all the buffer holds
            };
            fault.value = pick(dice, sizes);
            break;
        }
    }
    return fault;
}

MappingFault drawMappingFault(FaultDice& dice, double rate) {
    MappingFault fault;
    if (!dice.chance(rate)) return fault;
    fault.kind = dice.below(2) == 0 ? MappingFault::Kind::wild : MappingFault::Kind::random;
    // Drawn for the wild kind as well, so both kinds advance the dice equally. The coordinates
    // then come from a generator of their own, and scrambling a frame costs the sensor's dice
    // nothing more.
    fault.seed = dice.next();
    return fault;
}

void scrambleCoordinates(uint64_t seed, int32_t* outCoordinates) {
    FaultDice dice(seed);
    for (int32_t pixel = 0; pixel < FRAME_PIXELS; ++pixel) {
        const uint64_t bits = dice.next();
        // An even draw leaves the pixel as the caller filled it, so the array must already hold a
        // mapping. The draw is used up either way, which ties each pixel to its own position in
        // the sequence.
        if ((bits & 1) == 0) continue;
        int32_t x, y;
        switch (bits >> 1 & 3) {
            case 0:  // just outside the image, on any side
                // Ten bits give 0 to 1023, so x runs from -192 to 831 and y from -272 to 751;
                // points inside the image occur here too.
                x = static_cast<int32_t>(bits >> 8 & 0x3FF) - 192;
                y = static_cast<int32_t>(bits >> 20 & 0x3FF) - 272;
                break;
            case 1:  // inside it
                x = static_cast<int32_t>((bits >> 8 & 0xFFFF) % FRAME_WIDTH);
                y = static_cast<int32_t>((bits >> 24 & 0xFFFF) % FRAME_HEIGHT);
                break;
            default:  // anything
                x = static_cast<int32_t>(static_cast<uint32_t>(bits >> 3));
                y = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
                break;
        }
        outCoordinates[2 * pixel] = x;
        outCoordinates[2 * pixel + 1] = y;
    }
}

SkeletonFault drawSkeletonFault(FaultDice& dice, double rate) {
    SkeletonFault fault;
    if (!dice.chance(rate)) return fault;
    if (dice.below(2) == 0) {
        fault.kind = SkeletonFault::Kind::extreme;
    } else {
        fault.kind = SkeletonFault::Kind::status;
        fault.status = drawFetchStatus(dice);
    }
    return fault;
}

size_t frameBufferBytes(const Settings& settings, const ImageFaults& faults, size_t frameBytes) {
    size_t bytes = settings.randomFaults ? 2 * frameBytes : frameBytes;
    // The sign is tested before the cast, since a negative size would turn into a huge size_t.
    // Sizes only ever enlarge the buffer: with random faults a 1000-byte frame gets 2000 bytes,
    // and a set size of 2500 raises that to 2500.
    if (faults.size && *faults.size > 0 && static_cast<size_t>(*faults.size) > bytes) {
        bytes = static_cast<size_t>(*faults.size);
    }
    return bytes;
}

void makeExtreme(runtime::SkeletonFrame& frame) {
    struct Slot {
        int32_t trackingState;
        uint32_t trackingId;
        int firstKind;  // where the slot starts in the cycle of values
    };
    // Two tracked people with odd ids, then two slots with tracking states no runtime
    // documents; the last two keep what they had.
    constexpr Slot SLOTS[] = {
        {2, 0xFFFFFFFFu, 0},
        {2, 0x80000000u, 6},
        {-1, 0xFFFFFFFFu, 3},
        {7, 0x80000000u, 9},
    };
    constexpr int SLOT_COUNT = static_cast<int>(sizeof SLOTS / sizeof SLOTS[0]);
    static_assert(SLOT_COUNT < runtime::SKELETON_COUNT, "some slots keep the scene's values");
    for (int s = 0; s < SLOT_COUNT; ++s) {
        runtime::SkeletonRecord& record = frame.skeletons[s];
        record.trackingState = SLOTS[s].trackingState;
        record.trackingId = SLOTS[s].trackingId;
        // The position takes the kind that follows the last joint's in the cycle.
        record.position = extremePoint(SLOTS[s].firstKind + runtime::JOINT_COUNT);
        for (int joint = 0; joint < runtime::JOINT_COUNT; ++joint) {
            // Kinds wrap round at twelve: slot 1 starts at 6, so its joint 0 has a depth of -2 and
            // its joint 6 is back at kind 0, NaN.
            record.jointPositions[joint] = extremePoint(SLOTS[s].firstKind + joint);
            // The first slot's joints all claim to be tracked, so that every value is used;
            // the second's alternate between states -1 and 7.
            record.jointStates[joint] = s == 0 ? 2 : (joint % 2 == 0 ? -1 : 7);
        }
    }
}

// Sleeps in a loop so that the stuck thread uses next to no processor time. Control never returns
// to the caller, so a lock held there is never released.
void hangForEver() {
    for (;;)
        os::sleepMilliseconds(60 * 1000);
}

}  // namespace torvexa::simulator

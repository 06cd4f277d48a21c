// Random faults (faults=random): a runtime call that can go wrong draws from its sensor's own
// generator whether it does (with probability faultRate) and how. The same seed and the same
// sequence of calls give the same faults. Also what the faults need of a frame: the bytes its
// buffer holds, so that any size a lock reports can be read, and the extreme skeleton values.
// Pure apart from the generator's state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KinectRuntime.h"
#include "Settings.h"

namespace torvexa::simulator {

// splitmix64: tiny, fast, and every seed (0 too) gives a good sequence.
class FaultDice {
public:
    explicit FaultDice(uint64_t seed) : state_(seed) {}

    uint64_t next();
    // True with the given probability: never for 0, always for 1.
    bool chance(double probability);
    // From 0 to count - 1 (count > 0).
    uint32_t below(uint32_t count);

private:
    uint64_t state_;
};

// A fetch (getNextImageFrame or getNextSkeletonFrame with a frame pending) that fails: the
// status it returns instead of the frame, which stays pending. Some are not negative: the
// call then claims success without writing the frame record.
runtime::Status drawFetchStatus(FaultDice& dice);

// A lockFrame that goes wrong in one of three ways.
struct LockFault {
    enum class Kind { none, status, pitch, size };
    Kind kind = Kind::none;
    int32_t value = 0;  // the status (negative), pitch or size
};
// Sizes range over negative, 0, odd, short and up to twice the frame (which the frame
// buffers of a sensor with random faults hold).
LockFault drawLockFault(FaultDice& dice, double rate, int32_t frameBytes, int32_t rowBytes);

// A mapping that goes wrong: the wild pattern, or any coordinates at all.
struct MappingFault {
    enum class Kind { none, wild, random };
    Kind kind = Kind::none;
    uint64_t seed = 0;  // for random: the coordinates' own generator
};
MappingFault drawMappingFault(FaultDice& dice, double rate);
// About half the pixels, chosen by the seed, get coordinates of any value (many far out of
// range, some just outside the image, some inside).
void scrambleCoordinates(uint64_t seed, int32_t* outCoordinates);

// A skeleton fetch that goes wrong: a failing status, or extreme values in the frame.
struct SkeletonFault {
    enum class Kind { none, status, extreme };
    Kind kind = Kind::none;
    runtime::Status status = 0;
};
SkeletonFault drawSkeletonFault(FaultDice& dice, double rate);

// The bytes each frame buffer of a stream holds: the frame, or more when the settings may
// report a larger size (a random fault's sizes go up to twice the frame).
size_t frameBufferBytes(const Settings& settings, const ImageFaults& faults, size_t frameBytes);

// skeleton.values=extreme, and a random skeleton fault of that kind: replaces the slots' values
// with ones that break careless arithmetic (NaN, infinities, huge values, zero, negative and tiny
// depths, denormals) and odd tracking ids and states. See the README for the exact values.
void makeExtreme(runtime::SkeletonFrame& frame);

// hang=CALL: the call never returns, as in a runtime stuck on a device that does not answer.
[[noreturn]] void hangForEver();

}  // namespace torvexa::simulator

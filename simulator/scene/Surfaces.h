// What the rays meet looks like: the colour of the wall, the floor and each person where a
// ray meets them, lit from above and in front and darkened by the lens towards the corners;
// the colour camera's noise; and the depth word of a hit. Pure.
#pragma once

#include <cmath>
#include <cstdint>

#include "People.h"
#include "RayCasting.h"
#include "Viewpoint.h"

namespace torvexa::simulator::scene {

struct Rgb {
    double r, g, b;
};

// The columns at the image's left edge that get no reading (depth 0), as on a real sensor.
constexpr int32_t NO_READING_COLUMNS = 8;

// The depth word of a hit at column u: millimetres in bits 3–15 and the player in bits
// 0–2; 0 (no reading) in the columns at the left edge and beyond 8191 mm. Inline: the depth
// frame makes one for every pixel that meets a person.
inline uint16_t depthWord(const Hit& hit, int32_t u, const Crowd& crowd) {
    constexpr uint32_t WORD_MAXIMUM_MM = 8191;  // 13 bits
    if (u < NO_READING_COLUMNS) return 0;
    const uint32_t player =
        hit.capsule == NO_CAPSULE ? 0u : crowd.people[crowd.capsules[hit.capsule].person].player;
    // Rounded to the nearest millimetre. Within the words' range a depth is never negative,
    // and truncating is then flooring (without a call into the maths library).
    const double rounded = hit.z * 1000.0 + 0.5;
    if (rounded >= 0 && rounded < WORD_MAXIMUM_MM + 1.0) {
        return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(rounded)) << 3 |
                                     player);
    }
    double millimetres = std::floor(rounded);
    if (millimetres > WORD_MAXIMUM_MM) millimetres = 0;  // out of range: no reading
    return static_cast<uint16_t>(static_cast<uint32_t>(millimetres) << 3 | player);
}

// The depth range of the sensor: words nearer than `minimum` millimetres become 0 (no value),
// farther than `maximum` the too-far word (without a player). 0 stays 0. A whole frame of
// words at `words`, any alignment.
void applyDepthRange(void* words, uint32_t minimum, uint32_t maximum);
// One word of that range.
inline uint16_t rangedDepthWord(uint16_t word, uint32_t minimum, uint32_t maximum) {
    const uint32_t millimetres = word >> 3;
    if (millimetres == 0 || (millimetres >= minimum && millimetres <= maximum)) return word;
    return millimetres < minimum ? 0 : DEPTH_TOO_FAR_WORD;
}

// The colour of a hit at pixel (u, v) of the colour camera, y being the row's slope, before
// the sensor's noise: the surface's colour, darkened towards the corners by the lens. The
// crowd is the room's (Pose): the hit's capsule is the same one in both.
Rgb surfaceColor(const Hit& hit, int32_t u, int32_t v, double y, const Crowd& crowd,
                 const Pose& pose = Pose());

// What the floor's colour at a hit of the floor (pixel u of the row with slope y) owes to
// the wood alone: what shadows then darken (0 in a gap between planks, which none does).
double floorShade(const Hit& hit, int32_t u, double y, const Pose& pose = Pose());

// The axes of the crowd's capsules, for their light: bones[k] for capsule k.
void bonesOf(const Crowd& crowd, Bone* bones);

// The colour words (noisyWord of surfaceColor) of row v's pixels in the runs `covered` whose
// hits meet a person; the others are left as they are. `crowd` as for surfaceColor, `bones`
// its bonesOf. The light is worked out four pixels at a time where the CPU has AVX2 unless
// `widest` is false (the same words either way).
void shadePeople(const Bone* bones, const Hit* hits, const RowRuns& covered, int32_t v, double y,
                 const Crowd& crowd, const Pose& pose, const int32_t* noise, uint32_t* words,
                 bool widest = true);

// The colour words of row v's floor pixels from u0 to u1 that someone's shadow may reach:
// people[u] has a bit for each person whose shadow may reach pixel u (0: the pixel is left as
// it is), shades[u] the pixel's floorShade. The same words as surfaceColor's for them. Four
// pixels at a time where the CPU has AVX2 unless `widest` is false (the same words either
// way).
void shadeFloor(const RoomRays& rays, int32_t v, double y, const double* shades,
                const uint8_t* people, int32_t u0, int32_t u1, const Crowd& crowd, const Pose& pose,
                const int32_t* noise, uint32_t* words, bool widest = true);

// The infrared image of one depth word in row v: how much of the emitter's light the
// surface sends back, a 10-bit value (0 to 1023), before the noise. Brighter for nearer
// surfaces (falling off with the square of the distance past 1.2 m), each surface with its
// own reflectance (people by player, the floor darker than the wall); 0 where the depth has
// no value.
int32_t infraredLevel(uint16_t depthWord, int32_t v, const Pose& pose);

// The sensor's own noise at a pixel of a frame: the same on the three channels, -4 to 4.
constexpr int32_t NOISE_MAXIMUM = 4;
// The noise of row v of a frame, a value a pixel: mixBits(u, v, frame) % 9 - 4, with the
// row's and the frame's terms worked out once; eight pixels at a time where the CPU has AVX2
// unless `widest` is false (the same noise either way).
void noiseOfRow(int32_t v, uint32_t frameNumber, int32_t* noise, bool widest = true);
// The word of a colour with the noise added to each channel, rounded and clamped.
uint32_t noisyWord(Rgb color, int32_t noise);

}  // namespace torvexa::simulator::scene

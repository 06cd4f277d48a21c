#include "Scene.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "FrameFormat.h"
#include "People.h"
#include "RayCasting.h"
#include "Registration.h"
#include "Surfaces.h"

namespace torvexa::simulator::scene {

namespace {

using people::Person;

// The empty room as both cameras see it, worked out once for the process: the room never
// changes, and drawing it is most of a frame's work. The colour is kept as each channel
// rounded to a whole number and not yet clamped, so that adding the noise (a whole number)
// and clamping gives exactly what rounding the noisy channel would.
struct Room {
    RoomRays depthRays{DEPTH_CAMERA};
    RoomRays colorRays{COLOR_CAMERA};
    std::vector<uint16_t> depthWords = std::vector<uint16_t>(FRAME_PIXELS);
    std::vector<int16_t> channels = std::vector<int16_t>(3 * size_t{FRAME_PIXELS});
    // Where every channel lies from 4 to 251 the noise can never be clamped: the pixel is
    // then its word plus noise × 0x010101 (no channel carries into the next). 0 elsewhere.
    std::vector<uint32_t> unclamped = std::vector<uint32_t>(FRAME_PIXELS);

    Room() {
        const Crowd empty{};
        for (int32_t v = 0; v < FRAME_HEIGHT; ++v) {
            const double y = rowSlope(v);
            const double depthFloor = depthRays.floorOf(y), colorFloor = colorRays.floorOf(y);
            for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
                const int32_t pixel = v * FRAME_WIDTH + u;
                depthWords[pixel] = depthWord(depthRays.hit(u, depthFloor), u, empty);
                const Rgb color = surfaceColor(colorRays.hit(u, colorFloor), u, v, y, empty);
                channels[3 * pixel] = static_cast<int16_t>(std::floor(color.r + 0.5));
                channels[3 * pixel + 1] = static_cast<int16_t>(std::floor(color.g + 0.5));
                channels[3 * pixel + 2] = static_cast<int16_t>(std::floor(color.b + 0.5));
                bool safe = true;
                uint32_t word = 0;
                for (int c = 0; c < 3; ++c) {
                    const int32_t value = channels[3 * pixel + c];
                    safe = safe && value >= NOISE_MAXIMUM && value <= 255 - NOISE_MAXIMUM;
                    word = word << 8 | static_cast<uint32_t>(value & 0xFF);
                }
                unclamped[pixel] = safe ? word : 0;
            }
        }
    }
};

const Room& room() {
    static const Room* const instance = new Room;  // never freed: sensors may still draw
    return *instance;
}

uint32_t clampedChannel(int32_t value) {
    return value <= 0 ? 0u : value >= 255 ? 255u : static_cast<uint32_t>(value);
}

// The pixels of the colour image whose floor lies in someone's shadow (within 0.4 m of the
// hip, floorColor): for each person the box of the projected corners of the square around it.
struct ShadowBoxes {
    Box boxes[people::MAXIMUM_PEOPLE];
    int count = 0;

    explicit ShadowBoxes(const Crowd& crowd) {
        for (int p = 0; p < crowd.count; ++p) {
            const Vec3& hip = crowd.people[p].joints[0];
            double uMin = 1e30, uMax = -1e30, vMin = 1e30, vMax = -1e30;
            bool behind = false;
            for (int corner = 0; corner < 4; ++corner) {
                const double x = hip.x + ((corner & 1) ? 0.4 : -0.4) - COLOR_CAMERA.x;
                const double z = hip.z + ((corner & 2) ? 0.4 : -0.4) - COLOR_CAMERA.z;
                if (z < 0.1) behind = true;
                const double u = PRINCIPAL_X + FOCAL_LENGTH_PX * x / z;
                const double v = PRINCIPAL_Y - FOCAL_LENGTH_PX * (FLOOR_Y - COLOR_CAMERA.y) / z;
                uMin = std::fmin(uMin, u);
                uMax = std::fmax(uMax, u);
                vMin = std::fmin(vMin, v);
                vMax = std::fmax(vMax, v);
            }
            auto clampTo = [](double value, int32_t limit) {
                return value < 0 ? 0 : value > limit ? limit : static_cast<int32_t>(value);
            };
            boxes[count++] = behind ? Box{0, FRAME_WIDTH - 1, 0, FRAME_HEIGHT - 1}
                                    : Box{clampTo(std::floor(uMin) - 1, FRAME_WIDTH - 1),
                                          clampTo(std::ceil(uMax) + 1, FRAME_WIDTH - 1),
                                          clampTo(std::floor(vMin) - 1, FRAME_HEIGHT - 1),
                                          clampTo(std::ceil(vMax) + 1, FRAME_HEIGHT - 1)};
        }
    }
};

}  // namespace

void renderDepth(uint32_t frameNumber, void* bytes) {
    Crowd crowd;
    people::crowdAt(frameNumber, crowd);
    const Room& empty = room();
    auto* out = static_cast<unsigned char*>(bytes);
    std::memcpy(out, empty.depthWords.data(), DEPTH_FRAME_BYTES);
    castPeople(crowd, DEPTH_CAMERA, empty.depthRays,
               [&](int32_t v, double, int32_t u0, int32_t u1, const Hit* hits) {
                   for (int32_t u = u0; u <= u1; ++u) {
                       if (hits[u].capsule == NO_CAPSULE) continue;
                       const uint16_t word = depthWord(hits[u], u, crowd);
                       std::memcpy(out + 2 * (size_t{FRAME_WIDTH} * v + u), &word, sizeof word);
                   }
               });
}

void renderColor(uint32_t frameNumber, void* bytes) {
    Crowd crowd;
    people::crowdAt(frameNumber, crowd);
    const Room& empty = room();
    const ShadowBoxes shadows(crowd);
    auto* out = static_cast<unsigned char*>(bytes);
    castPeople(crowd, COLOR_CAMERA, empty.colorRays,
               [&](int32_t v, double y, int32_t u0, int32_t u1, const Hit* hits) {
                   uint32_t words[FRAME_WIDTH];
                   int32_t noise[FRAME_WIDTH];
                   noiseOfRow(v, frameNumber, noise);
                   const size_t first = size_t{FRAME_WIDTH} * v;
                   const uint32_t* unclamped = &empty.unclamped[first];
                   const int16_t* channels = &empty.channels[3 * first];
                   for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
                       const int32_t n = noise[u];
                       words[u] = unclamped[u] != 0
                                      ? unclamped[u] + static_cast<uint32_t>(n * 0x010101)
                                      : clampedChannel(channels[3 * u] + n) << 16 |
                                            clampedChannel(channels[3 * u + 1] + n) << 8 |
                                            clampedChannel(channels[3 * u + 2] + n);
                   }
                   // The floor in the people's shadows, then the people over it.
                   const double floor = empty.colorRays.floorOf(y);
                   for (int s = 0; s < shadows.count; ++s) {
                       const Box& box = shadows.boxes[s];
                       if (v < box.v0 || v > box.v1) continue;
                       for (int32_t u = box.u0; u <= box.u1; ++u) {
                           const Hit hit = empty.colorRays.hit(u, floor);
                           if (!hit.floor) continue;
                           words[u] = noisyWord(surfaceColor(hit, u, v, y, crowd), noise[u]);
                       }
                   }
                   for (int32_t u = u0; u <= u1; ++u) {
                       if (hits[u].capsule == NO_CAPSULE) continue;
                       words[u] = noisyWord(surfaceColor(hits[u], u, v, y, crowd), noise[u]);
                   }
                   std::memcpy(out + sizeof words * v, words, sizeof words);
               });
}

void renderSkeletons(uint32_t frameNumber, runtime::SkeletonFrame& frame) {
    // A level sensor SENSOR_HEIGHT_M above the floor: the plane y + height = 0; the normal
    // to gravity points up.
    const float floorPlane[4] = {0.0f, 1.0f, 0.0f, people::SENSOR_HEIGHT_M};
    const float gravityNormal[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    std::memcpy(frame.floorPlane, floorPlane, sizeof floorPlane);
    std::memcpy(frame.gravityNormal, gravityNormal, sizeof gravityNormal);
    std::memset(frame.skeletons, 0, sizeof frame.skeletons);

    Crowd crowd;
    people::crowdAt(frameNumber, crowd);
    for (int p = 0; p < crowd.count; ++p) {
        const Person& person = crowd.people[p];
        if (!person.inView) continue;
        runtime::SkeletonRecord& record = frame.skeletons[person.player - 1];
        record.trackingId = person.trackingId;
        record.position = {person.position.x, person.position.y, person.position.z, 1.0f};
        if (!person.skeletonTracked) {
            record.trackingState = 1;  // position only
            continue;
        }
        record.trackingState = 2;
        for (int joint = 0; joint < runtime::JOINT_COUNT; ++joint) {
            const Vec3& at = person.joints[joint];
            record.jointPositions[joint] = {at.x, at.y, at.z, 1.0f};
            record.jointStates[joint] = 2;
        }
    }
}

}  // namespace torvexa::simulator::scene

#include "Scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "FrameFormat.h"
#include "People.h"
#include "RayCasting.h"
#include "Registration.h"
#include "Surfaces.h"
#include "Threads.h"

namespace torvexa::simulator::scene {

namespace {

using people::Person;

// Seated tracking follows the ten joints of the upper body, 2 (shoulder centre) to 11 (right
// hand), and puts the skeleton's position at the shoulder centre.
constexpr int SEATED_FIRST_JOINT = 2;
constexpr int SEATED_LAST_JOINT = 11;
constexpr int SEATED_POSITION_JOINT = 2;

// The empty room as both cameras see it, worked out once for the process: the room never
// changes, and drawing it is most of a frame's work. The colour is kept as each channel
// rounded to a whole number and not yet clamped, so that adding the noise (a whole number)
// and clamping gives exactly what rounding the noisy channel would.
struct Room {
    double tiltDegrees;
    Pose pose;
    RoomRays depthRays;
    RoomRays colorRays;
    std::vector<uint16_t> depthWords = std::vector<uint16_t>(FRAME_PIXELS);
    // The same within the depth range, normal ([0]) and near ([1]).
    std::vector<uint16_t> rangedDepthWords[2] = {depthWords, depthWords};
    std::vector<int16_t> channels = std::vector<int16_t>(3 * size_t{FRAME_PIXELS});
    // Where every channel lies from 4 to 251 the noise can never be clamped: the pixel is
    // then its word plus noise × 0x010101 (no channel carries into the next). 0 elsewhere.
    std::vector<uint32_t> unclamped = std::vector<uint32_t>(FRAME_PIXELS);
    // Each floor pixel's floorShade, for the shadows the people cast (0 elsewhere).
    std::vector<double> floorShades = std::vector<double>(FRAME_PIXELS);

    explicit Room(double tilt)
        : tiltDegrees(tilt),
          pose(tilt),
          depthRays(DEPTH_CAMERA, pose),
          colorRays(COLOR_CAMERA, pose) {
        const Crowd empty{};
        for (int32_t v = 0; v < FRAME_HEIGHT; ++v) {
            const double y = rowSlope(v);
            const double depthRow = depthRays.rowTerm(y), colorRow = colorRays.rowTerm(y);
            for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
                const int32_t pixel = v * FRAME_WIDTH + u;
                depthWords[pixel] = depthWord(depthRays.hit(u, depthRow), u, empty);
                const Hit colorHit = colorRays.hit(u, colorRow);
                const Rgb color = surfaceColor(colorHit, u, v, y, empty, pose);
                if (colorHit.floor) floorShades[pixel] = floorShade(colorHit, u, y, pose);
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
        for (const bool nearMode : {false, true}) {
            Viewpoint view;
            view.nearMode = nearMode;
            rangedDepthWords[nearMode] = depthWords;
            applyDepthRange(rangedDepthWords[nearMode].data(), view.depthMinimum(),
                            view.depthMaximum());
        }
    }
};

// The room at an angle, held while a frame is drawn. The level room is made once; a tilted
// one is kept for the last angle asked for (a motor at rest keeps its angle, so a tilted
// sensor makes it once too, and again at each step while it moves).
struct RoomAt {
    std::shared_ptr<const Room> held;
    const Room* room;
    const Room* operator->() const { return room; }
};

RoomAt roomAt(double tiltDegrees) {
    if (tiltDegrees == 0) {
        static const Room* const level = new Room(0);  // never freed: sensors may still draw
        return {nullptr, level};
    }
    // Never destroyed either; the lock is held while a room is made, so that sensors at one
    // angle make it once.
    static os::Mutex* const mutex = new os::Mutex;
    static auto* const last = new std::shared_ptr<const Room>;
    os::Guard guard(*mutex);
    if (*last == nullptr || (*last)->tiltDegrees != tiltDegrees) {
        *last = std::make_shared<const Room>(tiltDegrees);
    }
    return {*last, last->get()};
}

// In view while the position projects into the image (the depth camera's focal length is
// 571.26 px, its image 640 px wide), as People.cpp decides for the level sensor.
bool inView(const Vec3& position) {
    if (position.z <= 0) return false;
    const float column = position.x * 571.26f / position.z;
    return column > -320.0f && column < 320.0f;
}

void moveBy(Vec3& point, const Vec3& by) { point = point + by; }

// The people at a frame in the room's frame (for their colours) and in the camera's (for the
// rays and the joints). nearer=D brings each person D metres nearer along the line from the
// sensor to their hip, so that they stay where they were in the image, only larger.
void crowdsAt(uint32_t frameNumber, const Viewpoint& view, const Pose& pose, Crowd& inRoom,
              Crowd& inCamera) {
    people::crowdAt(frameNumber, inRoom);
    if (view.nearer != 0) {
        for (int p = 0; p < inRoom.count; ++p) {
            Person& person = inRoom.people[p];
            const Vec3 hip = person.joints[0];
            const float across = std::sqrt(hip.x * hip.x + hip.z * hip.z);
            const Vec3 by{-view.nearer * hip.x / across, 0.0f, -view.nearer * hip.z / across};
            for (Vec3& joint : person.joints)
                moveBy(joint, by);
            moveBy(person.position, by);
            for (int k = 0; k < inRoom.capsuleCount; ++k) {
                if (inRoom.capsules[k].person != p) continue;
                moveBy(inRoom.capsules[k].a, by);
                moveBy(inRoom.capsules[k].b, by);
            }
            person.inView = inView(person.position);
        }
    }
    inCamera = inRoom;
    if (pose.level) return;
    for (int p = 0; p < inCamera.count; ++p) {
        Person& person = inCamera.people[p];
        for (Vec3& joint : person.joints)
            joint = pose.toCamera(joint);
        person.position = pose.toCamera(person.position);
        person.inView = inView(person.position);
    }
    for (int k = 0; k < inCamera.capsuleCount; ++k) {
        inCamera.capsules[k].a = pose.toCamera(inCamera.capsules[k].a);
        inCamera.capsules[k].b = pose.toCamera(inCamera.capsules[k].b);
    }
}

uint32_t clampedChannel(int32_t value) {
    return value <= 0 ? 0u : value >= 255 ? 255u : static_cast<uint32_t>(value);
}

uint32_t noisyRoomWord(uint32_t unclamped, const int16_t* channels, int32_t n) {
    return unclamped != 0
               ? unclamped + static_cast<uint32_t>(n * 0x010101)
               : clampedChannel(channels[0] + n) << 16 | clampedChannel(channels[1] + n) << 8 |
                     clampedChannel(channels[2] + n);
}

// A row of the empty room with the row's noise (Room): four pixels at a time where none of
// them can clamp.
void noisyRoomRow(const uint32_t* unclamped, const int16_t* channels, const int32_t* noise,
                  uint32_t* words) {
#if defined(__SSE2__)
    static_assert(FRAME_WIDTH % 4 == 0, "whole groups of four");
    const __m128i zero = _mm_setzero_si128();
    for (int32_t u = 0; u < FRAME_WIDTH; u += 4) {
        const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(unclamped + u));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(word, zero)) != 0) {
            for (int32_t i = u; i < u + 4; ++i)
                words[i] = noisyRoomWord(unclamped[i], channels + 3 * i, noise[i]);
            continue;
        }
        const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(noise + u));
        const __m128i spread =  // n · 0x010101
            _mm_add_epi32(n, _mm_add_epi32(_mm_slli_epi32(n, 8), _mm_slli_epi32(n, 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + u), _mm_add_epi32(word, spread));
    }
#else
    for (int32_t u = 0; u < FRAME_WIDTH; ++u)
        words[u] = noisyRoomWord(unclamped[u], channels + 3 * u, noise[u]);
#endif
}

// The pixels of the colour image whose floor lies in someone's shadow (within 0.4 m of the
// hip, floorColor): for each person the box of the projected corners of the square around it.
struct ShadowBoxes {
    Box boxes[people::MAXIMUM_PEOPLE];
    int count = 0;

    // `crowd` in the room's frame.
    ShadowBoxes(const Crowd& crowd, const Pose& pose) {
        for (int p = 0; p < crowd.count; ++p) {
            const Vec3& hip = crowd.people[p].joints[0];
            double uMin = 1e30, uMax = -1e30, vMin = 1e30, vMax = -1e30;
            bool behind = false;
            for (int corner = 0; corner < 4; ++corner) {
                double x = hip.x + ((corner & 1) ? 0.4 : -0.4) - COLOR_CAMERA.x;
                double z = hip.z + ((corner & 2) ? 0.4 : -0.4) - COLOR_CAMERA.z;
                double y = FLOOR_Y - COLOR_CAMERA.y;
                if (!pose.level) {
                    // The corner on the floor in the camera's frame, from the colour camera.
                    const Vec3 seen =
                        pose.toCamera({static_cast<float>(hip.x + ((corner & 1) ? 0.4 : -0.4)),
                                       static_cast<float>(FLOOR_Y),
                                       static_cast<float>(hip.z + ((corner & 2) ? 0.4 : -0.4))});
                    x = seen.x - COLOR_CAMERA.x;
                    y = seen.y - COLOR_CAMERA.y;
                    z = seen.z - COLOR_CAMERA.z;
                }
                if (z < 0.1) behind = true;
                const double u = PRINCIPAL_X + FOCAL_LENGTH_PX * x / z;
                const double v = PRINCIPAL_Y - FOCAL_LENGTH_PX * y / z;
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

void renderDepth(uint32_t frameNumber, const Viewpoint& view, void* bytes) {
    const RoomAt empty = roomAt(view.tiltDegrees);
    Crowd inRoom, crowd;
    crowdsAt(frameNumber, view, empty->pose, inRoom, crowd);
    auto* out = static_cast<unsigned char*>(bytes);
    // The room within the range, then the people.
    std::memcpy(out, empty->rangedDepthWords[view.nearMode].data(), DEPTH_FRAME_BYTES);
    const uint32_t minimum = view.depthMinimum(), maximum = view.depthMaximum();
    const PeopleRays rays(crowd, DEPTH_CAMERA, empty->depthRays);
    Hit hits[FRAME_WIDTH];
    RowRuns covered;
    for (int32_t v = 0; v < FRAME_HEIGHT; ++v) {
        rays.castRow(v, covered, hits);
        for (int r = 0; r < covered.count; ++r) {
            for (int32_t u = covered.runs[r].u0; u <= covered.runs[r].u1; ++u) {
                if (hits[u].capsule == NO_CAPSULE) continue;
                const uint16_t word =
                    rangedDepthWord(depthWord(hits[u], u, crowd), minimum, maximum);
                std::memcpy(out + 2 * (size_t{FRAME_WIDTH} * v + u), &word, sizeof word);
            }
        }
    }
}

void renderColor(uint32_t frameNumber, const Viewpoint& view, void* bytes) {
    const RoomAt room = roomAt(view.tiltDegrees);
    const Room& empty = *room.room;
    const Pose& pose = empty.pose;
    Crowd crowd, inCamera;
    crowdsAt(frameNumber, view, pose, crowd, inCamera);
    const ShadowBoxes shadows(crowd, pose);
    auto* out = static_cast<unsigned char*>(bytes);
    const PeopleRays rays(inCamera, COLOR_CAMERA, empty.colorRays);
    Bone bones[people::MAXIMUM_CAPSULES];
    bonesOf(crowd, bones);
    Hit hits[FRAME_WIDTH];
    RowRuns covered;
    for (int32_t v = 0; v < FRAME_HEIGHT; ++v) {
        const double y = rowSlope(v);
        rays.castRow(v, covered, hits);
        uint32_t words[FRAME_WIDTH];
        int32_t noise[FRAME_WIDTH];
        noiseOfRow(v, frameNumber, noise);
        const size_t first = size_t{FRAME_WIDTH} * v;
        noisyRoomRow(&empty.unclamped[first], &empty.channels[3 * first], noise, words);
        // The floor in the people's shadows, then the people over it.
        // Each pixel's people whose shadow box holds it (a pixel outside a person's box is too
        // far from them for their shadow).
        uint8_t shadowed[FRAME_WIDTH] = {};
        int32_t s0 = FRAME_WIDTH, s1 = -1;
        for (int p = 0; p < shadows.count; ++p) {
            const Box& box = shadows.boxes[p];
            if (v < box.v0 || v > box.v1) continue;
            for (int32_t u = box.u0; u <= box.u1; ++u)
                shadowed[u] |= static_cast<uint8_t>(1u << p);
            s0 = std::min(s0, box.u0);
            s1 = std::max(s1, box.u1);
        }
        shadeFloor(empty.colorRays, v, y, &empty.floorShades[first], shadowed, s0, s1, crowd, pose,
                   noise, words);
        shadePeople(bones, hits, covered, v, y, crowd, pose, noise, words);
        std::memcpy(out + sizeof words * v, words, sizeof words);
    }
}

void renderInfrared(uint32_t frameNumber, const Viewpoint& view, void* bytes) {
    std::vector<uint16_t> depth(FRAME_PIXELS);
    renderDepth(frameNumber, view, depth.data());
    const Pose pose(view.tiltDegrees);
    auto* out = static_cast<unsigned char*>(bytes);
    for (int32_t v = 0; v < FRAME_HEIGHT; ++v) {
        uint16_t words[FRAME_WIDTH];
        int32_t noise[FRAME_WIDTH];
        noiseOfRow(v, frameNumber, noise);
        for (int32_t u = 0; u < FRAME_WIDTH; ++u) {
            int32_t level = infraredLevel(depth[size_t{FRAME_WIDTH} * v + u], v, pose);
            // The sensor's noise, twice the colour camera's in 10-bit steps; a surface that
            // sends light back never reads black.
            if (level > 0) level = std::clamp(level + 2 * noise[u], 1, 1023);
            words[u] = static_cast<uint16_t>(level << 6);
        }
        std::memcpy(out + sizeof words * v, words, sizeof words);
    }
}

void renderSkeletons(uint32_t frameNumber, const Viewpoint& view, runtime::SkeletonFrame& frame) {
    // A sensor SENSOR_HEIGHT_M above the floor, pitched up by θ: in its frame the floor is
    // the plane cos θ · y + sin θ · z + height = 0, and the normal to gravity (0, cos θ,
    // sin θ) points up. Level: y + height = 0 and (0, 1, 0).
    const Pose pose(view.tiltDegrees);
    const auto c = static_cast<float>(pose.cosine), s = static_cast<float>(pose.sine);
    const float floorPlane[4] = {0.0f, c, s, people::SENSOR_HEIGHT_M};
    const float gravityNormal[4] = {0.0f, c, s, 0.0f};
    std::memcpy(frame.floorPlane, floorPlane, sizeof floorPlane);
    std::memcpy(frame.gravityNormal, gravityNormal, sizeof gravityNormal);
    std::memset(frame.skeletons, 0, sizeof frame.skeletons);

    const bool seated = (view.skeletonFlags & runtime::SKELETON_SEATED) != 0;
    Crowd inRoom, crowd;
    crowdsAt(frameNumber, view, pose, inRoom, crowd);
    for (int p = 0; p < crowd.count; ++p) {
        const Person& person = crowd.people[p];
        if (!person.inView) continue;
        // Tracked within the depth range, and from the tracking range's near end.
        const float distance = person.position.z;
        if (distance < view.trackingMinimum() || distance * 1000.0f > view.depthMaximum()) {
            continue;
        }
        runtime::SkeletonRecord& record = frame.skeletons[person.player - 1];
        record.trackingId = person.trackingId;
        // Seated, the hips are not tracked: the position is the shoulder centre.
        const Vec3& position = seated ? person.joints[SEATED_POSITION_JOINT] : person.position;
        record.position = {position.x, position.y, position.z, 1.0f};
        if (!person.skeletonTracked) {
            record.trackingState = 1;  // position only
            continue;
        }
        record.trackingState = 2;
        for (int joint = 0; joint < runtime::JOINT_COUNT; ++joint) {
            // Seated: only the upper body, the shoulder centre to the right hand.
            if (seated && (joint < SEATED_FIRST_JOINT || joint > SEATED_LAST_JOINT)) continue;
            const Vec3& at = person.joints[joint];
            record.jointPositions[joint] = {at.x, at.y, at.z, 1.0f};
            // A joint the camera does not see (out of the image, with the sensor tilted or
            // the person near) is inferred from the others.
            const float column = at.z > 0 ? at.x * 285.63f / at.z + 160.0f : -1.0f;
            const float row = at.z > 0 ? 120.0f - at.y * 285.63f / at.z : -1.0f;
            const bool seen = column >= 0 && column < 320 && row >= 0 && row < 240;
            record.jointStates[joint] = seen ? 2 : 1;
        }
    }
}

}  // namespace torvexa::simulator::scene

// How a sensor sees its scene when it makes a frame: where its motor has pitched it, the
// depth stream's range, which image its camera stream gives and how it tracks skeletons. The
// sensor takes it under its state lock when it plans a tick (Producer.cpp), so that every
// frame of the tick shows the same; the scene draws from it (scene/Scene.h).
#pragma once

#include <cstdint>

#include "KinectRuntime.h"

namespace torvexa::simulator {

// The depth range, millimetres: nearer reads 0 (no value), farther the too-far word.
constexpr uint32_t DEPTH_MINIMUM_MM = 800;
constexpr uint32_t DEPTH_MAXIMUM_MM = 4000;
constexpr uint32_t NEAR_DEPTH_MINIMUM_MM = 400;
constexpr uint32_t NEAR_DEPTH_MAXIMUM_MM = 3000;
constexpr uint16_t DEPTH_TOO_FAR_WORD = 0x0fff << 3;
constexpr uint16_t DEPTH_UNKNOWN_WORD = 0x1fff << 3;

// Skeletons are tracked from this distance of their position, metres; with
// SKELETON_NEAR_RANGE from the nearer one.
constexpr float TRACKING_MINIMUM_M = 0.8f;
constexpr float NEAR_TRACKING_MINIMUM_M = 0.4f;

struct Viewpoint {
    // The motor's angle, degrees, positive up; not rounded (the motor moves smoothly).
    double tiltDegrees = 0;
    // The depth stream in near mode (FRAME_FLAG_NEAR_MODE): depth 400 to 3000 mm.
    bool nearMode = false;
    // The flags of enableSkeletonTracking (SKELETON_SEATED, SKELETON_NEAR_RANGE).
    uint32_t skeletonFlags = 0;
    // nearer=D: everyone stands this much nearer the sensor, metres.
    float nearer = 0;

    uint32_t depthMinimum() const { return nearMode ? NEAR_DEPTH_MINIMUM_MM : DEPTH_MINIMUM_MM; }
    uint32_t depthMaximum() const { return nearMode ? NEAR_DEPTH_MAXIMUM_MM : DEPTH_MAXIMUM_MM; }
    float trackingMinimum() const {
        return (skeletonFlags & runtime::SKELETON_NEAR_RANGE) != 0 ? NEAR_TRACKING_MINIMUM_M
                                                                   : TRACKING_MINIMUM_M;
    }
};

}  // namespace torvexa::simulator

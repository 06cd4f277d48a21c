// What frame N of each stream holds under a set of settings: the scene (Scene.h) or, with
// stamp=1, frames that carry their frame number everywhere; then the settings' effects on the
// content (a short reported size, extreme skeleton values). The scene's frame source
// (SceneSource.h) and simulatorRenderFrame both use these functions, so a test can reproduce
// any frame exactly.
// Also the depth-to-colour mappings the settings choose. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FrameFormat.h"
#include "KinectRuntime.h"
#include "Registration.h"
#include "Settings.h"
#include "Viewpoint.h"

namespace torvexa::simulator {

// How a sensor made with these settings sees the scene before any call changes it: at the
// motor's starting angle (tilt=N), the normal depth range, no skeleton tracking flags.
// simulatorRenderFrame draws from it.
Viewpoint initialViewpoint(const Settings& settings);

// Depth frame `frameNumber` (614,400 bytes), colour frame `frameNumber` (1,228,800 bytes) and
// infrared frame `frameNumber` (614,400 bytes), written at `bytes` (any alignment), as a
// sensor with these settings delivers them from that viewpoint.
void renderDepthFrame(const Settings& settings, uint32_t frameNumber, const Viewpoint& view,
                      void* bytes);
void renderColorFrame(const Settings& settings, uint32_t frameNumber, const Viewpoint& view,
                      void* bytes);
void renderInfraredFrame(const Settings& settings, uint32_t frameNumber, const Viewpoint& view,
                         void* bytes);
// Skeleton frame `frameNumber`: every field but the time stamp.
void renderSkeletonFrame(const Settings& settings, uint32_t frameNumber, const Viewpoint& view,
                         runtime::SkeletonFrame& frame);

// The mapping of a 640 × 480 depth frame: the parallax of the two cameras, or with stamp=1
// the identity (pixel i to (i % 640, i / 640)).
void mapDepthFrame(const Settings& settings, const uint16_t* depthWords, int32_t* outCoordinates);
// mapping=wild: every 5th depth pixel (i % 5 == 0) gets the next pair of WILD_COORDINATES,
// cycling; the others keep what they have.
constexpr int32_t WILD_COORDINATE_COUNT = 7;
extern const int32_t WILD_COORDINATES[WILD_COORDINATE_COUNT][2];
void makeWild(int32_t* outCoordinates);

}  // namespace torvexa::simulator

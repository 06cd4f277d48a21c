// The frames a simulated sensor's streams hand out, whatever their source: 640 × 480 (the only
// resolution the simulator has), the bytes of a pixel and of a frame, the byte that pads a
// frame buffer past its frame, and the nominal time stamps of manual frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KinectRuntime.h"

namespace torvexa::simulator {

// Every stream is opened at 640 × 480, the only resolution the simulator has.
constexpr int32_t FRAME_WIDTH = runtime::RESOLUTION_640x480_WIDTH;
constexpr int32_t FRAME_HEIGHT = runtime::RESOLUTION_640x480_HEIGHT;
constexpr int32_t FRAME_PIXELS = FRAME_WIDTH * FRAME_HEIGHT;

// A depth pixel is one 16-bit word, a colour pixel one 32-bit word 0x00RRGGBB.
constexpr uint32_t DEPTH_BYTES_PER_PIXEL = sizeof(uint16_t);
constexpr uint32_t COLOR_BYTES_PER_PIXEL = sizeof(uint32_t);
constexpr size_t DEPTH_FRAME_BYTES = size_t{FRAME_PIXELS} * DEPTH_BYTES_PER_PIXEL;
constexpr size_t COLOR_FRAME_BYTES = size_t{FRAME_PIXELS} * COLOR_BYTES_PER_PIXEL;
// An infrared pixel (the camera stream opened as infrared) is one 16-bit word.
constexpr uint32_t INFRARED_BYTES_PER_PIXEL = sizeof(uint16_t);
constexpr size_t INFRARED_FRAME_BYTES = size_t{FRAME_PIXELS} * INFRARED_BYTES_PER_PIXEL;
// The sizes the README and simulatorRenderFrame's callers write out.
static_assert(DEPTH_FRAME_BYTES == 614400, "a depth frame is 614,400 bytes");
static_assert(COLOR_FRAME_BYTES == 1228800, "a colour frame is 1,228,800 bytes");

// Frame buffers hold this byte past the end of the frame (when a size larger than the frame
// is reported, or random faults may report one), and in place of the frame's bytes past a
// smaller reported size: a reader that goes past the reported data meets it.
constexpr uint8_t PAD_BYTE = 0xA5;

// Frame n's time stamp at a nominal 30 frames a second: n × 1000 / 30 ms.
constexpr uint32_t NOMINAL_FRAME_RATE = 30;
constexpr int64_t nominalTimeStamp(uint32_t frameNumber) {
    return static_cast<int64_t>(frameNumber) * 1000 / NOMINAL_FRAME_RATE;
}

}  // namespace torvexa::simulator

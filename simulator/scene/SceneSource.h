// The scene as a sensor's frame source: every frame drawn from its number (FrameContent.h),
// at the settings' frame rate or whenever a stream has room, with the faults the settings put
// on locks and mappings. The frames hold nothing a call needs later, so the source keeps
// nothing per frame.
#pragma once

#include <optional>

#include "FrameSource.h"
#include "ProducerClock.h"
#include "Settings.h"

namespace torvexa::simulator {

class SceneSource final : public FrameSource {
public:
    explicit SceneSource(const Settings& settings) : settings_(settings) {}

    runtime::Status setupStatus(SetupCall call, runtime::Status setting) override;
    Due due(uint32_t started, uint32_t withRoom, uint64_t nowMicroseconds) override;
    void fill(Tick& tick) override;
    void published(Stream stream, uint32_t slot) override;
    std::optional<runtime::Status> failedFetch(Stream stream) override;
    runtime::Status fetched(Stream stream, uint32_t slot, runtime::ImageFrame* image) override;
    runtime::Status lock(Stream stream, uint32_t slot, uint32_t bytesPerPixel,
                         std::vector<uint8_t>& pixels,
                         FaultDice& dice, runtime::LockedFrame& out) override;
    runtime::Status map(os::Mutex& stateLock, FaultDice& dice, const FrameQueue& depthFrames,
                        const uint16_t* depthWords, int32_t* out) override;
    runtime::Status smooth(runtime::SkeletonFrame& frame) override;

private:
    const Settings settings_;
    std::optional<ProducerClock> clock_;  // at a frame rate, from the first due()
};

}  // namespace torvexa::simulator

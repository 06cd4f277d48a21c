// The skeleton stream: tracking enabled and disabled, frames fetched and smoothed.
#include <cstring>

#include "CallLog.h"
#include "SimulatedSensor.h"

namespace torvexa::simulator {

using runtime::Handle;
using runtime::Status;

// Needs an earlier initialize whose flags include skeleton tracking; shutdown clears both, so
// tracking must then be set up anew. Enabling while already enabled keeps the pending frame, the
// frame number and the epoch, and changes only the event and flags.
Status RUNTIME_CALL SimulatedSensor::enableSkeletonTracking(Handle nextFrameEvent, uint32_t flags) {
    Status status;
    {
        os::Guard state(stateLock_);
        if (!initialized_ || (initializeFlags_ & runtime::INITIALIZE_SKELETON) == 0) {
            status = STATUS_FAIL;
        } else if ((flags & runtime::SKELETON_NEAR_RANGE) != 0 && console_) {
            status = runtime::STATUS_FEATURE_UNAVAILABLE;  // nothing enabled or changed
        } else {
            status = source_->setupStatus(SetupCall::enableSkeletonTracking, settings_.skeleton);
            if (!runtime::failed(status)) {
                if (!skeleton_.enabled) {
                    // The stream counts as enabled only once the producer has started, so a
                    // failure here leaves it off and the caller's event unused.
                    if (startProducer()) {
                        skeleton_.enabled = true;
                        skeleton_.pending = false;
                        skeleton_.lastFrameNumber = 0;
                        ++skeleton_.epoch;
                    } else {
                        status = STATUS_FAIL;
                    }
                }
                if (skeleton_.enabled) {
                    // Enabling again changes the event and flags; a frame already pending
                    // must show on the new event too.
                    skeleton_.event = nextFrameEvent;
                    skeleton_.flags = flags;
                    if (skeleton_.pending) os::setEvent(skeleton_.event);
                    changed_.notifyAll();
                }
            }
        }
    }
    CallLine("enableSkeletonTracking")
        .number(index_)
        .pointer(nextFrameEvent, "handle")
        .number(flags)
        .result(statusWord(status));
    return status;
}

// Succeeds even when tracking is already off. The pending frame is dropped together with its
// event, since an event may be set only while a frame is pending.
Status RUNTIME_CALL SimulatedSensor::disableSkeletonTracking() {
    {
        os::Guard state(stateLock_);
        if (skeleton_.enabled) {
            skeleton_.enabled = false;
            skeleton_.pending = false;
            os::resetEvent(skeleton_.event);
        }
    }
    CallLine("disableSkeletonTracking").number(index_).result(0);
    return STATUS_OK;
}

Status RUNTIME_CALL SimulatedSensor::getNextSkeletonFrame(uint32_t waitMs,
                                                          runtime::SkeletonFrame* out) {
    Status status;
    {
        os::Guard state(stateLock_);
        if (out == nullptr) {
            status = STATUS_INVALID_ARGUMENT;
        } else if (!skeleton_.enabled) {
            status = STATUS_FAIL;
        } else {
            // The wait lets go of stateLock_, so tracking may be off by the time it returns;
            // pending is then false and the call ends as no frame ready, just as after a timeout.
            waitUntil([this] { return skeleton_.pending || !skeleton_.enabled; }, waitMs);
            SkeletonFault fault;
            // The dice are rolled only when a frame is there to fetch, so empty polls do not shift
            // the sequence of draws.
            if (settings_.randomFaults && skeleton_.pending && !settings_.skeletonFetch) {
                fault = drawSkeletonFault(dice_, settings_.faultRate);
            }
            if (settings_.skeletonFetch) {
                status = *settings_.skeletonFetch;  // nothing written, the frame stays pending
            } else if (const auto failure = source_->failedFetch(Stream::skeleton)) {
                status = *failure;
                // With a frame still pending the event stays set, so that the caller can try
                // again; with none it must not stay signalled.
                if (!skeleton_.pending) os::resetEvent(skeleton_.event);
            } else if (!skeleton_.pending) {
                status = STATUS_NO_FRAME_READY;
            } else if (fault.kind == SkeletonFault::Kind::status) {
                // The frame stays pending and its event set: a later fetch can still get it, after
                // a new draw.
                status = fault.status;
            } else {
                std::memcpy(out, &skeleton_.frame, sizeof *out);
                // Changes the caller's copy alone, not the stored frame.
                if (fault.kind == SkeletonFault::Kind::extreme) makeExtreme(*out);
                skeleton_.pending = false;
                // Keeps the time the frame became ready for smoothSkeletonFrame, which ends the
                // latency measurement.
                skeleton_.fetchedMicroseconds = skeleton_.readyMicroseconds;
                os::resetEvent(skeleton_.event);
                // Without an open depth stream, streamsWithRoom gives skeletons room only once the
                // last frame is fetched.
                changed_.notifyAll();
                status = source_->fetched(Stream::skeleton, 0, nullptr);
            }
        }
    }
    CallLine("getNextSkeletonFrame").number(index_).number(waitMs).result(statusWord(status));
    return status;
}

Status RUNTIME_CALL SimulatedSensor::smoothSkeletonFrame(runtime::SkeletonFrame* frame,
                                                         const void* parameters) {
    Status status = frame == nullptr ? STATUS_INVALID_ARGUMENT : STATUS_OK;
    if (frame != nullptr) {
        os::Guard state(stateLock_);
        status = source_->smooth(*frame);
        // Ready at 5,000,000 and smoothed at 5,004,000 adds a sample of 4,000 microseconds. Zero
        // means no fetch is waiting to be timed, so smoothing the same frame twice counts once.
        if (skeleton_.fetchedMicroseconds != 0) {
            skeleton_.latencies.add(os::monotonicMicroseconds() - skeleton_.fetchedMicroseconds);
            skeleton_.fetchedMicroseconds = 0;
        }
    }
    CallLine("smoothSkeletonFrame").number(index_).pointer(parameters).result(statusWord(status));
    return status;
}

}  // namespace torvexa::simulator

// Making frames ready: the producer thread at its source's pace, simulatorDeliver's frames,
// and the tick that both make them with.
#include <cstring>

#include "SimulatedSensor.h"
#include "SimulatorControl.h"

namespace torvexa::simulator {

using runtime::Handle;
using runtime::Status;

bool SimulatedSensor::deliver(uint32_t streams) {
    {
        os::Guard state(stateLock_);
        if (startedStreams() == 0) return false;
    }
    tick(streams);
    return true;
}

uint32_t SimulatedSensor::takeLatencies(uint32_t stream, uint32_t* out, uint32_t capacity) {
    os::Guard state(stateLock_);
    LatencyLog& log = stream == SIMULATOR_STREAM_DEPTH   ? depth_.latencies
                      : stream == SIMULATOR_STREAM_COLOR ? color_.latencies
                                                         : skeleton_.latencies;
    return log.take(out, capacity);
}

bool SimulatedSensor::startProducer() {
    if (settings_.frameRate == FRAME_RATE_MANUAL || producer_.started()) return true;
    return producer_.start(&SimulatedSensor::producerMain, this);
}

void SimulatedSensor::producerMain(void* sensor) {
    static_cast<SimulatedSensor*>(sensor)->produce();
}

void SimulatedSensor::produce() {
    os::nameThisThread("kinect-producer");
    stateLock_.lock();
    while (!stopping_) {
        const uint32_t started = startedStreams();
        const uint32_t withRoom = streamsWithRoom();
        stateLock_.unlock();
        const FrameSource::Due due = source_->due(started, withRoom, os::monotonicMicroseconds());
        const bool made = due.streams != 0 && tick(due.streams);
        stateLock_.lock();
        if (made || stopping_ || due.waitMilliseconds == 0) continue;
        // A change while the lock was free (a stream opened or closed, a frame handed back)
        // was signalled to nobody: ask again rather than wait for the next.
        if (startedStreams() != started || streamsWithRoom() != withRoom) continue;
        if (due.waitMilliseconds == FrameSource::WAIT_FOR_CHANGE) {
            changed_.wait(stateLock_);
        } else {
            changed_.waitFor(stateLock_, due.waitMilliseconds);
        }
    }
    stateLock_.unlock();
}

bool SimulatedSensor::tick(uint32_t streams) {
    os::Guard render(renderLock_);

    // 1. Under the state lock: number the frames and decide which are made.
    FrameSource::Tick frames;
    struct Planned {
        ImageStream* stream;
        uint32_t epoch;
        int64_t timeStamp;
    } planned[2];
    uint32_t skeletonEpoch = 0;
    {
        os::Guard state(stateLock_);
        // With frameRate=manual each tick is 1/30 s of the motor's clock.
        if (settings_.frameRate == FRAME_RATE_MANUAL) ++manualTicks_;
        frames.viewpoint = viewpointNow();
        frames.open = startedStreams();
        for (ImageStream* stream : {&depth_, &color_}) {
            const uint32_t bit = streamBit(stream->kind);
            if ((streams & bit) == 0 || !stream->open) continue;
            const FrameQueue::Plan plan = stream->queue.plan();
            if (plan.skipped) {
                frames.lost |= bit;
                continue;
            }
            planned[frames.imageCount] = {stream, stream->epoch, timeStampOf(plan.frameNumber)};
            frames.images[frames.imageCount++] = {
                stream->kind,        plan.frameNumber,          &stream->backBuffer,
                stream->bufferBytes, FrameSource::Filled::none,
                stream->imageType == runtime::IMAGE_TYPE_INFRARED};
        }
        if ((streams & DELIVER_SKELETON) != 0 && skeleton_.enabled) {
            skeletonEpoch = skeleton_.epoch;
            const uint32_t number = ++skeleton_.lastFrameNumber;
            skeleton_.backFrame.frameNumber = number;
            skeleton_.backFrame.timeStamp = timeStampOf(number);
            frames.skeleton = &skeleton_.backFrame;
        }
    }

    // 2. Without it: the source fills the back buffers, which only ticks touch.
    source_->fill(frames);

    // 3. Under the state lock: publish and signal. A stream closed or re-opened meanwhile
    // gets nothing.
    os::Guard state(stateLock_);
    Handle events[3];
    uint32_t eventCount = 0;
    const uint64_t now = os::monotonicMicroseconds();
    for (uint32_t i = 0; i < frames.imageCount; ++i) {
        const FrameSource::Tick::Image& image = frames.images[i];
        ImageStream& stream = *planned[i].stream;
        if (image.filled == FrameSource::Filled::none || !stream.open ||
            stream.epoch != planned[i].epoch) {
            continue;
        }
        if (image.filled == FrameSource::Filled::failure) {
            source_->published(stream.kind, NO_SLOT);
            events[eventCount++] = stream.event;
            continue;
        }
        const FrameQueue::Published published = stream.queue.publish(image.frameNumber);
        if (!published.ready) continue;
        FrameSlot& slot = *stream.slots[published.slot];
        slot.pixels.swap(stream.backBuffer);
        slot.timeStamp = planned[i].timeStamp;
        slot.readyMicroseconds = now;
        source_->published(stream.kind, published.slot);
        events[eventCount++] = stream.event;
    }
    if (frames.skeletonFilled != FrameSource::Filled::none && skeleton_.enabled &&
        skeleton_.epoch == skeletonEpoch) {
        if (frames.skeletonFilled == FrameSource::Filled::failure) {
            source_->published(Stream::skeleton, NO_SLOT);
        } else {
            std::memcpy(&skeleton_.frame, &skeleton_.backFrame, sizeof skeleton_.frame);
            skeleton_.pending = true;
            skeleton_.readyMicroseconds = now;
            source_->published(Stream::skeleton, 0);
        }
        events[eventCount++] = skeleton_.event;
    }
    // In the order depth, colour, skeleton, all at once where the kernel allows it.
    os::setEvents(eventCount, events);
    changed_.notifyAll();
    return eventCount != 0;
}

}  // namespace torvexa::simulator

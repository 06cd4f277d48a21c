// The runtime's vtable order, stated here slot by slot from the runtime's published tables
// rather than read from abi/KinectRuntime.h. The library and the simulated runtime both compile
// that header, so a declaration moved there by mistake keeps every other test passing and
// breaks only against the vendor's Kinect10.dll.
//
// The slot of a declaration is read from its member-function pointer. GCC and MinGW-w64 use the
// Itanium representation in both Windows builds: a pointer to a virtual member function holds
// 1 + the byte offset of its vtable slot in its first word and the adjustment of `this` in its
// second; a pointer to a non-virtual one holds the function's (even) address.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "KinectRuntime.h"

namespace {

using torvexa::runtime::FrameBuffer;
using torvexa::runtime::Sensor;
using torvexa::runtime::SensorSince16;

constexpr std::size_t NOT_A_VIRTUAL_SLOT = SIZE_MAX;

template <typename Member>
std::size_t slotOf(Member member) {
    static_assert(sizeof(Member) == 2 * sizeof(std::uintptr_t), "a member pointer is two words");
    std::uintptr_t words[2];
    std::memcpy(words, &member, sizeof words);
    const std::uintptr_t offset = words[0] - 1;
    if ((words[0] & 1) == 0 || offset % sizeof(void*) != 0 || words[1] != 0)
        return NOT_A_VIRTUAL_SLOT;
    return offset / sizeof(void*);
}

struct SlotCase {
    const char* operation;
    std::size_t runtimeSlot;  // from the runtime's table
    std::size_t headerSlot;   // where abi/KinectRuntime.h declares it
};

void expectSlots(const SlotCase* begin, const SlotCase* end) {
    for (const SlotCase* c = begin; c != end; ++c)
        EXPECT_EQ(c->runtimeSlot, c->headerSlot) << c->operation;
}

// The reading of member pointers itself, on a class whose slots are plain to see.
struct ThreeSlots {
    virtual void RUNTIME_CALL first() = 0;
    virtual int RUNTIME_CALL second(int) = 0;
    virtual void RUNTIME_CALL third(void*, uint16_t) = 0;
    void notVirtual() {}
};

TEST(MemberPointerSlots, ReadTheSlotOfVirtualsAndRejectOtherFunctions) {
    EXPECT_EQ(0u, slotOf(&ThreeSlots::first));
    EXPECT_EQ(1u, slotOf(&ThreeSlots::second));
    EXPECT_EQ(2u, slotOf(&ThreeSlots::third));
    EXPECT_EQ(NOT_A_VIRTUAL_SLOT, slotOf(&ThreeSlots::notVirtual));
}

TEST(SensorSlots, OperationsTheLibraryCalls) {
    const SlotCase cases[] = {
        {"release", 2, slotOf(&Sensor::release)},
        {"initialize", 3, slotOf(&Sensor::initialize)},
        {"openImageStream", 6, slotOf(&Sensor::openImageStream)},
        {"getNextImageFrame", 9, slotOf(&Sensor::getNextImageFrame)},
        {"releaseImageFrame", 10, slotOf(&Sensor::releaseImageFrame)},
        {"mapDepthToColorCoordinates", 13, slotOf(&Sensor::mapDepthToColorCoordinates)},
        {"enableSkeletonTracking", 16, slotOf(&Sensor::enableSkeletonTracking)},
        {"getNextSkeletonFrame", 19, slotOf(&Sensor::getNextSkeletonFrame)},
        {"smoothSkeletonFrame", 20, slotOf(&Sensor::smoothSkeletonFrame)},
        {"getStatus", 26, slotOf(&Sensor::getStatus)},
    };
    expectSlots(std::begin(cases), std::end(cases));
}

// The library never calls these, but a runtime that forwards every call relies on them, and
// each one keeps the slots after it in place.
TEST(SensorSlots, SlotsOnlyAForwardingRuntimeUses) {
    const SlotCase cases[] = {
        {"query another interface", 0, slotOf(&Sensor::queryInterface)},
        {"add a reference", 1, slotOf(&Sensor::addRef)},
        {"shut down", 4, slotOf(&Sensor::shutdown)},
        {"frame-end event", 5, slotOf(&Sensor::setFrameEndEvent)},
        {"set stream frame flags", 7, slotOf(&Sensor::setStreamFrameFlags)},
        {"get stream frame flags", 8, slotOf(&Sensor::getStreamFrameFlags)},
        {"colour position of one depth pixel", 11, slotOf(&Sensor::colorPositionOfDepthPixel)},
        {"the same, at a given resolution", 12, slotOf(&Sensor::colorPositionOfDepthPixelAt)},
        {"set tilt angle", 14, slotOf(&Sensor::setTiltAngle)},
        {"get tilt angle", 15, slotOf(&Sensor::getTiltAngle)},
        {"disable skeleton tracking", 17, slotOf(&Sensor::disableSkeletonTracking)},
        {"choose tracked skeletons", 18, slotOf(&Sensor::setTrackedSkeletons)},
        {"audio source", 21, slotOf(&Sensor::audioSource)},
        {"instance index", 22, slotOf(&Sensor::instanceIndex)},
        {"connection id", 23, slotOf(&Sensor::connectionId)},
        {"unique id", 24, slotOf(&Sensor::uniqueId)},
        {"audio array id", 25, slotOf(&Sensor::audioArrayId)},
        {"initialisation flags", 27, slotOf(&Sensor::initializationFlags)},
    };
    expectSlots(std::begin(cases), std::end(cases));
}

// The slots that runtimes 1.6 and later append, after the sensor's 28.
TEST(SensorSlots, SlotsAppendedInLaterRuntimes) {
    const SlotCase cases[] = {
        {"coordinate mapper", 28, slotOf(&SensorSince16::coordinateMapper)},
        {"depth frame in extended form", 29, slotOf(&SensorSince16::depthFrameExtended)},
        {"colour camera settings", 30, slotOf(&SensorSince16::colorCameraSettings)},
        {"infrared emitter forced off?", 31, slotOf(&SensorSince16::infraredEmitterForcedOff)},
        {"force the infrared emitter off", 32, slotOf(&SensorSince16::forceInfraredEmitterOff)},
        {"accelerometer reading", 33, slotOf(&SensorSince16::accelerometerReading)},
        {"set the depth filter", 34, slotOf(&SensorSince16::setDepthFilter)},
        {"get the depth filter", 35, slotOf(&SensorSince16::getDepthFilter)},
        {"depth filter for a time stamp", 36, slotOf(&SensorSince16::depthFilterForTimeStamp)},
    };
    expectSlots(std::begin(cases), std::end(cases));
}

TEST(FrameBufferSlots, OperationsTheLibraryCalls) {
    const SlotCase cases[] = {
        {"lockFrame", 5, slotOf(&FrameBuffer::lockFrame)},
        {"unlockFrame", 7, slotOf(&FrameBuffer::unlockFrame)},
    };
    expectSlots(std::begin(cases), std::end(cases));
}

TEST(FrameBufferSlots, SlotsOnlyAForwardingRuntimeUses) {
    const SlotCase cases[] = {
        {"query interface", 0, slotOf(&FrameBuffer::queryInterface)},
        {"add reference", 1, slotOf(&FrameBuffer::addRef)},
        {"release", 2, slotOf(&FrameBuffer::release)},
        {"buffer length", 3, slotOf(&FrameBuffer::bufferLength)},
        {"pitch", 4, slotOf(&FrameBuffer::pitch)},
        {"level description", 6, slotOf(&FrameBuffer::levelDescription)},
    };
    expectSlots(std::begin(cases), std::end(cases));
}

// A virtual function first declared in a class derived from an interface takes the slot after
// the interface's last one (a primary base's vtable is the start of its derived class's), so its
// slot number is the number of slots the interface declares. This also catches a virtual
// destructor, which the runtime's interfaces do not have: it adds two slots wherever it stands.
struct SensorAndOneMore : Sensor {
    virtual void RUNTIME_CALL firstSlotAfterTheSensor() = 0;
};
struct SensorSince16AndOneMore : SensorSince16 {
    virtual void RUNTIME_CALL firstSlotAfterTheAppended() = 0;
};
struct FrameBufferAndOneMore : FrameBuffer {
    virtual void RUNTIME_CALL firstSlotAfterTheFrameBuffer() = 0;
};

TEST(InterfaceSlotCounts, SensorDeclares28AndFrameBuffer8) {
    EXPECT_EQ(28u, slotOf(&SensorAndOneMore::firstSlotAfterTheSensor)) << "sensor";
    EXPECT_EQ(37u, slotOf(&SensorSince16AndOneMore::firstSlotAfterTheAppended)) << "since 1.6";
    EXPECT_EQ(8u, slotOf(&FrameBufferAndOneMore::firstSlotAfterTheFrameBuffer)) << "frame buffer";
}

}  // namespace

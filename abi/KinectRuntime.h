// Binary interface of the sensor runtime (Kinect10.dll): the two functions imported by
// ordinal, the sensor and frame-buffer interfaces as vtable-ordered abstract classes, and the
// records exchanged with them. Everything here must match the runtime's layout exactly; the
// static_asserts at the end pin it for both Windows builds and the host build.
//
// The interfaces are deliberately outside any unnamed namespace: nothing in the library
// derives from them, and inside one GCC may conclude that no object of theirs can exist and
// turn every virtual call into a trap.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define RUNTIME_CALL __stdcall
#else
#define RUNTIME_CALL
#endif

namespace torvexa::runtime {

// Every operation returns a signed 32-bit status; negative is failure.
using Status = int32_t;
// Events and stream handles are pointer-sized opaque values (HANDLE on Windows).
using Handle = void*;

inline bool failed(Status status) { return status < 0; }

constexpr Status STATUS_NO_FRAME_READY = static_cast<Status>(0x83010001u);
constexpr Status STATUS_NOT_CONNECTED = static_cast<Status>(0x8007048Fu);
constexpr Status STATUS_INITIALISING = 0x03010001;
// Further statuses the runtime documents for a sensor that cannot start.
constexpr Status STATUS_NOT_READY = static_cast<Status>(0x80070015u);
constexpr Status STATUS_ALREADY_INITIALIZED = static_cast<Status>(0x800704DFu);
constexpr Status STATUS_NOT_GENUINE = static_cast<Status>(0x83010006u);
constexpr Status STATUS_INSUFFICIENT_BANDWIDTH = static_cast<Status>(0x83010007u);
constexpr Status STATUS_NOT_SUPPORTED = static_cast<Status>(0x83010008u);
constexpr Status STATUS_IN_USE = static_cast<Status>(0x83010009u);
constexpr Status STATUS_HUB_DISCONNECTED = static_cast<Status>(0x83010014u);
constexpr Status STATUS_PARTLY_CONNECTED = static_cast<Status>(0x83010015u);
constexpr Status STATUS_NOT_POWERED = static_cast<Status>(0x8301027Fu);
constexpr Status STATUS_BAD_INDEX = static_cast<Status>(0x83010585u);
// A control the hardware lacks (near mode on the console model, say).
constexpr Status STATUS_FEATURE_UNAVAILABLE = static_cast<Status>(0x8301000Fu);

constexpr uint32_t INITIALIZE_DEPTH_WITH_PLAYER_INDEX = 0x1;
constexpr uint32_t INITIALIZE_COLOR = 0x2;
constexpr uint32_t INITIALIZE_SKELETON = 0x8;

constexpr int32_t IMAGE_TYPE_DEPTH_WITH_PLAYER_INDEX = 0;
constexpr int32_t IMAGE_TYPE_COLOR = 1;
// 16-bit words of the depth camera's infrared image, in place of the colour image.
constexpr int32_t IMAGE_TYPE_INFRARED = 5;
constexpr int32_t RESOLUTION_640x480 = 2;
constexpr int32_t RESOLUTION_640x480_WIDTH = 640;
constexpr int32_t RESOLUTION_640x480_HEIGHT = 480;

constexpr int SKELETON_COUNT = 6;
constexpr int JOINT_COUNT = 20;

// The controls beyond the library: the depth stream's near mode (a frame flag, set with slot 7
// and carried by its frames), skeleton tracking's flags (slot 16), the motor's range (slots 14
// and 15).
constexpr uint32_t FRAME_FLAG_NEAR_MODE = 0x00020000;
constexpr uint32_t SKELETON_NO_NO_FRAME_STATUS = 0x1;
constexpr uint32_t SKELETON_PROGRAM_CHOOSES = 0x2;
constexpr uint32_t SKELETON_SEATED = 0x4;
constexpr uint32_t SKELETON_NEAR_RANGE = 0x8;
constexpr int32_t TILT_MIN_DEGREES = -27;
constexpr int32_t TILT_MAX_DEGREES = 27;
// Runtimes of this version and later append slots 28 to 36 (SensorSince16) to the sensor
// interface under the same identifier: only the runtime's file version tells them apart.
constexpr uint16_t APPENDED_SLOTS_SINCE_MAJOR = 1;
constexpr uint16_t APPENDED_SLOTS_SINCE_MINOR = 6;

struct Vector4 {
    float x, y, z, w;
};

// What lockFrame fills in. A pitch of 0 means the lock produced no image.
struct LockedFrame {
    int32_t pitch;
    int32_t size;  // bytes of image data
    void* bits;
};

struct RECT;  // only ever passed as a null pointer

// The frame-buffer interface that every image frame carries.
class FrameBuffer {
public:
    virtual Status RUNTIME_CALL queryInterface(const void* iid, void** out) = 0;  // 0
    virtual uint32_t RUNTIME_CALL addRef() = 0;                                   // 1
    virtual uint32_t RUNTIME_CALL release() = 0;                                  // 2
    virtual int32_t RUNTIME_CALL bufferLength() = 0;                              // 3
    virtual int32_t RUNTIME_CALL pitch() = 0;                                     // 4
    virtual Status RUNTIME_CALL lockFrame(uint32_t level, LockedFrame* out, RECT* rect,
                                          uint32_t flags) = 0;                    // 5
    virtual Status RUNTIME_CALL levelDescription(uint32_t level, void* out) = 0;  // 6
    virtual Status RUNTIME_CALL unlockFrame(uint32_t level) = 0;                  // 7
};

struct ImageFrame {
    int64_t timeStamp;
    uint32_t frameNumber;
    int32_t imageType;
    int32_t resolution;
    FrameBuffer* frameBuffer;
    uint32_t frameFlags;
    int32_t viewArea[3];  // zoom, centre x, centre y
};

struct SkeletonPoint {
    float x, y, z, w;  // metres; y up, z away from the sensor
};

struct SkeletonRecord {
    int32_t trackingState;
    uint32_t trackingId;
    uint32_t runtimeFields[2];
    SkeletonPoint position;
    SkeletonPoint jointPositions[JOINT_COUNT];
    int32_t jointStates[JOINT_COUNT];
    uint32_t qualityFlags;
};

struct SkeletonFrame {
    int64_t timeStamp;
    uint32_t frameNumber;
    uint32_t flags;
    float floorPlane[4];
    float gravityNormal[4];
    SkeletonRecord skeletons[SKELETON_COUNT];
};

// The sensor interface. Slots the library never calls are declared all the same so that the
// ones it calls land at their index; their signatures are not relied on.
class Sensor {
public:
    virtual Status RUNTIME_CALL queryInterface(const void* iid, void** out) = 0;     // 0
    virtual uint32_t RUNTIME_CALL addRef() = 0;                                      // 1
    virtual uint32_t RUNTIME_CALL release() = 0;                                     // 2
    virtual Status RUNTIME_CALL initialize(uint32_t flags) = 0;                      // 3
    virtual void RUNTIME_CALL shutdown() = 0;                                        // 4
    virtual Status RUNTIME_CALL setFrameEndEvent(Handle event, uint32_t flags) = 0;  // 5
    virtual Status RUNTIME_CALL openImageStream(int32_t imageType, int32_t resolution,
                                                uint32_t frameFlags, uint32_t frameLimit,
                                                Handle nextFrameEvent,
                                                Handle* outStream) = 0;                   // 6
    virtual Status RUNTIME_CALL setStreamFrameFlags(Handle stream, uint32_t flags) = 0;   // 7
    virtual Status RUNTIME_CALL getStreamFrameFlags(Handle stream, uint32_t* flags) = 0;  // 8
    virtual Status RUNTIME_CALL getNextImageFrame(Handle stream, uint32_t waitMs,
                                                  ImageFrame* out) = 0;                   // 9
    virtual Status RUNTIME_CALL releaseImageFrame(Handle stream, ImageFrame* frame) = 0;  // 10
    virtual Status RUNTIME_CALL colorPositionOfDepthPixel(int32_t x, int32_t y, uint16_t depth,
                                                          int32_t* outX,
                                                          int32_t* outY) = 0;  // 11
    virtual Status RUNTIME_CALL colorPositionOfDepthPixelAt(int32_t colorResolution,
                                                            const void* viewArea, int32_t x,
                                                            int32_t y, uint16_t depth,
                                                            int32_t* outX,
                                                            int32_t* outY) = 0;  // 12
    virtual Status RUNTIME_CALL mapDepthToColorCoordinates(int32_t colorResolution,
                                                           int32_t depthResolution,
                                                           uint32_t depthCount,
                                                           uint16_t* depthWords,
                                                           uint32_t coordinateCount,
                                                           int32_t* outCoordinates) = 0;  // 13
    virtual Status RUNTIME_CALL setTiltAngle(int32_t degrees) = 0;                        // 14
    virtual Status RUNTIME_CALL getTiltAngle(int32_t* degrees) = 0;                       // 15
    virtual Status RUNTIME_CALL enableSkeletonTracking(Handle nextFrameEvent,
                                                       uint32_t flags) = 0;      // 16
    virtual Status RUNTIME_CALL disableSkeletonTracking() = 0;                   // 17
    virtual Status RUNTIME_CALL setTrackedSkeletons(uint32_t* trackingIds) = 0;  // 18
    virtual Status RUNTIME_CALL getNextSkeletonFrame(uint32_t waitMs,
                                                     SkeletonFrame* out) = 0;  // 19
    virtual Status RUNTIME_CALL smoothSkeletonFrame(SkeletonFrame* frame,
                                                    const void* parameters) = 0;  // 20
    virtual Status RUNTIME_CALL audioSource(void** out) = 0;                      // 21
    virtual int32_t RUNTIME_CALL instanceIndex() = 0;                             // 22
    virtual const wchar_t* RUNTIME_CALL connectionId() = 0;                       // 23
    virtual const wchar_t* RUNTIME_CALL uniqueId() = 0;                           // 24
    virtual const wchar_t* RUNTIME_CALL audioArrayId() = 0;                       // 25
    virtual Status RUNTIME_CALL getStatus() = 0;                                  // 26
    virtual uint32_t RUNTIME_CALL initializationFlags() = 0;                      // 27
};

// The sensor interface of runtimes 1.6 and later: the same object, nine slots longer. Never
// call one of these on an older runtime (APPENDED_SLOTS_SINCE_*).
class SensorSince16 : public Sensor {
public:
    virtual Status RUNTIME_CALL coordinateMapper(void** out) = 0;  // 28
    virtual Status RUNTIME_CALL depthFrameExtended(Handle stream, ImageFrame* frame,
                                                   int32_t* outNearMode,
                                                   void** outTexture) = 0;       // 29
    virtual Status RUNTIME_CALL colorCameraSettings(void** out) = 0;             // 30
    virtual int32_t RUNTIME_CALL infraredEmitterForcedOff() = 0;                 // 31
    virtual Status RUNTIME_CALL forceInfraredEmitterOff(int32_t off) = 0;        // 32
    virtual Status RUNTIME_CALL accelerometerReading(Vector4* out) = 0;          // 33
    virtual Status RUNTIME_CALL setDepthFilter(void* filter) = 0;                // 34
    virtual Status RUNTIME_CALL getDepthFilter(void** outFilter) = 0;            // 35
    virtual Status RUNTIME_CALL depthFilterForTimeStamp(int64_t timeStamp,
                                                        void** outFilter) = 0;  // 36
};

// Layout checks. The runtime writes whole records, so the full sizes matter, not only the
// fields the library reads.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ImageFrame) == 40, "ImageFrame is 40 bytes on x86");
static_assert(offsetof(ImageFrame, frameBuffer) == 20, "frame buffer at byte 20 on x86");
static_assert(offsetof(ImageFrame, frameFlags) == 24, "frame flags at byte 24 on x86");
static_assert(offsetof(ImageFrame, viewArea) == 28, "view area at byte 28 on x86");
static_assert(sizeof(LockedFrame) == 12, "LockedFrame is 12 bytes on x86");
#else
static_assert(sizeof(ImageFrame) == 48, "ImageFrame is 48 bytes on x86-64");
static_assert(offsetof(ImageFrame, frameBuffer) == 24, "frame buffer at byte 24 on x86-64");
static_assert(offsetof(ImageFrame, frameFlags) == 32, "frame flags at byte 32 on x86-64");
static_assert(offsetof(ImageFrame, viewArea) == 36, "view area at byte 36 on x86-64");
static_assert(sizeof(LockedFrame) == 16, "LockedFrame is 16 bytes on x86-64");
#endif
static_assert(offsetof(ImageFrame, frameNumber) == 8, "frame number at byte 8");
static_assert(offsetof(ImageFrame, imageType) == 12, "image type at byte 12");
static_assert(offsetof(ImageFrame, resolution) == 16, "resolution at byte 16");
static_assert(offsetof(LockedFrame, pitch) == 0, "pitch at byte 0");
static_assert(offsetof(LockedFrame, size) == 4, "size at byte 4");
static_assert(offsetof(LockedFrame, bits) == 8, "bits at byte 8");

static_assert(sizeof(SkeletonPoint) == 16, "SkeletonPoint is 16 bytes");
static_assert(sizeof(SkeletonRecord) == 436, "SkeletonRecord is 436 bytes");
static_assert(offsetof(SkeletonRecord, trackingId) == 4, "trackingId at byte 4");
static_assert(offsetof(SkeletonRecord, position) == 16, "position at byte 16");
static_assert(offsetof(SkeletonRecord, jointPositions) == 32, "joints at byte 32");
static_assert(offsetof(SkeletonRecord, jointStates) == 352, "joint states at byte 352");
static_assert(sizeof(SkeletonFrame) == 2664, "SkeletonFrame is 2664 bytes");
static_assert(sizeof(Vector4) == 16, "Vector4 is 16 bytes");
static_assert(offsetof(SkeletonFrame, skeletons) == 48, "skeleton slots start at byte 48");

}  // namespace torvexa::runtime

// The two functions the runtime exports. On Windows they are bound by ordinal (5 and 6)
// through an import library; on the host the simulated runtime exports them by these names.
extern "C" {
torvexa::runtime::Status RUNTIME_CALL getSensorCount(int32_t* count);
torvexa::runtime::Status RUNTIME_CALL createSensorByIndex(int32_t index,
                                                          torvexa::runtime::Sensor** out);
}

// For a program that finds an export of a runtime it loads: the type of a pointer to the
// function, calling convention included, and its exported name, both taken from its
// declaration so that neither can drift from it.
#define RUNTIME_EXPORT(Type, NAME, function) \
    using Type = decltype(&::function);      \
    constexpr const char* NAME = #function

namespace torvexa::runtime {

// Kinect10.dll exports the two functions by these ordinals only, with no name
// (abi/Kinect10.exports); a host runtime exports them by their names.
constexpr uint16_t ORDINAL_GET_SENSOR_COUNT = 5;
constexpr uint16_t ORDINAL_CREATE_SENSOR_BY_INDEX = 6;
RUNTIME_EXPORT(GetSensorCount, NAME_GET_SENSOR_COUNT, getSensorCount);
RUNTIME_EXPORT(CreateSensorByIndex, NAME_CREATE_SENSOR_BY_INDEX, createSensorByIndex);

}  // namespace torvexa::runtime

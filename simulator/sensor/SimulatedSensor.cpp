// The sensor object's life: made, counted, initialised and shut down, released; the calls
// that only report; and the helpers that the streams' calls share, under the state lock.
#include "SimulatedSensor.h"

#include "CallLog.h"
#include "RuntimeStrings.h"
#include "SensorRegistry.h"

namespace torvexa::simulator {

using runtime::Handle;
using runtime::Status;

namespace {

// A sensor's id: the one the settings give its index, else `fallback` with the index in it
// (where `{}` stands), as the runtime's wide characters: UTF-16 on Windows (a character past
// the first 65536 as a pair of surrogates), a character each on the host, where wchar_t has
// 32 bits. Ids are UTF-8 that Settings.cpp has checked.
std::wstring idOf(const std::map<int32_t, std::string>& ids, int32_t index,
                  const std::string& fallback) {
    const auto found = ids.find(index);
    std::string id = fallback;
    if (found != ids.end()) {
        id = found->second;
    } else {
        id.replace(id.find("{}"), 2, std::to_string(index));
    }
    std::wstring wide;
    for (size_t at = 0; at < id.size();) {
        const auto lead = static_cast<unsigned char>(id[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length && at + i < id.size(); ++i) {
            code = code << 6 | (static_cast<unsigned char>(id[at + i]) & 0x3F);
        }
        at += length;
        if (sizeof(wchar_t) == 2 && code >= 0x10000) {
            wide += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(code);
        }
    }
    return wide;
}

}  // namespace

SimulatedSensor::SimulatedSensor(int32_t index, const Settings& settings,
                                 std::unique_ptr<FrameSource> source)
    : index_(index),
      settings_(settings),
      source_(std::move(source)),
      dice_(settings.seed),
      depth_{Stream::depth,
             "depth",
             runtime::IMAGE_TYPE_DEPTH_WITH_PLAYER_INDEX,
             DEPTH_BYTES_PER_PIXEL,
             runtime::INITIALIZE_DEPTH_WITH_PLAYER_INDEX,
             settings_.depth,
             frameBufferBytes(settings_, settings_.depth, DEPTH_FRAME_BYTES)},
      color_{Stream::color,
             "color",
             runtime::IMAGE_TYPE_COLOR,
             COLOR_BYTES_PER_PIXEL,
             runtime::INITIALIZE_COLOR,
             settings_.color,
             frameBufferBytes(settings_, settings_.color, COLOR_FRAME_BYTES)},
      motor_(settings.tilt),
      console_(settings.consoleModelOf(index)),
      // A USB device path as the vendor's runtime gives it (the port last), a serial number,
      // and the device path of the sensor's microphone array.
      connectionId_(idOf(settings.connectionIds, index, "USB\\VID_045E&PID_02C2\\7&SIMULATED&0&{}")),
      uniqueId_(idOf(settings.uniqueIds, index, "SIMULATED-SENSOR-{}")),
      audioArrayId_(idOf({}, index, "USB\\VID_045E&PID_02BB\\7&SIMULATED&0&{}")) {
    for (ImageStream* stream : {&depth_, &color_}) {
        // The same size and padding as the slots, which it swaps with.
        stream->backBuffer.assign(stream->bufferBytes, PAD_BYTE);
        stream->slots.reserve(FRAME_LIMIT_MAXIMUM);
    }
}

SimulatedSensor::~SimulatedSensor() {
    {
        os::Guard state(stateLock_);
        stopping_ = true;
        changed_.notifyAll();
    }
    producer_.join();
}

Status RUNTIME_CALL SimulatedSensor::queryInterface(const void* iid, void** out) {
    if (out != nullptr) *out = nullptr;
    CallLine("queryInterface")
        .number(index_)
        .pointer(iid)
        .pointer(out)
        .result(statusWord(STATUS_NO_INTERFACE));
    return STATUS_NO_INTERFACE;
}

uint32_t RUNTIME_CALL SimulatedSensor::addRef() {
    const uint32_t count = references_.fetch_add(1) + 1;
    CallLine("addRef").number(index_).result(count);
    return count;
}

uint32_t RUNTIME_CALL SimulatedSensor::release() {
    const uint32_t count = references_.fetch_sub(1) - 1;
    CallLine("release").number(index_).result(count);
    if (count == 0) {
        forgetSensor(this);
        delete this;
    }
    return count;
}

Status RUNTIME_CALL SimulatedSensor::initialize(uint32_t flags) {
    if (settings_.hang == "initialize") hangForEver();
    const Status status = source_->setupStatus(SetupCall::initialize, settings_.initialize);
    if (!runtime::failed(status)) {
        os::Guard state(stateLock_);
        if (!initialized_) startMicroseconds_ = os::monotonicMicroseconds();
        initialized_ = true;
        initializeFlags_ = flags;
    }
    CallLine("initialize").number(index_).number(flags).result(statusWord(status));
    return status;
}

void RUNTIME_CALL SimulatedSensor::shutdown() {
    {
        os::Guard state(stateLock_);
        closeStreams();
        initialized_ = false;
        initializeFlags_ = 0;
        changed_.notifyAll();
    }
    CallLine("shutdown").number(index_).result(0);
}

void SimulatedSensor::closeStreams() {
    // Frames the caller still holds keep their memory (slots live as long as the sensor);
    // no frame is pending any more, so no event may stay set.
    for (ImageStream* stream : {&depth_, &color_}) {
        if (!stream->open) continue;
        stream->open = false;
        stream->queue.dropPending();
        os::resetEvent(stream->event);
    }
    if (skeleton_.enabled) {
        skeleton_.enabled = false;
        skeleton_.pending = false;
        os::resetEvent(skeleton_.event);
    }
}

Status RUNTIME_CALL SimulatedSensor::getStatus() {
    const Status status =
        source_->setupStatus(SetupCall::getStatus, settings_.sensorStatusOf(index_));
    CallLine("getStatus").number(index_).result(statusWord(status));
    return status;
}

uint32_t RUNTIME_CALL SimulatedSensor::initializationFlags() {
    uint32_t flags;
    {
        os::Guard state(stateLock_);
        flags = initializeFlags_;
    }
    CallLine("initializationFlags").number(index_).result(flags);
    return flags;
}

int32_t RUNTIME_CALL SimulatedSensor::instanceIndex() {
    CallLine("instanceIndex").number(index_).result(statusWord(index_));
    return index_;
}

// Each call hands out a new copy, which the caller owns and frees (SysFreeString on Windows,
// os::freeRuntimeString anywhere), as with the vendor's runtime.
const wchar_t* SimulatedSensor::idString(const char* name, const std::wstring& id) {
    const wchar_t* copy = os::newRuntimeString(id.c_str());
    CallLine(name).number(index_).pointerResult(copy);
    return copy;
}

const wchar_t* RUNTIME_CALL SimulatedSensor::connectionId() {
    return idString("connectionId", connectionId_);
}

const wchar_t* RUNTIME_CALL SimulatedSensor::uniqueId() { return idString("uniqueId", uniqueId_); }

const wchar_t* RUNTIME_CALL SimulatedSensor::audioArrayId() {
    return idString("audioArrayId", audioArrayId_);
}

// ---------------------------------------------------------------------------------------
// Helpers, all under stateLock_

Handle SimulatedSensor::handleOf(ImageStream& stream) {
    if (&stream == &color_ && color_.imageType == runtime::IMAGE_TYPE_INFRARED)
        return &infraredHandle_;
    return &stream;
}

ImageStream* SimulatedSensor::streamOf(Handle handle) {
    if (handle == &depth_ && depth_.open) return &depth_;
    if (handle != nullptr && color_.open && handle == handleOf(color_)) return &color_;
    return nullptr;
}

const char* SimulatedSensor::streamName(Handle handle) {
    if (handle == &depth_) return depth_.name;
    if (handle == &color_) return "color";
    if (handle == &infraredHandle_) return "infrared";
    return "unknown";
}

uint32_t SimulatedSensor::startedStreams() const {
    return (depth_.open ? DELIVER_DEPTH : 0u) | (color_.open ? DELIVER_COLOR : 0u) |
           (skeleton_.enabled ? DELIVER_SKELETON : 0u);
}

uint32_t SimulatedSensor::streamsWithRoom() const {
    uint32_t streams = 0;
    if (depth_.open && depth_.queue.hasRoom()) streams |= DELIVER_DEPTH;
    if (color_.open && color_.queue.hasRoom()) streams |= DELIVER_COLOR;
    // Skeleton frames follow depth frames; without a depth stream they come on their own
    // whenever the last one has been fetched.
    const bool skeletonRoom = depth_.open ? (streams & DELIVER_DEPTH) != 0 : !skeleton_.pending;
    if (skeleton_.enabled && skeletonRoom) streams |= DELIVER_SKELETON;
    return streams;
}

uint64_t SimulatedSensor::motorNow() const {
    if (settings_.frameRate == FRAME_RATE_MANUAL) return manualTicks_ * 1000000u / NOMINAL_FRAME_RATE;
    return os::monotonicMicroseconds();
}

Viewpoint SimulatedSensor::viewpointNow() const {
    Viewpoint view;
    view.tiltDegrees = motor_.angleAt(motorNow());
    view.nearMode = depth_.open && (depth_.frameFlags & runtime::FRAME_FLAG_NEAR_MODE) != 0;
    view.skeletonFlags = skeleton_.flags;
    view.nearer = static_cast<float>(settings_.nearerMillimetres) / 1000.0f;
    return view;
}

int64_t SimulatedSensor::timeStampOf(uint32_t frameNumber) const {
    // Manual frames get nominal 30 fps times, so that a test sees the same stamps each run;
    // produced frames get the milliseconds since initialize.
    if (settings_.frameRate == FRAME_RATE_MANUAL) return nominalTimeStamp(frameNumber);
    return static_cast<int64_t>((os::monotonicMicroseconds() - startMicroseconds_) / 1000);
}

}  // namespace torvexa::simulator

/*
 * Keeps the process's list of live sensors behind free functions that forward to one Registry. The
 * list holds plain pointers and owns nothing: a sensor is added after it is created and must be
 * removed before it is deleted. Each operation holds the one mutex for its whole length, calls
 * into sensors included, so removal waits until a running delivery has finished.
 */
#include "SensorRegistry.h"

#include <algorithm>
#include <new>
#include <vector>

#include "SimulatedSensor.h"
#include "Threads.h"

namespace torvexa::simulator {

namespace {

class Registry {
public:
    static Registry& instance() {
        static auto* registry = new Registry;
        return *registry;
    }

    bool add(SimulatedSensor* sensor) {
        os::Guard guard(mutex_);
        try {
            // A push_back that throws leaves the vector as it was, so the caller may delete the
            // sensor without calling remove.
            sensors_.push_back(sensor);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    void remove(SimulatedSensor* sensor) {
        os::Guard guard(mutex_);
        // Removing a sensor that is not in the list does nothing.
        sensors_.erase(std::remove(sensors_.begin(), sensors_.end(), sensor), sensors_.end());
    }

    // Holds the list's lock throughout, so that no sensor can be deleted while it is served
    // (its last release waits in remove).
    bool deliver(int32_t index, uint32_t streams) {
        os::Guard guard(mutex_);
        bool delivered = false;
        for (SimulatedSensor* sensor : sensors_) {
            // Does not stop at the first match: several sensors may share an index, and each of
            // them is served.
            if (sensor->index() == index && sensor->deliver(streams)) delivered = true;
        }
        return delivered;
    }

    int32_t count() {
        os::Guard guard(mutex_);
        return static_cast<int32_t>(sensors_.size());
    }

    // The latencies of one stream of every live sensor with this index, taken.
    uint32_t takeLatencies(int32_t index, uint32_t stream, uint32_t* out, uint32_t capacity) {
        os::Guard guard(mutex_);
        uint32_t copied = 0;
        for (SimulatedSensor* sensor : sensors_) {
            // Each sensor writes after the previous one's values. With room for 6, a sensor that
            // gives 3 leaves the next one out + 3 and room for 3.
            if (sensor->index() == index)
                copied += sensor->takeLatencies(stream, out + copied, capacity - copied);
        }
        return copied;
    }

private:
    Registry() = default;

    os::Mutex mutex_;
    std::vector<SimulatedSensor*> sensors_;
};

}  // namespace

bool registerSensor(SimulatedSensor* sensor) { return Registry::instance().add(sensor); }
void forgetSensor(SimulatedSensor* sensor) { Registry::instance().remove(sensor); }
bool deliverToSensors(int32_t index, uint32_t streams) {
    return Registry::instance().deliver(index, streams);
}
int32_t liveSensorCount() { return Registry::instance().count(); }
uint32_t takeSensorLatencies(int32_t index, uint32_t stream, uint32_t* out, uint32_t capacity) {
    return Registry::instance().takeLatencies(index, stream, out, capacity);
}

}  // namespace torvexa::simulator

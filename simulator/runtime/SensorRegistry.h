// The live sensor objects of the process, so that simulatorDeliver can reach every object
// created with an index. Only the list is process-wide; each sensor's state is its own.
#pragma once

#include <cstdint>

namespace torvexa::simulator {

class SimulatedSensor;

// False if the sensor could not be recorded (out of memory).
bool registerSensor(SimulatedSensor* sensor);
// Returns once no delivery uses the sensor any more, so that it can then be deleted.
void forgetSensor(SimulatedSensor* sensor);
// Delivers to every live sensor with this index; false if none of them has a stream started.
bool deliverToSensors(int32_t index, uint32_t streams);
// The sensors alive: created and not yet released.
int32_t liveSensorCount();
// Takes the latencies of one stream from every live sensor with this index.
uint32_t takeSensorLatencies(int32_t index, uint32_t stream, uint32_t* out, uint32_t capacity);

}  // namespace torvexa::simulator

// What the runtime's statuses mean to someone whose sensor will not start, and what to do.
#pragma once

#include <string>

#include "KinectRuntime.h"

namespace torvexa::doctor {

// "0x8301027F not powered: ... plug in the sensor's power supply"; "0x00000000 ok"; any
// status the runtime does not document: "0x12345678 unknown, ...". Every status but ok says
// what to do about it.
std::string describeStatus(runtime::Status status);

}  // namespace torvexa::doctor

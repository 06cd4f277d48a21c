// The statuses the simulated runtime answers with, each written once. The three the library
// itself tests for come from the binary interface; the rest are the Windows error codes the
// real runtime passes through (E_FAIL, E_INVALIDARG, ...), which the library only sees as
// negative.
#pragma once

#include "KinectRuntime.h"

namespace torvexa::simulator {

constexpr runtime::Status STATUS_OK = 0;
constexpr runtime::Status STATUS_NO_FRAME_READY = runtime::STATUS_NO_FRAME_READY;
constexpr runtime::Status STATUS_NOT_CONNECTED = runtime::STATUS_NOT_CONNECTED;
constexpr runtime::Status STATUS_INITIALISING = runtime::STATUS_INITIALISING;
constexpr runtime::Status STATUS_FAIL = static_cast<runtime::Status>(0x80004005u);
constexpr runtime::Status STATUS_INVALID_ARGUMENT = static_cast<runtime::Status>(0x80070057u);
constexpr runtime::Status STATUS_NOT_IMPLEMENTED = static_cast<runtime::Status>(0x80004001u);
constexpr runtime::Status STATUS_NO_INTERFACE = static_cast<runtime::Status>(0x80004002u);
constexpr runtime::Status STATUS_OUT_OF_MEMORY = static_cast<runtime::Status>(0x8007000Eu);

// The log and the README write statuses as this 32-bit word in hex.
constexpr uint32_t statusWord(runtime::Status status) { return static_cast<uint32_t>(status); }

}  // namespace torvexa::simulator

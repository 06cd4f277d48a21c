/*
 * Turns a numeric runtime status into one line of advice: the value in hexadecimal, then its
 * meaning and, unless it is ok, the remedy. A constant table pairs statuses with wording, and
 * describeStatus walks it from the top until one is equal. A status that matches no entry still
 * gets its number and a general remedy, so the caller has no failure case to handle.
 */
#include "StatusText.h"

#include <cstdio>

namespace torvexa::doctor {

namespace {

struct Meaning {
    // Compared for exact equality, and the first match wins, so a second entry for the same status
    // would never be reached.
    runtime::Status status;
    // Follows the hexadecimal value and a space on the same line, hence the lower-case start. It
    // must not be null, since it is appended to a std::string.
    const char* words;
};

// From the runtime's documentation, with the remedy that the usual cause calls for.
const Meaning MEANINGS[] = {
    {0, "ok"},
    {runtime::STATUS_NOT_CONNECTED,
     "not connected: plug the sensor into a USB port and its power supply into the mains"},
    {runtime::STATUS_NOT_READY,
     "not ready: wait a moment, or unplug the sensor and plug it in again"},
    {runtime::STATUS_ALREADY_INITIALIZED,
     "already initialised: another program, or another object of this one, holds the sensor;"
     " close it"},
    {runtime::STATUS_INITIALISING, "still initialising (not an error): try again in a few seconds"},
    {runtime::STATUS_NO_FRAME_READY,
     "no frame data: the sensor sent nothing yet; wait a moment, or unplug the sensor and plug"
     " it in again"},
    {runtime::STATUS_NOT_GENUINE,
     "not a genuine sensor: the runtime takes only a genuine Kinect sensor; plug one in, with"
     " its own power supply"},
    {runtime::STATUS_INSUFFICIENT_BANDWIDTH,
     "not enough USB bandwidth: use another USB port or controller, away from cameras and"
     " disks"},
    {runtime::STATUS_NOT_SUPPORTED,
     "not supported by this runtime: install the Kinect for Windows runtime 1.8, or use the"
     " simulated sensor"},
    {runtime::STATUS_IN_USE, "in use by another program: close that program"},
    {runtime::STATUS_HUB_DISCONNECTED,
     "the sensor's hub is no longer connected: check the USB cable"},
    {runtime::STATUS_PARTLY_CONNECTED,
     "some part of the sensor is not connected: check its cables, or unplug it and plug it in"
     " again"},
    {runtime::STATUS_NOT_POWERED,
     "not powered: the hub and the motor are connected but the camera is not; plug in the"
     " sensor's power supply"},
    {runtime::STATUS_BAD_INDEX,
     "bad index: no sensor at this index; it was unplugged: plug it in again"},
    {static_cast<runtime::Status>(0x80004001u),
     "not implemented by this runtime: it is older than the call, or not the sensor's runtime;"
     " install the Kinect for Windows runtime 1.8"},
    {static_cast<runtime::Status>(0x80004005u),
     "unspecified failure: unplug the sensor and plug it in again; if that does not help, check"
     " that the system lists it as a device, and reinstall the Kinect for Windows runtime 1.8"},
    {static_cast<runtime::Status>(0x80070057u),
     "invalid argument: the runtime refuses a call made as its documentation says; reinstall"
     " the Kinect for Windows runtime 1.8"},
    {runtime::STATUS_FEATURE_UNAVAILABLE,
     "not available on this hardware (the sensor made for the console lacks near mode); a"
     " Kinect for Windows sensor has it"},
};

}  // namespace

std::string describeStatus(runtime::Status status) {
    // The text takes 11 bytes: "0x", eight digits and the terminator. The cast prints the bit
    // pattern of a negative status, so -2147467259 comes out as 0x80004005.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
    // Success needs no case of its own: 0 is the table's first entry.
    for (const Meaning& meaning : MEANINGS) {
        if (meaning.status == status) return std::string(hex) + " " + meaning.words;
    }
    // The number stays in the text so that an unlisted status can still be told from another. This
    // literal brings its own leading space, which the branch above adds separately.
    return std::string(hex) +
           " unknown, a status the runtime does not document: unplug the sensor and plug it in"
           " again; if that does not help, reinstall the Kinect for Windows runtime 1.8";
}

}  // namespace torvexa::doctor

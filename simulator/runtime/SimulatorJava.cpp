// The Java class torvexa.Simulator: its native method lives here, in the simulated runtime,
// never in the library, so that a program (the viewer, a sketch) can choose what the
// simulated sensor shows, a recording to play among it, from Java before it starts Torvexa.
#include <jni.h>

#include <string>

#include "JavaStrings.h"
#include "SimulatorControl.h"

#if defined(_WIN32)
#define SIMULATOR_JNI_API
#else
#define SIMULATOR_JNI_API __attribute__((visibility("default")))
#endif

extern "C" {

// simulatorConfigure for a Java string: 0, or -1 when a key is unknown or a value malformed
// (then no setting changes).
SIMULATOR_JNI_API JNIEXPORT jint JNICALL Java_torvexa_Simulator_nativeConfigure(JNIEnv* env, jclass,
                                                                                jstring settings) {
    // A recording to play is a path; an OutOfMemoryError may be pending on -1.
    std::string text;
    return torvexa::natives::utf8Of(env, settings, text) ? simulatorConfigure(text.c_str()) : -1;
}

}  // extern "C"

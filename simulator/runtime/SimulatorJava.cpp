// The Java class torvexa.Simulator: its native method lives here, in the simulated runtime,
// never in the library, so that a program (the viewer, a sketch) can choose what the
// simulated sensor shows, a recording to play among it, from Java before it starts Torvexa.
#include <jni.h>

#include "SimulatorControl.h"

#if defined(_WIN32)
#define SIMULATOR_JNI_API
#else
#define SIMULATOR_JNI_API __attribute__((visibility("default")))
#endif

extern "C" {

// simulatorConfigure for a Java string: 0, or -1 when a key is unknown or a value malformed
// (then no setting changes).
SIMULATOR_JNI_API JNIEXPORT jint JNICALL Java_torvexa_Simulator_nativeConfigure(JNIEnv* env,
                                                                               jclass,
                                                                               jstring settings) {
    if (settings == nullptr) return -1;
    const char* text = env->GetStringUTFChars(settings, nullptr);
    if (text == nullptr) return -1;  // OutOfMemoryError pending
    const jint result = simulatorConfigure(text);
    env->ReleaseStringUTFChars(settings, text);
    return result;
}

}  // extern "C"

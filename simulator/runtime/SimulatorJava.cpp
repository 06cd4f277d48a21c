// The Java class torvexa.Simulator: its natives live here, in the simulated runtime, never in
// the library, so that a program (the viewer, a sketch) can choose what the simulated sensor
// shows, a recording to play among it, from Java before it starts Torvexa, and steer the
// recording once it plays.
#include <jni.h>

#include <string>

#include "JavaStrings.h"
#include "SimulatorControl.h"
#include "SimulatorPlayback.h"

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

// simulatorPlayback, its state copied into `state` (SIMULATOR_PLAYBACK_STATE_COUNT longs): its
// result, or -2 when `state` is null or shorter (with the VM's exception pending when short).
SIMULATOR_JNI_API JNIEXPORT jint JNICALL Java_torvexa_Simulator_nativePlayback(JNIEnv* env, jclass,
                                                                               jint command,
                                                                               jlong value,
                                                                               jlongArray state) {
    if (state == nullptr) return -2;
    int64_t numbers[SIMULATOR_PLAYBACK_STATE_COUNT] = {};
    const int32_t result = simulatorPlayback(static_cast<uint32_t>(command), value, numbers,
                                             SIMULATOR_PLAYBACK_STATE_COUNT);
    jlong copied[SIMULATOR_PLAYBACK_STATE_COUNT];
    for (int32_t i = 0; i < SIMULATOR_PLAYBACK_STATE_COUNT; ++i)
        copied[i] = numbers[i];
    // The count is ours; a shorter array makes the VM throw, and nothing is copied.
    env->SetLongArrayRegion(state, 0, SIMULATOR_PLAYBACK_STATE_COUNT, copied);
    return env->ExceptionCheck() ? -2 : result;
}

// simulatorDeliver to the sensor of index 0: one frame on each stream named in `streams`.
SIMULATOR_JNI_API JNIEXPORT jint JNICALL Java_torvexa_Simulator_nativeDeliver(JNIEnv*, jclass,
                                                                              jint streams) {
    return simulatorDeliver(0, static_cast<uint32_t>(streams));
}

}  // extern "C"

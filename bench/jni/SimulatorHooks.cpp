// JNI access to the simulated runtime's control functions for the end-to-end benchmark
// (torvexa.bench.SimulatorHooks). It links the same libKinect10.so as the library, so both
// see one simulator.
#include <jni.h>

#include <vector>

#include "SimulatorControl.h"

extern "C" {

JNIEXPORT jint JNICALL Java_torvexa_bench_SimulatorHooks_configure(JNIEnv* env, jclass,
                                                                   jstring settings) {
    const char* text = env->GetStringUTFChars(settings, nullptr);
    if (text == nullptr) return -1;
    const jint result = simulatorConfigure(text);
    env->ReleaseStringUTFChars(settings, text);
    return result;
}

JNIEXPORT jintArray JNICALL Java_torvexa_bench_SimulatorHooks_latencies(JNIEnv* env, jclass,
                                                                        jint sensor, jint stream) {
    std::vector<uint32_t> samples(1 << 16);
    const int32_t count = simulatorLatencies(sensor, static_cast<uint32_t>(stream), samples.data(),
                                             static_cast<int32_t>(samples.size()));
    if (count < 0) return nullptr;
    jintArray result = env->NewIntArray(count);
    if (result == nullptr) return nullptr;
    env->SetIntArrayRegion(result, 0, count, reinterpret_cast<const jint*>(samples.data()));
    return result;
}

}  // extern "C"

// The Java class torvexa.Recorder: its native methods live here, in the recording runtime,
// never in the library. Each takes what its call needs from Java and hands it to a control
// function. Not marked JNIEXPORT: in the Windows builds the .def files decide the exports
// (the 32-bit JVM looks up the decorated _name@N forms), and dllexport would add names of its
// own.
#include <jni.h>

#include <string>

#include "JavaStrings.h"
#include "Recorder.h"
#include "RecorderControl.h"

namespace {

// A control function of a path (recorderStart, recorderUseRuntime), for a Java string: false,
// too, when the string cannot be had (then an OutOfMemoryError may be pending) or is no path.
template <typename Control>
bool withPath(JNIEnv* env, jstring file, Control control) {
    std::string path;
    return torvexa::natives::utf8Of(env, file, path) && control(path.c_str()) == 0;
}

}  // namespace

extern "C" {

RECORDER_API jboolean JNICALL Java_torvexa_Recorder_nativeStart(JNIEnv* env, jclass, jstring file) {
    return withPath(env, file, &recorderStart) ? JNI_TRUE : JNI_FALSE;
}

RECORDER_API jboolean JNICALL Java_torvexa_Recorder_nativeUseRuntime(JNIEnv* env, jclass,
                                                                     jstring file) {
    return withPath(env, file, &recorderUseRuntime) ? JNI_TRUE : JNI_FALSE;
}

RECORDER_API void JNICALL Java_torvexa_Recorder_nativeStop(JNIEnv*, jclass) { recorderStop(); }

// frames by kind (KIND_COUNT), dropped, bytes written, elapsed microseconds, recording (0/1).
RECORDER_API jlongArray JNICALL Java_torvexa_Recorder_nativeFigures(JNIEnv* env, jclass) {
    constexpr int32_t COUNT = torvexa::recording::KIND_COUNT + 4;
    uint64_t values[COUNT] = {};
    values[COUNT - 1] = static_cast<uint64_t>(recorderFigures(values, COUNT - 1));
    jlong out[COUNT];
    for (int32_t i = 0; i < COUNT; ++i)
        out[i] = static_cast<jlong>(values[i]);
    jlongArray array = env->NewLongArray(COUNT);
    if (array == nullptr) return nullptr;
    env->SetLongArrayRegion(array, 0, COUNT, out);
    return array;
}

RECORDER_API jstring JNICALL Java_torvexa_Recorder_nativeProblem(JNIEnv* env, jclass) {
    return env->NewStringUTF(torvexa::recorder::Recorder::instance().figures().problem.c_str());
}

}  // extern "C"

// JNI shim over the simulated runtime's control functions, for the JVM tests. It links the
// same libKinect10.so as the library, so both see one simulator.
#include <jni.h>

#include <string>

#include "CallLogText.h"
#include "SimulatorControl.h"

extern "C" {

JNIEXPORT jint JNICALL Java_torvexa_testing_SimulatorControl_configure(JNIEnv* env, jclass,
                                                                       jstring settings) {
    // Null means the VM could not provide the characters and has left an exception pending, so the
    // method returns without another JNI call.
    const char* text = env->GetStringUTFChars(settings, nullptr);
    if (text == nullptr) return -1;
    const jint result = simulatorConfigure(text);
    // text is valid only until this release, so the simulator has to finish with it first.
    env->ReleaseStringUTFChars(settings, text);
    return result;
}

JNIEXPORT jstring JNICALL Java_torvexa_testing_SimulatorControl_callLog(JNIEnv* env, jclass) {
    // NewStringUTF copies the characters, so the log text need only last until the end of this
    // expression.
    return env->NewStringUTF(torvexa::testing::callLogText().c_str());
}

JNIEXPORT void JNICALL Java_torvexa_testing_SimulatorControl_clearCallLog(JNIEnv*, jclass) {
    simulatorClearCallLog();
}

JNIEXPORT jint JNICALL Java_torvexa_testing_SimulatorControl_deliver(JNIEnv*, jclass, jint index,
                                                                     jint streams) {
    // The cast keeps the bits of the Java int: -1 arrives as 0xFFFFFFFF.
    return simulatorDeliver(index, static_cast<uint32_t>(streams));
}

JNIEXPORT jbyteArray JNICALL Java_torvexa_testing_SimulatorControl_renderFrame(JNIEnv* env, jclass,
                                                                               jint stream,
                                                                               jint frameNumber) {
    // Depth, colour, skeleton, and the camera stream opened as infrared.
    const jint sizes[] = {614400, 1228800, 2664, 614400};
    // This has to come before sizes is indexed with stream.
    if (stream < 0 || stream > 3) return nullptr;
    std::string bytes(static_cast<size_t>(sizes[stream]), '\0');
    // Anything but the full size counts as failure, so Java gets a whole frame or null.
    if (simulatorRenderFrame(static_cast<uint32_t>(stream), static_cast<uint32_t>(frameNumber),
                             bytes.data(), sizes[stream]) != sizes[stream]) {
        return nullptr;
    }
    jbyteArray frame = env->NewByteArray(sizes[stream]);
    // The VM's OutOfMemoryError is already pending for the Java caller.
    if (frame == nullptr) return nullptr;
    env->SetByteArrayRegion(frame, 0, sizes[stream], reinterpret_cast<const jbyte*>(bytes.data()));
    return frame;
}

}  // extern "C"

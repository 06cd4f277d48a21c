// The Java class torvexa.Companion's native methods, in the companion runtime (the recording
// runtime) beside torvexa.Recorder's: each copies the latest whole frame the library received
// into the caller's arrays, converted on the way, unless it is the frame the caller already
// has. The arrays' sizes are checked by the Java class; these check them again, so that a
// wrong one copies nothing rather than past its end.
#include <jni.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Companion.h"
#include "JavaStrings.h"
#include "LatestFrames.h"
#include "RecorderControl.h"

namespace {

using torvexa::recorder::Companion;
using torvexa::recorder::ControlResult;
using torvexa::recorder::FrameStamp;
using torvexa::recorder::KEPT_PIXELS;
using torvexa::recorder::KeptFrame;
using torvexa::recorder::LatestFrames;

bool lengthIs(JNIEnv* env, jarray array, size_t length) {
    return array != nullptr && static_cast<size_t>(env->GetArrayLength(array)) == length;
}

// A Java array's elements for the length of a copy, or null when the array is null or its
// elements cannot be had. No other JNI call may come while one is held: lengths are checked
// before.
template <typename Element>
class Critical {
public:
    Critical(JNIEnv* env, jarray array) : env_(env), array_(array) {
        if (array != nullptr)
            elements_ = static_cast<Element*>(env->GetPrimitiveArrayCritical(array, nullptr));
    }
    ~Critical() {
        if (elements_ != nullptr) env_->ReleasePrimitiveArrayCritical(array_, elements_, 0);
    }
    Critical(const Critical&) = delete;
    Critical& operator=(const Critical&) = delete;
    Element* get() const { return elements_; }

private:
    JNIEnv* env_;
    jarray array_;
    Element* elements_ = nullptr;
};

// The copies into Java's arrays. Each is a plain loop over pointers that cannot overlap (a
// kept frame and a Java array), so the compiler makes vector code of it: the reads then cost
// about what an array copy of the same bytes does.

// The runtime's depth words, 13 bits of millimetres over 3 of player index, split in two.
void unpackDepth(const uint8_t* __restrict words, jshort* __restrict distance,
                 jbyte* __restrict player) {
    for (size_t i = 0; i < KEPT_PIXELS; ++i) {
        uint16_t word;
        std::memcpy(&word, words + 2 * i, 2);
        distance[i] = static_cast<jshort>(word >> 3);
        player[i] = static_cast<jbyte>(word & 7);
    }
}

// Each depth pixel's colour position (x, y) as the colour image's index y × 640 + x, or −1
// where it falls outside the image.
void indexColorPositions(const uint8_t* __restrict positions, jint* __restrict index) {
    for (size_t i = 0; i < KEPT_PIXELS; ++i) {
        int32_t x, y;
        std::memcpy(&x, positions + 8 * i, 4);
        std::memcpy(&y, positions + 8 * i + 4, 4);
        const bool inside = x >= 0 && x < 640 && y >= 0 && y < 480;
        index[i] = inside ? y * 640 + x : -1;
    }
}

// The runtime's colour pixels (B, G, R, unused) as opaque 0xAARRGGBB.
void opaqueColor(const uint8_t* __restrict pixels, jint* __restrict out) {
    for (size_t i = 0; i < KEPT_PIXELS; ++i) {
        uint32_t word;
        std::memcpy(&word, pixels + 4 * i, 4);
        out[i] = static_cast<jint>(word | 0xFF000000u);
    }
}

// The frame's number and time stamp, whether it came with a mapping, and its count among the
// frames kept (what the reader passes back as `last`), for the Java class: as many of the four
// as the array holds, from three on.
void putStamp(JNIEnv* env, jlongArray out, const FrameStamp& stamp, bool mapped) {
    const jlong values[4] = {static_cast<jlong>(stamp.number), static_cast<jlong>(stamp.timeStamp),
                             mapped ? 1 : 0, static_cast<jlong>(stamp.kept)};
    const jsize length = out != nullptr ? env->GetArrayLength(out) : 0;
    if (length >= 3) env->SetLongArrayRegion(out, 0, length >= 4 ? 4 : 3, values);
}

// A control's outcome for Java: null when it worked, else what went wrong in words.
jstring problemOf(JNIEnv* env, const std::string& problem) {
    return problem.empty() ? nullptr : env->NewStringUTF(problem.c_str());
}

}  // namespace

extern "C" {

// Millimetres and player index of each pixel; with `colorIndex`, also where each depth pixel
// is in the colour image (y × 640 + x), or −1 where it maps outside it or no mapping came.
RECORDER_API jboolean JNICALL Java_torvexa_Companion_nativeReadDepth(
    JNIEnv* env, jclass, jboolean haveLast, jint last, jshortArray millimetres,
    jbyteArray players, jintArray colorIndex, jlongArray stamp) {
    LatestFrames& frames = LatestFrames::instance();
    frames.want(LatestFrames::Kind::depth);
    if (colorIndex != nullptr) frames.want(LatestFrames::Kind::mapping);
    FrameStamp got;
    bool mapped = false;
    bool copied = false;
    if (!lengthIs(env, millimetres, KEPT_PIXELS) || !lengthIs(env, players, KEPT_PIXELS) ||
        (colorIndex != nullptr && !lengthIs(env, colorIndex, KEPT_PIXELS))) {
        return JNI_FALSE;
    }
    {
        Critical<jshort> distance(env, millimetres);
        Critical<jbyte> player(env, players);
        Critical<jint> index(env, colorIndex);
        if (distance.get() == nullptr || player.get() == nullptr ||
            (colorIndex != nullptr && index.get() == nullptr)) {
            return JNI_FALSE;
        }
        copied = frames.depth.read(haveLast, static_cast<uint32_t>(last),
                                   [&](const KeptFrame::Copy& copy) {
            unpackDepth(copy.bytes, distance.get(), player.get());
            if (index.get() != nullptr) {
                if (copy.extra != nullptr) {
                    indexColorPositions(copy.extra, index.get());
                } else {
                    std::fill(index.get(), index.get() + KEPT_PIXELS, -1);
                }
            }
            got = copy.stamp;
            mapped = copy.extra != nullptr;
        });
    }
    if (copied) putStamp(env, stamp, got, mapped);
    return copied ? JNI_TRUE : JNI_FALSE;
}

// The colour image in the library's layout: 0xAARRGGBB, opaque.
RECORDER_API jboolean JNICALL Java_torvexa_Companion_nativeReadColor(JNIEnv* env, jclass,
                                                                     jboolean haveLast, jint last,
                                                                     jintArray pixels,
                                                                     jlongArray stamp) {
    LatestFrames& frames = LatestFrames::instance();
    frames.want(LatestFrames::Kind::color);
    FrameStamp got;
    bool copied = false;
    if (!lengthIs(env, pixels, KEPT_PIXELS)) return JNI_FALSE;
    {
        Critical<jint> out(env, pixels);
        if (out.get() == nullptr) return JNI_FALSE;
        copied = frames.color.read(haveLast, static_cast<uint32_t>(last),
                                   [&](const KeptFrame::Copy& copy) {
            opaqueColor(copy.bytes, out.get());
            got = copy.stamp;
        });
    }
    if (copied) putStamp(env, stamp, got, false);
    return copied ? JNI_TRUE : JNI_FALSE;
}

// The skeleton frame's record as the runtime laid it out, smoothed; the Java class reads it.
RECORDER_API jboolean JNICALL Java_torvexa_Companion_nativeReadSkeletons(JNIEnv* env, jclass,
                                                                         jboolean haveLast,
                                                                         jint last,
                                                                         jbyteArray record,
                                                                         jlongArray stamp) {
    LatestFrames& frames = LatestFrames::instance();
    frames.want(LatestFrames::Kind::skeleton);
    FrameStamp got;
    bool copied = false;
    if (!lengthIs(env, record, sizeof(torvexa::runtime::SkeletonFrame))) return JNI_FALSE;
    {
        Critical<jbyte> out(env, record);
        if (out.get() == nullptr) return JNI_FALSE;
        copied = frames.skeleton.read(haveLast, static_cast<uint32_t>(last),
                                      [&](const KeptFrame::Copy& copy) {
            std::memcpy(out.get(), copy.bytes, sizeof(torvexa::runtime::SkeletonFrame));
            got = copy.stamp;
        });
    }
    if (copied) putStamp(env, stamp, got, false);
    return copied ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"

extern "C" {

// The settings a program chose with system properties, before the library starts: null when
// they were taken, else why not.
RECORDER_API jstring JNICALL Java_torvexa_Companion_nativeConfigure(JNIEnv* env, jclass,
                                                                    jstring settings) {
    std::string text, error;
    if (!torvexa::natives::utf8Of(env, settings, text)) return problemOf(env, "no settings");
    return Companion::instance().configure(text, error) ? nullptr : problemOf(env, error);
}

RECORDER_API jstring JNICALL Java_torvexa_Companion_nativeTilt(JNIEnv* env, jclass,
                                                               jintArray out) {
    int32_t degrees = 0;
    const ControlResult result = Companion::instance().tilt(degrees);
    if (result.problem.empty() && out != nullptr && env->GetArrayLength(out) >= 1) {
        const jint value = degrees;
        env->SetIntArrayRegion(out, 0, 1, &value);
    }
    return problemOf(env, result.problem);
}

// waitMs[0] gets how long until a deferred change is sent (0: sent now).
RECORDER_API jstring JNICALL Java_torvexa_Companion_nativeSetTilt(JNIEnv* env, jclass,
                                                                  jint degrees,
                                                                  jlongArray waitMs) {
    const ControlResult result = Companion::instance().setTilt(degrees);
    if (result.problem.empty() && waitMs != nullptr && env->GetArrayLength(waitMs) >= 1) {
        const jlong wait = static_cast<jlong>(result.waitMs);
        env->SetLongArrayRegion(waitMs, 0, 1, &wait);
    }
    return problemOf(env, result.problem);
}

RECORDER_API jstring JNICALL Java_torvexa_Companion_nativeSetNearMode(JNIEnv* env, jclass,
                                                                      jboolean on) {
    return problemOf(env, Companion::instance().setNearMode(on == JNI_TRUE).problem);
}

RECORDER_API jstring JNICALL Java_torvexa_Companion_nativeSetSkeletonTracking(JNIEnv* env, jclass,
                                                                              jboolean seated,
                                                                              jboolean nearRange) {
    return problemOf(env, Companion::instance()
                              .setSkeletonTracking(seated == JNI_TRUE, nearRange == JNI_TRUE)
                              .problem);
}

RECORDER_API jstring JNICALL Java_torvexa_Companion_nativeSetInfrared(JNIEnv* env, jclass,
                                                                      jboolean on) {
    return problemOf(env, Companion::instance().setInfrared(on == JNI_TRUE).problem);
}

RECORDER_API jboolean JNICALL Java_torvexa_Companion_nativeInfrared(JNIEnv*, jclass) {
    return Companion::instance().infrared() ? JNI_TRUE : JNI_FALSE;
}

RECORDER_API jstring JNICALL Java_torvexa_Companion_nativeAccelerometer(JNIEnv* env, jclass,
                                                                        jfloatArray out) {
    torvexa::runtime::Vector4 reading{};
    const ControlResult result = Companion::instance().accelerometer(reading);
    if (result.problem.empty() && out != nullptr && env->GetArrayLength(out) >= 3) {
        const jfloat values[3] = {reading.x, reading.y, reading.z};
        env->SetFloatArrayRegion(out, 0, 3, values);
    }
    return problemOf(env, result.problem);
}

RECORDER_API jstring JNICALL Java_torvexa_Companion_nativeProblem(JNIEnv* env, jclass) {
    return env->NewStringUTF(Companion::instance().problem().c_str());
}

RECORDER_API jstring JNICALL Java_torvexa_Companion_nativeSettingProblem(JNIEnv* env, jclass) {
    return env->NewStringUTF(Companion::instance().settingProblem().c_str());
}

RECORDER_API jstring JNICALL Java_torvexa_Companion_nativeMotorProblem(JNIEnv* env, jclass) {
    return env->NewStringUTF(Companion::instance().motorProblem().c_str());
}

}  // extern "C"

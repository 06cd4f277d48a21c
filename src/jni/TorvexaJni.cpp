// The five native methods of torvexa.Torvexa. Each looks up what it needs afresh (the class
// and field IDs are never cached), hands the work to the sensor layer and copies the result
// into new Java arrays.
//
// Failure contract of every helper here: a false or null result means a Java exception is
// pending (a missing field, an array the VM could not allocate); the entry point then returns
// at once, making no JNI call beyond releasing its local references, and leaves the exception
// for the Java caller. The library throws nothing of its own.
#include <jni.h>

#include <algorithm>
#include <cstring>

#include "ContextHandle.h"
#include "ContextRegistry.h"
#include "LocalRef.h"
#include "SensorContext.h"

namespace torvexa {

namespace {

// Any Java code can write `ptr`, so its value is only trusted if this library created a
// context at that address.
SensorContext* fromJavaHandle(jlong value) { return findContext(addressOfJavaHandle(value)); }

// Reads the object's context from `ptr`; *context is null for 0 or an unknown address.
bool readContext(JNIEnv* env, jobject self, jclass selfClass, SensorContext** context) {
    const jfieldID ptrField = env->GetFieldID(selfClass, "ptr", "J");
    if (ptrField == nullptr) return false;
    *context = fromJavaHandle(env->GetLongField(self, ptrField));
    return true;
}

jintArray copyImage(JNIEnv* env, jobject self, Image which) {
    LocalRef<jclass> selfClass(env, env->GetObjectClass(self));
    if (!selfClass) return nullptr;
    SensorContext* context = nullptr;
    if (!readContext(env, self, selfClass.get(), &context)) return nullptr;
    LocalRef<jintArray> image(env, env->NewIntArray(PIXEL_COUNT));
    if (!image) return nullptr;
    // A new Java array is already all zero, which is what an object without a context reads.
    if (context != nullptr) {
        context->frameStore.readImage(which, [&](const uint32_t* pixels) {
            env->SetIntArrayRegion(image.get(), 0, PIXEL_COUNT,
                                   reinterpret_cast<const jint*>(pixels));
        });
    }
    return image.release();
}

// Builds one skeleton's float[21][5] and stores it at `index` of `joints`.
bool storeSkeleton(JNIEnv* env, jobjectArray joints, jsize index, const float* rows) {
    // The class reference stays live until the native call returns; at most six are held.
    const jclass rowClass = env->FindClass("[F");
    if (rowClass == nullptr) return false;
    LocalRef<jobjectArray> skeleton(env, env->NewObjectArray(JOINT_ROWS, rowClass, nullptr));
    if (!skeleton) return false;
    for (jsize row = 0; row < JOINT_ROWS; ++row) {
        LocalRef<jfloatArray> values(env, env->NewFloatArray(JOINT_COLUMNS));
        if (!values) return false;
        env->SetFloatArrayRegion(values.get(), 0, JOINT_COLUMNS, rows + row * JOINT_COLUMNS);
        env->SetObjectArrayElement(skeleton.get(), row, values.get());
    }
    // Stored only now that all 21 rows are in place: Java never sees a half-built skeleton.
    env->SetObjectArrayElement(joints, index, skeleton.get());
    return true;
}

void copyJointTable(SensorContext* context, float* table) {
    if (context == nullptr) {
        std::fill_n(table, JOINT_TABLE_SIZE, 0.0f);
    } else {
        context->frameStore.readJointTable(
            table);  // the JNI calls that follow run outside any lock
    }
}

}  // namespace

}  // namespace torvexa

using namespace torvexa;

extern "C" {

JNIEXPORT void JNICALL Java_torvexa_Torvexa_init(JNIEnv* env, jobject self) {
    SensorContext* context = createSensorContext();
    if (context != nullptr && !registerContext(context)) context = nullptr;
    LocalRef<jclass> selfClass(env, env->GetObjectClass(self));
    if (!selfClass) return;
    const jfieldID ptrField = env->GetFieldID(selfClass.get(), "ptr", "J");
    if (ptrField == nullptr) return;
    env->SetLongField(self, ptrField, toJavaHandle(context));
}

JNIEXPORT jintArray JNICALL Java_torvexa_Torvexa_Nui_1GetImage(JNIEnv* env, jobject self) {
    return copyImage(env, self, Image::color);
}

JNIEXPORT jintArray JNICALL Java_torvexa_Torvexa_Nui_1GetDepth(JNIEnv* env, jobject self) {
    return copyImage(env, self, Image::depth);
}

JNIEXPORT jintArray JNICALL Java_torvexa_Torvexa_Nui_1GetMask(JNIEnv* env, jobject self) {
    return copyImage(env, self, Image::mask);
}

JNIEXPORT void JNICALL Java_torvexa_Torvexa_getFigure(JNIEnv* env, jobject self) {
    LocalRef<jclass> selfClass(env, env->GetObjectClass(self));
    if (!selfClass) return;
    SensorContext* context = nullptr;
    if (!readContext(env, self, selfClass.get(), &context)) return;
    const jfieldID jointsField = env->GetFieldID(selfClass.get(), "joints", "[[[F");
    if (jointsField == nullptr) return;
    LocalRef<jobjectArray> joints(
        env, static_cast<jobjectArray>(env->GetObjectField(self, jointsField)));
    if (!joints) return;  // null joints: nothing to fill

    float table[JOINT_TABLE_SIZE];
    copyJointTable(context, table);
    // A shorter array gets the skeletons it has room for; nothing is stored out of bounds.
    const jsize count = std::min<jsize>(env->GetArrayLength(joints.get()), SKELETON_COUNT);
    const int32_t slotSize = JOINT_ROWS * JOINT_COLUMNS;
    for (jsize slot = 0; slot < count; ++slot) {
        if (!storeSkeleton(env, joints.get(), slot, table + slot * slotSize)) return;
    }
}

}  // extern "C"

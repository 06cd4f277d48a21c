// A JNI environment for tests: a real JNIEnv whose function table works on a small in-memory
// object model, so a test can call the library's native methods directly and then check what
// they did to Java objects, which JNI calls they made and in what order, and whether they kept
// to JNI's rules.
//
//     torvexa::test::FakeJni fake;
//     jobject self = fake.newTorvexa();
//     Java_torvexa_Torvexa_init(fake.env(), self);
//     EXPECT_TRUE(fake.violations().empty());
//
// What the environment supports (every other table slot records "unexpected <slot>" and
// returns zero): FindClass, GetObjectClass, GetFieldID, GetLongField, SetLongField,
// GetObjectField, GetArrayLength, NewIntArray, SetIntArrayRegion, NewFloatArray,
// SetFloatArrayRegion, NewShortArray, NewByteArray, NewLongArray, SetLongArrayRegion,
// NewObjectArray, SetObjectArrayElement, NewStringUTF, GetPrimitiveArrayCritical,
// ReleasePrimitiveArrayCritical, DeleteLocalRef, ExceptionCheck, ExceptionOccurred,
// ExceptionClear.
//
// Critical regions. GetPrimitiveArrayCritical hands out a copy of the array's elements, which
// reaches the array when it is released with mode 0 or JNI_COMMIT (not with JNI_ABORT), so a
// native that never releases leaves the array unchanged. While a region is open, any JNI call
// other than the two critical functions is a violation, as a VM with -Xcheck:jni reports it;
// releasing a pointer never handed out, and a region still open when returnFromNative() ends
// the native call, are violations too. Regions may nest.
//
// References. Every reference is its own handle, distinct from the object it names. The test's
// own handles (everything returned by newTorvexa, newJoints, element, ...) behave like global
// references: they stay valid for the life of the FakeJni and are not local references, so
// DeleteLocalRef on one is a violation. References the functions above return are local
// references; they count towards JNI's guaranteed capacity of 16 and stay live until deleted or
// until returnFromNative() ends the native call, as the VM does when a native method returns.
//
// Rule breaks are collected in violations(); the environment then carries on as leniently as it
// can. Where a VM would throw instead (bad array index, wrong element type, missing field,
// failed allocation) the exception is also left pending; pendingException() names its class.
//
// One FakeJni per test, on one thread. Test-side misuse of the helpers below (a wrong type, an
// index out of range, a reference this FakeJni never issued) throws std::logic_error.
#pragma once

#include <jni.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace torvexa::test {

class FakeJni {
public:
    // A field the Torvexa-like class declares: a name and a JNI type signature ("J", "I",
    // "[[[F", "Ljava/lang/Object;", ...).
    struct Field {
        std::string name;
        std::string signature;
    };

    // The fields of the real torvexa.Torvexa: `long ptr` and `float[][][] joints`.
    static std::vector<Field> torvexaFields();

    // An object's identity, the same through every reference to it; 0 stands for null.
    using ObjectId = std::uint64_t;

    // JNI guarantees this many local references to a native method.
    static constexpr int LOCAL_CAPACITY = 16;
    // The shape of one skeleton in `joints`: float[JOINT_ROWS][JOINT_COLUMNS].
    static constexpr jsize JOINT_ROWS = 21;
    static constexpr jsize JOINT_COLUMNS = 5;

    FakeJni();
    ~FakeJni();
    FakeJni(const FakeJni&) = delete;
    FakeJni& operator=(const FakeJni&) = delete;

    JNIEnv* env();

    // ---- Objects the test creates (test handles) ----

    // An object of class "torvexa/Torvexa" declaring exactly `fields`, all zero or null.
    // FindClass("torvexa/Torvexa") finds the class with the default fields.
    jobject newTorvexa(const std::vector<Field>& fields = torvexaFields());
    // A float[length][][]; with `fill`, every element is a new float[21][5] holding that value.
    jobjectArray newJoints(jsize length, std::optional<float> fill = std::nullopt);
    jintArray newIntArray(jsize length);
    jfloatArray newFloatArray(const std::vector<float>& values);
    jshortArray newShortArray(jsize length);
    jbyteArray newByteArray(jsize length);
    jlongArray newLongArray(jsize length);
    // The class object of `name` ("torvexa/Companion"), made as a class without fields if the
    // environment does not know it: the jclass a static native method receives.
    jclass classObject(const std::string& name);
    // An array of `length` nulls whose elements are of class `elementClass` ("[F", ...).
    jobjectArray newObjectArray(const std::string& elementClass, jsize length);
    void setElement(jobject array, jsize index, jobject value);

    // Field access by name. setLong/getLong take a "J" or an "I" field (an int field stores
    // the low 32 bits and reads back sign-extended); setObject checks the value's type.
    void setLong(jobject object, const std::string& field, jlong value);
    jlong getLong(jobject object, const std::string& field) const;
    void setObject(jobject object, const std::string& field, jobject value);
    jobject getObject(jobject object, const std::string& field);  // test handle or null

    // ---- Reading back (any live reference, test handle or local) ----

    ObjectId identity(jobject ref) const;
    std::string className(jobject ref) const;  // for a class object: "java/lang/Class"
    jsize arrayLength(jobject array) const;
    std::vector<jint> ints(jobject array) const;
    std::vector<float> floats(jobject array) const;
    std::vector<jshort> shorts(jobject array) const;
    std::vector<jbyte> bytes(jobject array) const;
    std::vector<jlong> longs(jobject array) const;
    // The characters of a java/lang/String, as NewStringUTF was given them.
    std::string utf8(jobject string) const;
    ObjectId elementId(jobject array, jsize index) const;
    jobject element(jobject array, jsize index);  // test handle or null
    // joints[i][j][k] of a float[][][].
    float joint(jobject joints, jsize i, jsize j, jsize k) const;

    // ---- Calls ----

    // One entry per JNI call, in order: the function's name and its telling arguments, e.g.
    // "GetFieldID ptr J", "GetLongField ptr", "NewObjectArray 21 [F", "SetIntArrayRegion 0 5",
    // "SetObjectArrayElement 3", "DeleteLocalRef", "unexpected 33".
    const std::vector<std::string>& calls() const;
    void clearCalls();

    // ---- Rule breaks ----

    // "<function>: <what went wrong>", in order.
    const std::vector<std::string>& violations() const;
    void clearViolations();

    // ---- Exceptions ----

    // Class name of the pending exception, e.g. "java/lang/OutOfMemoryError"; empty if none.
    std::string pendingException() const;
    // Leaves an exception of this class pending, as if Java code had thrown it.
    void throwException(const std::string& className);
    void clearException();

    // ---- Failure injection ----

    // Allocations are the calls of NewIntArray, NewFloatArray, NewShortArray, NewByteArray,
    // NewLongArray, NewObjectArray, NewStringUTF and FindClass.
    // A failed one returns null and leaves java/lang/OutOfMemoryError pending.
    // The n-th allocation from now (1 for the next one) fails, once.
    void failNthAllocation(int n);
    // Every call of this function fails from now on (an allocation, or
    // GetPrimitiveArrayCritical: null with OutOfMemoryError pending).
    void failEveryCallOf(const std::string& function);
    // Allocations made so far, whether they failed or not.
    int allocationCount() const;

    // ---- Local references ----

    int liveLocalCount() const;
    // The live local references, oldest first.
    std::vector<jobject> liveLocals() const;
    // Live local references by what they name: the class name of the object ("[I",
    // "torvexa/Torvexa"), or "class <name>" for a class object, e.g. {{"class [F", 6}}.
    std::map<std::string, int> liveLocalsByKind() const;
    // The most local references ever live at once.
    int localPeak() const;
    // Critical regions open now.
    int openCriticalCount() const;
    // Ends the native call: every live local reference is freed; using one afterwards is a
    // violation; a critical region still open is a violation, and is closed without copying
    // back. Calls, violations, the pending exception and the peak stay.
    void returnFromNative();

    class State;  // the implementation, also reached from the function table

private:
    std::unique_ptr<State> state_;
};

}  // namespace torvexa::test

// The object model behind FakeJni: classes, objects, arrays and fields, references as
// separately allocated handles, and the record of calls, rule breaks and the pending
// exception. The function table (FakeJniTable.cpp) and the test-facing API (FakeJni.cpp) both
// work on it; nothing outside tests/jni/ includes this header.
#pragma once

#include <jni.h>

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "FakeJni.h"

namespace torvexa::test::fakejni {

struct ClassInfo;

struct FieldInfo {
    ClassInfo* owner;
    std::string name;
    std::string signature;
};

enum class Shape {
    Instance,
    Class,
    String,
    IntArray,
    FloatArray,
    ShortArray,
    ByteArray,
    LongArray,
    ObjectArray
};

struct Object {
    FakeJni::ObjectId id;
    ClassInfo* cls;
    ClassInfo* mirrorOf = nullptr;  // for a class object: the class it stands for
    std::vector<jint> ints;
    std::vector<jfloat> floats;
    std::vector<jshort> shorts;
    std::vector<jbyte> bytes;
    std::vector<jlong> longs;
    std::vector<Object*> elements;
    std::string utf8;  // of a java/lang/String
    std::map<const FieldInfo*, jlong> primitives;
    std::map<const FieldInfo*, Object*> references;
};

struct ClassInfo {
    std::string name;  // as FindClass spells it: "torvexa/Torvexa", "[F", "[[F"
    Shape shape = Shape::Instance;
    std::vector<std::unique_ptr<FieldInfo>> fields;
    ClassInfo* element = nullptr;  // of an object array class
    ClassInfo* arrayClass = nullptr;
    Object* mirror = nullptr;
    bool canonical = false;  // the one FindClass finds under this name
};

enum class RefKind { Test, Local };
enum class RefState { Live, Deleted, Freed };

struct Ref {
    Object* target;
    RefKind kind;
    RefState state = RefState::Live;
};

// An array held by GetPrimitiveArrayCritical: the native writes into a copy of its own, which
// reaches the array only when it is released with mode 0 or JNI_COMMIT, so that a native that
// never releases, or releases with JNI_ABORT, leaves the array as it was.
struct CriticalRegion {
    Object* array;
    std::vector<unsigned char> copy;
};

// The exceptions a VM would throw where the environment leaves one pending.
inline const char* const NO_SUCH_FIELD = "java/lang/NoSuchFieldError";
inline const char* const NO_CLASS_DEF = "java/lang/NoClassDefFoundError";
inline const char* const OUT_OF_MEMORY = "java/lang/OutOfMemoryError";
inline const char* const INDEX_OUT_OF_BOUNDS = "java/lang/ArrayIndexOutOfBoundsException";
inline const char* const ARRAY_STORE = "java/lang/ArrayStoreException";
inline const char* const NEGATIVE_SIZE = "java/lang/NegativeArraySizeException";

std::string descriptorOf(const ClassInfo* cls);
bool isReferenceSignature(const std::string& signature);
bool assignable(const ClassInfo* from, const ClassInfo* to);
bool isArray(const Object* object);
bool isPrimitiveArray(const Object* object);
jsize lengthOf(const Object* object);
// A primitive array's elements as bytes, as a critical region hands them out.
void* elementBytes(Object* object);
size_t elementByteCount(const Object* object);

// Test-side misuse of a helper: throws std::logic_error naming it.
[[noreturn]] void misuse(const std::string& helper, const std::string& what);

}  // namespace torvexa::test::fakejni

namespace torvexa::test {

class FakeJni::State {
public:
    using ClassInfo = fakejni::ClassInfo;
    using FieldInfo = fakejni::FieldInfo;
    using Object = fakejni::Object;
    using Ref = fakejni::Ref;
    using RefKind = fakejni::RefKind;
    using Shape = fakejni::Shape;

    // The JNIEnv handed out, with the way back to its state.
    struct EnvBlock {
        JNIEnv env;
        State* state;
    };

    static State& of(JNIEnv* env) { return *reinterpret_cast<EnvBlock*>(env)->state; }

    State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    JNIEnv* env() { return &block_.env; }

    // ---- The object model ----

    Object* newObject(ClassInfo* cls);
    ClassInfo* newClass(const std::string& name, Shape shape, bool canonical);
    ClassInfo* arrayOf(ClassInfo* element);
    // The class FindClass finds by this name, made on first use for an array; null if unknown.
    ClassInfo* lookupClass(const std::string& name);
    ClassInfo* classForTest(const std::string& name);
    ClassInfo* torvexaClass(const std::vector<Field>& fields);
    Object* newArray(const std::string& className, jsize length);

    // ---- References ----

    jobject newRef(Object* target, RefKind kind, const char* function);
    jobject newLocal(Object* target, const char* function) {
        return newRef(target, RefKind::Local, function);
    }
    jobject newTestRef(Object* target) { return newRef(target, RefKind::Test, "test"); }
    Ref* refOf(jobject handle) const;

    // The object a reference passed to a JNI function names, flagging a bad reference. A used
    // deleted reference still yields its object, so that the call can go on.
    Object* use(const char* function, jobject handle, const char* what, bool nullable);
    ClassInfo* useClass(const char* function, jclass handle, const char* what);

    // The ID GetFieldID hands out for a field; only IDs handed out are accepted back.
    jfieldID issueFieldId(FieldInfo* field);
    const FieldInfo* fieldOf(jfieldID id) const;
    std::string fieldText(jfieldID id) const;
    // The field an ID passed to a JNI function names, checked against the object and the type
    // the function accesses ("J", or "L" for any reference type).
    const FieldInfo* useField(const char* function, Object* object, jfieldID id, char type);

    // The object behind a handle the test passes to a helper.
    Object* held(jobject handle, const char* helper) const;
    Object* heldArray(jobject handle, Shape shape, const char* helper) const;
    Object* heldElement(jobject handle, jsize index, const char* helper) const;
    const FieldInfo* fieldNamed(const Object* object, const std::string& name,
                                const char* helper) const;

    // ---- Calls, rule breaks, exceptions ----

    // Every JNI function starts here. Only the critical functions may be called while a
    // critical region is open (JNI's rule; a VM with -Xcheck:jni reports the others).
    void enter(const std::string& call, bool allowedWithException = false,
               bool allowedInCritical = false);
    void flag(const std::string& function, const std::string& what);
    void raise(const std::string& className);
    // Counts an allocation and says whether it is to fail (with OutOfMemoryError pending).
    bool allocationFails(const char* function);
    // Whether a call that is not an allocation is to fail (failEveryCallOf), with
    // OutOfMemoryError pending.
    bool callFails(const char* function);

    // ---- What the test reads and sets ----

    std::vector<std::string> calls_;
    std::vector<std::string> violations_;
    Object* pending_ = nullptr;
    int allocations_ = 0;
    int failAt_ = 0;  // the allocation count at which one fails; 0 for none
    std::set<std::string, std::less<>> failing_;
    std::vector<Ref*> locals_;  // every local reference ever made, oldest first
    int liveLocals_ = 0;
    int peak_ = 0;
    bool overCapacity_ = false;  // flagged already; flagged again once back within capacity
    std::deque<std::unique_ptr<fakejni::CriticalRegion>> critical_;  // open, oldest first

private:
    EnvBlock block_;
    JNINativeInterface_ table_;
    std::deque<std::unique_ptr<Object>> objects_;
    std::deque<std::unique_ptr<ClassInfo>> classes_;
    std::deque<std::unique_ptr<Ref>> refs_;
    std::unordered_set<const Ref*> issued_;
    std::unordered_set<const FieldInfo*> fields_;  // the field IDs GetFieldID handed out
    std::map<std::string, ClassInfo*> named_;
    std::vector<ClassInfo*> torvexaClasses_;  // the first has the default fields
    ClassInfo* classClass_ = nullptr;
};

}  // namespace torvexa::test

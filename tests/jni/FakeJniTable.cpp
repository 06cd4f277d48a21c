// FakeJni's function table: the JNI functions the environment provides, each working on the
// object model (FakeJniObjects.h) and recording its call, and for every other slot a function
// of that slot's exact type that records "unexpected <slot>" and answers zero.
#include "FakeJniTable.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeJniObjects.h"

// Every function of the JNI table, by member name. The slot of each is computed from its offset.
#define FAKE_JNI_SLOTS_1_TO_10(X)                                                                  \
    X(GetVersion)                                                                                  \
    X(DefineClass)                                                                                 \
    X(FindClass) X(FromReflectedMethod) X(FromReflectedField) X(ToReflectedMethod) X(              \
        GetSuperclass) X(IsAssignableFrom) X(ToReflectedField) X(Throw) X(ThrowNew)                \
        X(ExceptionOccurred) X(ExceptionDescribe) X(ExceptionClear) X(FatalError) X(               \
            PushLocalFrame) X(PopLocalFrame) X(NewGlobalRef) X(DeleteGlobalRef) X(DeleteLocalRef)  \
            X(IsSameObject) X(NewLocalRef) X(EnsureLocalCapacity) X(AllocObject) X(NewObject) X(   \
                NewObjectV) X(NewObjectA) X(GetObjectClass) X(IsInstanceOf) X(GetMethodID)         \
                FAKE_JNI_CALLS(X, Call, Method) FAKE_JNI_CALLS(X, CallNonvirtual, Method) X(       \
                    GetFieldID) FAKE_JNI_TYPED(X, Get, Field) FAKE_JNI_TYPED(X, Set, Field)        \
                    X(GetStaticMethodID) FAKE_JNI_CALLS(X, CallStatic, Method) X(                  \
                        GetStaticFieldID) FAKE_JNI_TYPED(X, GetStatic, Field)                      \
                        FAKE_JNI_TYPED(X, SetStatic, Field) X(NewString) X(GetStringLength) X(     \
                            GetStringChars) X(ReleaseStringChars) X(NewStringUTF)                  \
                            X(GetStringUTFLength) X(GetStringUTFChars) X(ReleaseStringUTFChars) X( \
                                GetArrayLength) X(NewObjectArray) X(GetObjectArrayElement)         \
                                X(SetObjectArrayElement) FAKE_JNI_PRIMITIVES(                      \
                                    X, New, Array) FAKE_JNI_PRIMITIVES(X, Get, ArrayElements)      \
                                    FAKE_JNI_PRIMITIVES(                                           \
                                        X, Release,                                                \
                                        ArrayElements) FAKE_JNI_PRIMITIVES(X, Get, ArrayRegion)    \
                                        FAKE_JNI_PRIMITIVES(X, Set, ArrayRegion) X(                \
                                            RegisterNatives) X(UnregisterNatives) X(MonitorEnter)  \
                                            X(MonitorExit) X(GetJavaVM) X(GetStringRegion) X(      \
                                                GetStringUTFRegion) X(GetPrimitiveArrayCritical)   \
                                                X(ReleasePrimitiveArrayCritical)                   \
                                                    X(GetStringCritical) X(ReleaseStringCritical)  \
                                                        X(NewWeakGlobalRef) X(DeleteWeakGlobalRef) \
                                                            X(ExceptionCheck)                      \
                                                                X(NewDirectByteBuffer)             \
                                                                    X(GetDirectBufferAddress)      \
                                                                        X(GetDirectBufferCapacity) \
                                                                            X(GetObjectRefType)    \
                                                                                X(GetModule)
// Pastes the eight primitive type names between pre and post: New and Array give NewBooleanArray
// through NewDoubleArray. It may stand below the list that uses it, since macros are expanded
// where the list is used.
#define FAKE_JNI_PRIMITIVES(X, pre, post)                                       \
    X(pre##Boolean##post)                                                       \
    X(pre##Byte##post)                                                          \
    X(pre##Char##post) X(pre##Short##post) X(pre##Int##post) X(pre##Long##post) \
        X(pre##Float##post) X(pre##Double##post)
// Adds the Object variant for families that have one, making nine names: Get and Field give
// GetObjectField, then GetBooleanField and so on.
#define FAKE_JNI_TYPED(X, pre, post) X(pre##Object##post) FAKE_JNI_PRIMITIVES(X, pre, post)
// Every call function exists in three forms: variadic, with a va_list (V) and with a jvalue array
// (A).
#define FAKE_JNI_CALL3(X, name) X(name) X(name##V) X(name##A)
// Ten return types, void included, in three forms each make 30 names for one family, such as
// CallStaticVoidMethodA for CallStatic and Method.
#define FAKE_JNI_CALLS(X, pre, post)                                               \
    FAKE_JNI_CALL3(X, pre##Object##post)                                           \
    FAKE_JNI_CALL3(X, pre##Boolean##post)                                          \
    FAKE_JNI_CALL3(X, pre##Byte##post) FAKE_JNI_CALL3(X, pre##Char##post)          \
        FAKE_JNI_CALL3(X, pre##Short##post) FAKE_JNI_CALL3(X, pre##Int##post)      \
            FAKE_JNI_CALL3(X, pre##Long##post) FAKE_JNI_CALL3(X, pre##Float##post) \
                FAKE_JNI_CALL3(X, pre##Double##post) FAKE_JNI_CALL3(X, pre##Void##post)
// Slots that newer JDKs append.
#ifdef JNI_VERSION_19
#define FAKE_JNI_SLOTS_19(X) X(IsVirtualThread)
#else
// With an older jni.h the name must vanish, because offsetof on a member the struct lacks does not
// compile.
#define FAKE_JNI_SLOTS_19(X)
#endif
#ifdef JNI_VERSION_24
#define FAKE_JNI_SLOTS_24(X) X(GetStringUTFLengthAsLong)
#else
#define FAKE_JNI_SLOTS_24(X)
#endif
// The complete list. X is applied to each name once, which lets the same list count slots, name
// them and fill them.
#define FAKE_JNI_SLOTS(X) FAKE_JNI_SLOTS_1_TO_10(X) FAKE_JNI_SLOTS_19(X) FAKE_JNI_SLOTS_24(X)

// The table is a plain run of pointers, so offset divided by pointer size is the slot. GetVersion
// follows four reserved pointers: 32 / 8 = 4 on a 64-bit platform.
#define FAKE_JNI_SLOT_OF(name) (offsetof(JNINativeInterface_, name) / sizeof(void*))

namespace torvexa::test::fakejni {

namespace {

// The table starts with four reserved pointers that are not functions. They are missing from the
// list and have to be added when it is compared with the size of the struct.
constexpr std::size_t RESERVED_SLOTS = 4;
// Turns each name into "+1", so the list expands to 0 +1 +1 ... and the sum is the number of
// names. If jni.h gains a slot the list lacks, the build stops here and no slot is left unfilled
// at run time.
#define FAKE_JNI_COUNT(name) +1
static_assert(RESERVED_SLOTS + (0 FAKE_JNI_SLOTS(FAKE_JNI_COUNT)) ==
                  sizeof(JNINativeInterface_) / sizeof(void*),
              "jni.h has table slots this list does not name");
#undef FAKE_JNI_COUNT

// Gives the JNI name of a slot for messages. A name listed twice would produce two equal case
// labels and not compile, so a duplicate cannot make up for an omission in the count above.
const char* slotName(std::size_t slot) {
    switch (slot) {
#define FAKE_JNI_NAME(name)      \
    case FAKE_JNI_SLOT_OF(name): \
        return #name;
        FAKE_JNI_SLOTS(FAKE_JNI_NAME)
#undef FAKE_JNI_NAME
        default:
            // Reached for slots 0 to 3, which have no name in the list.
            return "reserved";
    }
}

using State = FakeJni::State;

// Makes a C string fit for a log entry. Constructing a std::string from a null pointer is
// undefined, and null arguments are among the mistakes that have to be recorded.
std::string text(const char* value) { return value != nullptr ? value : "null"; }

// True if start..start+length does not fit in size. The sum is formed in a wider type because
// start + length can exceed a 32-bit jsize and wrap to a negative number that would pass. An empty
// region at start == size fits; 2+3 in a size of 4 does not.
bool outOfBounds(jsize start, jsize length, jsize size) {
    return start < 0 || length < 0 || static_cast<long long>(start) + length > size;
}

// ---- Slots this environment does not provide: the call is recorded and answered with zero ----

void unsupported(State& state, std::size_t slot) {
    // Written straight to the call list without going through enter, so such a call gets this one
    // violation and no second one for a pending exception or an open critical region.
    state.calls_.push_back("unexpected " + std::to_string(slot));
    state.flag(slotName(slot),
               "not provided by this environment (slot " + std::to_string(slot) + ")");
}

// A JNI function is not told which slot it was called through, so the number is a template
// argument and each slot gets a function of its own.
template <std::size_t Slot, typename R, typename... A>
struct Unsupported {
    // The arguments have no names because none is looked at. R() is zero or null for the value
    // types and is also valid when R is void.
    static R JNICALL call(JNIEnv* env, A...) {
        unsupported(State::of(env), Slot);
        return R();
    }
    // For slots that end in "...". The variable arguments are not read, which C++ permits, so any
    // types and number of them may be passed.
    static R JNICALL callVarargs(JNIEnv* env, A..., ...) {
        unsupported(State::of(env), Slot);
        return R();
    }
};

// Deduces return and parameter types from a table member, so the stub matches the slot without its
// signature being spelled out. The argument serves its type only; its value is not used.
template <std::size_t Slot, typename R, typename... A>
constexpr auto unsupportedFor(R(JNICALL*)(JNIEnv*, A...)) {
    return &Unsupported<Slot, R, A...>::call;
}

// Chosen for members whose type ends in an ellipsis. A stub of the other kind would have a
// different function type and could not be assigned to the slot.
template <std::size_t Slot, typename R, typename... A>
constexpr auto unsupportedFor(R(JNICALL*)(JNIEnv*, A..., ...)) {
    return &Unsupported<Slot, R, A...>::callVarargs;
}

// ---- The JNI functions ----

jclass JNICALL findClass(JNIEnv* env, const char* name) {
    State& state = State::of(env);
    // Recorded before any check, here and in the functions below, so a call that fails still
    // appears in the list of calls.
    state.enter("FindClass " + text(name));
    if (name == nullptr) {
        state.flag("FindClass", "null name");
        return nullptr;
    }
    // Asked before the lookup, so an injected failure gives OutOfMemoryError even for a class that
    // does not exist, and the attempt counts as an allocation either way.
    if (state.allocationFails("FindClass")) return nullptr;
    ClassInfo* cls = state.lookupClass(name);
    if (cls == nullptr) {
        // An unknown class is a normal VM answer, so it raises an exception and flags nothing.
        state.raise(NO_CLASS_DEF);
        return nullptr;
    }
    // The mirror is the java.lang.Class object of the class. What the caller gets is a local
    // reference to it, which counts towards the limit until it is deleted.
    return static_cast<jclass>(state.newLocal(cls->mirror, "FindClass"));
}

jclass JNICALL getObjectClass(JNIEnv* env, jobject object) {
    State& state = State::of(env);
    state.enter("GetObjectClass");
    // The last argument says whether null is acceptable. A null result means the handle has been
    // dealt with in use, so the function can simply return.
    Object* target = state.use("GetObjectClass", object, "object", false);
    if (target == nullptr) return nullptr;
    return static_cast<jclass>(state.newLocal(target->cls->mirror, "GetObjectClass"));
}

jfieldID JNICALL getFieldID(JNIEnv* env, jclass clazz, const char* name, const char* signature) {
    State& state = State::of(env);
    state.enter("GetFieldID " + text(name) + " " + text(signature));
    // The handle is checked before the names, so a stale class is reported even if a name is null
    // as well.
    ClassInfo* cls = state.useClass("GetFieldID", clazz, "class");
    if (name == nullptr || signature == nullptr) {
        state.flag("GetFieldID", "null name or signature");
        return nullptr;
    }
    if (cls == nullptr) return nullptr;
    for (const auto& field : cls->fields) {
        if (field->name == name && field->signature == signature) {
            return state.issueFieldId(field.get());
        }
    }
    state.raise(NO_SUCH_FIELD);
    return nullptr;
}

jlong JNICALL getLongField(JNIEnv* env, jobject object, jfieldID id) {
    State& state = State::of(env);
    state.enter("GetLongField " + state.fieldText(id));
    Object* target = state.use("GetLongField", object, "object", false);
    const FieldInfo* field = state.useField("GetLongField", target, id, 'J');
    return field != nullptr ? target->primitives[field] : 0;
}

void JNICALL setLongField(JNIEnv* env, jobject object, jfieldID id, jlong value) {
    State& state = State::of(env);
    state.enter("SetLongField " + state.fieldText(id));
    Object* target = state.use("SetLongField", object, "object", false);
    const FieldInfo* field = state.useField("SetLongField", target, id, 'J');
    // A rejected object or field ID leaves the object unchanged.
    if (field != nullptr) target->primitives[field] = value;
}

jobject JNICALL getObjectField(JNIEnv* env, jobject object, jfieldID id) {
    State& state = State::of(env);
    state.enter("GetObjectField " + state.fieldText(id));
    Object* target = state.use("GetObjectField", object, "object", false);
    // 'L' stands for any reference type, arrays included, so joints with the signature [[[F is
    // accepted.
    const FieldInfo* field = state.useField("GetObjectField", target, id, 'L');
    if (field == nullptr) return nullptr;
    // Each read issues another reference, so two handles to one array may differ. Code under test
    // that reads a field in a loop without deleting them will run into the limit.
    return state.newLocal(target->references[field], "GetObjectField");
}

jsize JNICALL getArrayLength(JNIEnv* env, jarray array) {
    State& state = State::of(env);
    state.enter("GetArrayLength");
    const Object* target = state.use("GetArrayLength", array, "array", false);
    if (target == nullptr) return 0;
    // The parameter type proves nothing, because any jobject can be cast to jarray. The model's
    // own class has to decide.
    if (!isArray(target)) {
        state.flag("GetArrayLength", target->cls->name + " is not an array");
        return 0;
    }
    return lengthOf(target);
}

// Shared by the NewXxxArray functions; className selects the array type and function serves for
// the record, the failure injection and the messages. The injected failure is tested before the
// length, so even a negative length counts as an allocation attempt.
jobject newPrimitiveArray(State& state, const char* function, const char* className, jsize length) {
    state.enter(std::string(function) + " " + std::to_string(length));
    if (state.allocationFails(function)) return nullptr;
    if (length < 0) {
        // A negative length raises the Java exception without a violation, unlike an index out of
        // bounds, which is flagged and raised.
        state.raise(NEGATIVE_SIZE);
        return nullptr;
    }
    return state.newLocal(state.newArray(className, length), function);
}

jintArray JNICALL newIntArray(JNIEnv* env, jsize length) {
    return static_cast<jintArray>(newPrimitiveArray(State::of(env), "NewIntArray", "[I", length));
}

jfloatArray JNICALL newFloatArray(JNIEnv* env, jsize length) {
    return static_cast<jfloatArray>(
        newPrimitiveArray(State::of(env), "NewFloatArray", "[F", length));
}

jshortArray JNICALL newShortArray(JNIEnv* env, jsize length) {
    return static_cast<jshortArray>(
        newPrimitiveArray(State::of(env), "NewShortArray", "[S", length));
}

jbyteArray JNICALL newByteArray(JNIEnv* env, jsize length) {
    return static_cast<jbyteArray>(newPrimitiveArray(State::of(env), "NewByteArray", "[B", length));
}

jlongArray JNICALL newLongArray(JNIEnv* env, jsize length) {
    return static_cast<jlongArray>(newPrimitiveArray(State::of(env), "NewLongArray", "[J", length));
}

// The body of all SetXxxArrayRegion functions. shape is the kind of array the handle must refer to
// and storage the vector in which Object keeps elements of that kind, so the two must be passed as
// a matching pair.
template <typename T>
void setRegion(State& state, const char* function, jarray array, Shape shape, jsize start,
               jsize length, const T* values, std::vector<T> Object::*storage) {
    state.enter(std::string(function) + " " + std::to_string(start) + " " + std::to_string(length));
    Object* target = state.use(function, array, "array", false);
    if (target == nullptr) return;
    // Must precede the bounds check and the copy: with an array of another type, storage would
    // name a vector that does not hold its elements.
    if (target->cls->shape != shape) {
        state.flag(function, "array is a " + target->cls->name);
        return;
    }
    if (outOfBounds(start, length, lengthOf(target))) {
        state.flag(function, "region " + std::to_string(start) + "+" + std::to_string(length) +
                                 " out of bounds of length " + std::to_string(lengthOf(target)));
        // Flagged for the test and raised for the native code: the VM would throw, but a bridge
        // that gets here has miscalculated. Nothing is written, not even the part that would have
        // fitted.
        state.raise(INDEX_OUT_OF_BOUNDS);
        return;
    }
    // A null buffer is accepted with length 0, as nothing is read from it then.
    if (length > 0 && values == nullptr) {
        state.flag(function, "null buffer");
        return;
    }
    std::copy(values, values + length, (target->*storage).begin() + start);
}

void JNICALL setIntArrayRegion(JNIEnv* env, jintArray array, jsize start, jsize length,
                               const jint* values) {
    setRegion(State::of(env), "SetIntArrayRegion", array, Shape::IntArray, start, length, values,
              &Object::ints);
}

void JNICALL setFloatArrayRegion(JNIEnv* env, jfloatArray array, jsize start, jsize length,
                                 const jfloat* values) {
    setRegion(State::of(env), "SetFloatArrayRegion", array, Shape::FloatArray, start, length,
              values, &Object::floats);
}

void JNICALL setLongArrayRegion(JNIEnv* env, jlongArray array, jsize start, jsize length,
                                const jlong* values) {
    setRegion(State::of(env), "SetLongArrayRegion", array, Shape::LongArray, start, length, values,
              &Object::longs);
}

jstring JNICALL newStringUTF(JNIEnv* env, const char* utf8) {
    State& state = State::of(env);
    state.enter("NewStringUTF " + text(utf8));
    // A null argument is refused before the allocation is counted, so it does not use up a turn of
    // failNthAllocation.
    if (utf8 == nullptr) {
        state.flag("NewStringUTF", "null characters");
        return nullptr;
    }
    if (state.allocationFails("NewStringUTF")) return nullptr;
    Object* string = state.newObject(state.lookupClass("java/lang/String"));
    // The characters are kept as the UTF-8 they came in, with no conversion to Java's 16-bit
    // units.
    string->utf8 = utf8;
    return static_cast<jstring>(state.newLocal(string, "NewStringUTF"));
}

// Hands out a private copy of the elements and not the array's own storage. A forgotten or wrong
// release therefore shows up as missing data, where a VM that pins the array would hide it.
void* JNICALL getPrimitiveArrayCritical(JNIEnv* env, jarray array, jboolean* isCopy) {
    State& state = State::of(env);
    // The two flags tell enter what is tolerated: not a pending exception, but another open
    // critical region, since these calls may be nested.
    state.enter("GetPrimitiveArrayCritical", false, true);
    Object* target = state.use("GetPrimitiveArrayCritical", array, "array", false);
    if (target == nullptr) return nullptr;
    if (!isPrimitiveArray(target)) {
        state.flag("GetPrimitiveArrayCritical", target->cls->name + " is not a primitive array");
        return nullptr;
    }
    // Comes after the checks on the array and before a region is created, so a failed call leaves
    // nothing to release.
    if (state.callFails("GetPrimitiveArrayCritical")) return nullptr;
    // Held by pointer so that regions stay in place when critical_ grows: opening an inner region
    // must not move the buffer the caller of the outer one is writing to.
    auto region = std::make_unique<CriticalRegion>();
    // Remembers the object and not the handle, so a release through another reference to the same
    // array is accepted.
    region->array = target;
    const auto* elements = static_cast<const unsigned char*>(elementBytes(target));
    region->copy.assign(elements, elements + elementByteCount(target));
    // An empty array still gets a pointer of its own, which is what it is released with.
    if (region->copy.empty()) region->copy.reserve(1);
    // This address also identifies the region when it is released, so the copy must not be resized
    // while the region is open.
    void* bits = region->copy.data();
    state.critical_.push_back(std::move(region));
    if (isCopy != nullptr) *isCopy = JNI_TRUE;
    return bits;
}

// Finds the open region by its pointer, then writes back, closes it or both: mode 0 does both,
// JNI_COMMIT only writes and JNI_ABORT only closes.
void JNICALL releasePrimitiveArrayCritical(JNIEnv* env, jarray array, void* bits, jint mode) {
    State& state = State::of(env);
    // Allowed with an exception pending as well as inside a region, since native code has to be
    // able to release what it holds on its error path.
    state.enter("ReleasePrimitiveArrayCritical " + std::to_string(mode), true, true);
    Object* target = state.use("ReleasePrimitiveArrayCritical", array, "array", false);
    if (mode != 0 && mode != JNI_COMMIT && mode != JNI_ABORT) {
        state.flag("ReleasePrimitiveArrayCritical", "mode " + std::to_string(mode));
        // An unknown mode changes nothing: the region remains open and can still be released
        // properly.
        return;
    }
    const auto region =
        std::find_if(state.critical_.begin(), state.critical_.end(),
                     [&](const std::unique_ptr<CriticalRegion>& open) {
                         return open->copy.data() == bits;
                     });
    if (region == state.critical_.end()) {
        state.flag("ReleasePrimitiveArrayCritical",
                   "a pointer that GetPrimitiveArrayCritical did not hand out, or released "
                   "already");
        return;
    }
    // Checked before the copy, because the buffer has the byte count of its own array and could
    // overrun a shorter one. The region stays open for the correct release.
    if ((*region)->array != target) {
        state.flag("ReleasePrimitiveArrayCritical", "the pointer belongs to another array");
        return;
    }
    if (mode != JNI_ABORT && !(*region)->copy.empty())
        std::memcpy(elementBytes(target), (*region)->copy.data(), (*region)->copy.size());
    // Erasing frees the buffer, so the pointer is dead afterwards. After JNI_COMMIT it stays valid
    // and a further release is due.
    if (mode != JNI_COMMIT) state.critical_.erase(region);
}

jobjectArray JNICALL newObjectArray(JNIEnv* env, jsize length, jclass elementClass,
                                    jobject initial) {
    State& state = State::of(env);
    ClassInfo* element = nullptr;
    // The class name is part of the recorded call, so it is looked up before enter and without
    // flagging anything. A handle that is no class reference is recorded as "null" and judged by
    // useClass below.
    if (const Ref* ref = state.refOf(elementClass)) element = ref->target->mirrorOf;
    state.enter("NewObjectArray " + std::to_string(length) + " " +
                (element != nullptr ? element->name : text(nullptr)));
    element = state.useClass("NewObjectArray", elementClass, "element class");
    // Null is the usual initial value and therefore allowed.
    Object* initialValue = state.use("NewObjectArray", initial, "initial element", true);
    // Follows the checks of both handles, so a bad reference is reported even when the allocation
    // is made to fail.
    if (state.allocationFails("NewObjectArray")) return nullptr;
    if (element == nullptr) return nullptr;
    if (length < 0) {
        state.raise(NEGATIVE_SIZE);
        return nullptr;
    }
    // Only a non-null initial element has a type to check. A mismatch is flagged and raised, as
    // for a later store.
    if (initialValue != nullptr && !assignable(initialValue->cls, element)) {
        state.flag("NewObjectArray", "initial element " + initialValue->cls->name +
                                         " in an array of " + element->name);
        state.raise(ARRAY_STORE);
        return nullptr;
    }
    // The array class is derived from the element class: [F gives [[F.
    Object* array = state.newObject(state.arrayOf(element));
    // All slots share the one initial object; it is not copied per slot.
    array->elements.assign(length, initialValue);
    return static_cast<jobjectArray>(state.newLocal(array, "NewObjectArray"));
}

void JNICALL setObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index, jobject value) {
    State& state = State::of(env);
    state.enter("SetObjectArrayElement " + std::to_string(index));
    Object* target = state.use("SetObjectArrayElement", array, "array", false);
    // Both handles are checked before either result is acted on, so a stale value is reported even
    // if the array is bad too.
    Object* element = state.use("SetObjectArrayElement", value, "value", true);
    if (target == nullptr) return;
    // Needed before target->cls->element is used below, which only an object array has any use
    // for.
    if (target->cls->shape != Shape::ObjectArray) {
        state.flag("SetObjectArrayElement", target->cls->name + " is not an object array");
        return;
    }
    // One element is a region of length 1, so the same helper serves: index 20 of 21 gives 21 and
    // fits, index 21 gives 22 and does not. Negative indexes are caught as well.
    if (outOfBounds(index, 1, lengthOf(target))) {
        state.flag("SetObjectArrayElement", "index " + std::to_string(index) +
                                                " out of bounds of length " +
                                                std::to_string(lengthOf(target)));
        state.raise(INDEX_OUT_OF_BOUNDS);
        return;
    }
    // Null fits every object array. Otherwise the value's class is compared with the element
    // class, so a [F is refused by a [[[F, whose elements are [[F.
    if (element != nullptr && !assignable(element->cls, target->cls->element)) {
        state.flag("SetObjectArrayElement",
                   "storing a " + element->cls->name + " into a " + target->cls->name);
        state.raise(ARRAY_STORE);
        return;
    }
    // Stores the object itself, so the element outlives the local reference it was passed by. This
    // is what lets a bridge delete each row's reference once the row is stored.
    target->elements[index] = element;
}

// Looks the reference up itself instead of calling use, because each wrong state needs its own
// message here. It is allowed with an exception pending, as cleanup often has to run then.
void JNICALL deleteLocalRef(JNIEnv* env, jobject handle) {
    State& state = State::of(env);
    state.enter("DeleteLocalRef", true);
    // JNI lets null be deleted: the call is recorded and has no effect.
    if (handle == nullptr) return;
    Ref* ref = state.refOf(handle);
    if (ref == nullptr) {
        // The kind is tested before the state, so a handle owned by the test is reported as not
        // local whatever its state.
        state.flag("DeleteLocalRef", "reference never issued");
    } else if (ref->kind != RefKind::Local) {
        state.flag("DeleteLocalRef", "not a local reference");
    } else if (ref->state == RefState::Deleted) {
        state.flag("DeleteLocalRef", "reference deleted twice");
    } else if (ref->state == RefState::Freed) {
        state.flag("DeleteLocalRef", "local reference of a native call that returned");
    } else {
        // The entry is marked and kept. If it were removed, a second deletion could not be told
        // from a reference never issued.
        ref->state = RefState::Deleted;
        --state.liveLocals_;
        // An overrun is reported once until the count is back within the capacity. Clearing the
        // flag here lets a later overrun be reported again.
        if (state.liveLocals_ <= FakeJni::LOCAL_CAPACITY) state.overCapacity_ = false;
    }
}

jboolean JNICALL exceptionCheck(JNIEnv* env) {
    State& state = State::of(env);
    // Allowed with an exception pending, which is the situation it exists for, but not inside a
    // critical region.
    state.enter("ExceptionCheck", true);
    return state.pending_ != nullptr ? JNI_TRUE : JNI_FALSE;
}

jthrowable JNICALL exceptionOccurred(JNIEnv* env) {
    State& state = State::of(env);
    state.enter("ExceptionOccurred", true);
    // The throwable comes as a new local reference that counts towards the limit. The exception
    // stays pending until ExceptionClear.
    return static_cast<jthrowable>(state.newLocal(state.pending_, "ExceptionOccurred"));
}

void JNICALL exceptionClear(JNIEnv* env) {
    State& state = State::of(env);
    state.enter("ExceptionClear", true);
    // From here on, functions that do not tolerate a pending exception may be called again.
    state.pending_ = nullptr;
}

}  // namespace

// Fills the table in two passes, and the order matters: first every named slot gets its recording
// stub, then the provided functions replace theirs. The other way round, the stubs would overwrite
// them. The four reserved slots are not touched.
void fillFunctionTable(JNINativeInterface_& table) {
// The member is both the source of the type and the target of the assignment, so each stub fits
// its slot by construction.
#define FAKE_JNI_UNSUPPORTED(name) table.name = unsupportedFor<FAKE_JNI_SLOT_OF(name)>(table.name);
    FAKE_JNI_SLOTS(FAKE_JNI_UNSUPPORTED)
#undef FAKE_JNI_UNSUPPORTED
    table.FindClass = &findClass;
    // Each assignment is checked against the type in jni.h, so a function with a wrong signature
    // does not compile. To provide another function, add its line here; without one the slot keeps
    // reporting calls as unexpected.
    table.GetObjectClass = &getObjectClass;
    table.GetFieldID = &getFieldID;
    table.GetLongField = &getLongField;
    table.SetLongField = &setLongField;
    table.GetObjectField = &getObjectField;
    table.GetArrayLength = &getArrayLength;
    table.NewIntArray = &newIntArray;
    table.SetIntArrayRegion = &setIntArrayRegion;
    table.NewFloatArray = &newFloatArray;
    table.SetFloatArrayRegion = &setFloatArrayRegion;
    table.NewShortArray = &newShortArray;
    table.NewByteArray = &newByteArray;
    table.NewLongArray = &newLongArray;
    table.SetLongArrayRegion = &setLongArrayRegion;
    table.NewStringUTF = &newStringUTF;
    table.GetPrimitiveArrayCritical = &getPrimitiveArrayCritical;
    table.ReleasePrimitiveArrayCritical = &releasePrimitiveArrayCritical;
    table.NewObjectArray = &newObjectArray;
    table.SetObjectArrayElement = &setObjectArrayElement;
    table.DeleteLocalRef = &deleteLocalRef;
    // These three, together with DeleteLocalRef and ReleasePrimitiveArrayCritical, are the
    // provided functions that accept a pending exception.
    table.ExceptionCheck = &exceptionCheck;
    table.ExceptionOccurred = &exceptionOccurred;
    table.ExceptionClear = &exceptionClear;
}

}  // namespace torvexa::test::fakejni

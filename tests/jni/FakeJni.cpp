// The environment behind FakeJni: an object model (classes, objects, arrays), references as
// separately allocated handles, and a JNI function table whose every slot is a JNICALL
// function of exactly the type jni.h gives it, so that a stray call also unwinds correctly
// under the 32-bit Windows stdcall convention.
#include "FakeJni.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <set>
#include <stdexcept>
#include <unordered_set>

// Every function of the JNI table, by member name. The slot of each is computed from its offset.
#define FAKE_JNI_SLOTS_1_TO_10(X)                                                                  \
    X(GetVersion)                                                                                  \
    X(DefineClass) X(FindClass) X(FromReflectedMethod) X(FromReflectedField) X(                    \
        ToReflectedMethod) X(GetSuperclass) X(IsAssignableFrom) X(ToReflectedField) X(Throw)       \
        X(ThrowNew) X(ExceptionOccurred) X(ExceptionDescribe) X(ExceptionClear) X(FatalError) X(   \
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
#define FAKE_JNI_PRIMITIVES(X, pre, post)                                                          \
    X(pre##Boolean##post)                                                                          \
    X(pre##Byte##post) X(pre##Char##post) X(pre##Short##post) X(pre##Int##post) X(pre##Long##post) \
        X(pre##Float##post) X(pre##Double##post)
#define FAKE_JNI_TYPED(X, pre, post) X(pre##Object##post) FAKE_JNI_PRIMITIVES(X, pre, post)
#define FAKE_JNI_CALL3(X, name) X(name) X(name##V) X(name##A)
#define FAKE_JNI_CALLS(X, pre, post)                                                     \
    FAKE_JNI_CALL3(X, pre##Object##post)                                                 \
    FAKE_JNI_CALL3(X, pre##Boolean##post) FAKE_JNI_CALL3(X, pre##Byte##post)             \
        FAKE_JNI_CALL3(X, pre##Char##post) FAKE_JNI_CALL3(X, pre##Short##post)           \
            FAKE_JNI_CALL3(X, pre##Int##post) FAKE_JNI_CALL3(X, pre##Long##post)         \
                FAKE_JNI_CALL3(X, pre##Float##post) FAKE_JNI_CALL3(X, pre##Double##post) \
                    FAKE_JNI_CALL3(X, pre##Void##post)
// Slots that newer JDKs append.
#ifdef JNI_VERSION_19
#define FAKE_JNI_SLOTS_19(X) X(IsVirtualThread)
#else
#define FAKE_JNI_SLOTS_19(X)
#endif
#ifdef JNI_VERSION_24
#define FAKE_JNI_SLOTS_24(X) X(GetStringUTFLengthAsLong)
#else
#define FAKE_JNI_SLOTS_24(X)
#endif
#define FAKE_JNI_SLOTS(X) FAKE_JNI_SLOTS_1_TO_10(X) FAKE_JNI_SLOTS_19(X) FAKE_JNI_SLOTS_24(X)

#define FAKE_JNI_SLOT_OF(name) (offsetof(JNINativeInterface_, name) / sizeof(void*))

namespace torvexa::test {

namespace {

constexpr std::size_t RESERVED_SLOTS = 4;
#define FAKE_JNI_COUNT(name) +1
static_assert(RESERVED_SLOTS + (0 FAKE_JNI_SLOTS(FAKE_JNI_COUNT)) ==
                  sizeof(JNINativeInterface_) / sizeof(void*),
              "jni.h has table slots this list does not name");
#undef FAKE_JNI_COUNT

const char* slotName(std::size_t slot) {
    switch (slot) {
#define FAKE_JNI_NAME(name)      \
    case FAKE_JNI_SLOT_OF(name): \
        return #name;
        FAKE_JNI_SLOTS(FAKE_JNI_NAME)
#undef FAKE_JNI_NAME
        default:
            return "reserved";
    }
}

struct ClassInfo;

struct FieldInfo {
    ClassInfo* owner;
    std::string name;
    std::string signature;
};

enum class Shape { Instance, Class, IntArray, FloatArray, ObjectArray };

struct Object {
    FakeJni::ObjectId id;
    ClassInfo* cls;
    ClassInfo* mirrorOf = nullptr;  // for a class object: the class it stands for
    std::vector<jint> ints;
    std::vector<jfloat> floats;
    std::vector<Object*> elements;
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

std::string descriptorOf(const ClassInfo* cls) {
    return cls->name[0] == '[' ? cls->name : "L" + cls->name + ";";
}

bool isReferenceSignature(const std::string& signature) {
    return !signature.empty() && (signature[0] == 'L' || signature[0] == '[');
}

bool assignable(const ClassInfo* from, const ClassInfo* to) {
    return from->name == to->name || to->name == "java/lang/Object";
}

bool isArray(const Object* object) {
    const Shape shape = object->cls->shape;
    return shape == Shape::IntArray || shape == Shape::FloatArray || shape == Shape::ObjectArray;
}

jsize lengthOf(const Object* object) {
    switch (object->cls->shape) {
        case Shape::IntArray:
            return static_cast<jsize>(object->ints.size());
        case Shape::FloatArray:
            return static_cast<jsize>(object->floats.size());
        case Shape::ObjectArray:
            return static_cast<jsize>(object->elements.size());
        default:
            return 0;
    }
}

std::string text(const char* value) { return value != nullptr ? value : "null"; }

bool outOfBounds(jsize start, jsize length, jsize size) {
    return start < 0 || length < 0 || static_cast<long long>(start) + length > size;
}

[[noreturn]] void misuse(const std::string& helper, const std::string& what) {
    throw std::logic_error("FakeJni::" + helper + ": " + what);
}

const char* const NO_SUCH_FIELD = "java/lang/NoSuchFieldError";
const char* const NO_CLASS_DEF = "java/lang/NoClassDefFoundError";
const char* const OUT_OF_MEMORY = "java/lang/OutOfMemoryError";
const char* const INDEX_OUT_OF_BOUNDS = "java/lang/ArrayIndexOutOfBoundsException";
const char* const ARRAY_STORE = "java/lang/ArrayStoreException";
const char* const NEGATIVE_SIZE = "java/lang/NegativeArraySizeException";

}  // namespace

class FakeJni::State {
public:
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

    Object* newObject(ClassInfo* cls) {
        objects_.push_back(std::make_unique<Object>());
        Object* object = objects_.back().get();
        object->id = objects_.size();
        object->cls = cls;
        return object;
    }

    ClassInfo* newClass(const std::string& name, Shape shape, bool canonical) {
        classes_.push_back(std::make_unique<ClassInfo>());
        ClassInfo* cls = classes_.back().get();
        cls->name = name;
        cls->shape = shape;
        cls->canonical = canonical;
        if (canonical) named_[name] = cls;
        // java/lang/Class itself is made before there is a class for its mirror.
        if (classClass_ != nullptr) {
            cls->mirror = newObject(classClass_);
            cls->mirror->mirrorOf = cls;
        }
        return cls;
    }

    ClassInfo* arrayOf(ClassInfo* element) {
        if (element->arrayClass == nullptr) {
            element->arrayClass =
                newClass("[" + descriptorOf(element), Shape::ObjectArray, element->canonical);
            element->arrayClass->element = element;
        }
        return element->arrayClass;
    }

    // The class FindClass finds by this name, made on first use for an array; null if unknown.
    ClassInfo* lookupClass(const std::string& name) {
        const auto found = named_.find(name);
        if (found != named_.end()) return found->second;
        if (name == "[I") return newClass(name, Shape::IntArray, true);
        if (name == "[F") return newClass(name, Shape::FloatArray, true);
        if (name.size() < 2 || name[0] != '[') return nullptr;
        const std::string inner = name.substr(1);
        ClassInfo* element = nullptr;
        if (inner[0] == '[') {
            element = lookupClass(inner);
        } else if (inner[0] == 'L' && inner.back() == ';') {
            element = lookupClass(inner.substr(1, inner.size() - 2));
        }
        return element != nullptr ? arrayOf(element) : nullptr;
    }

    ClassInfo* classForTest(const std::string& name) {
        ClassInfo* cls = lookupClass(name);
        if (cls == nullptr) misuse("class", "no class " + name);
        return cls;
    }

    ClassInfo* torvexaClass(const std::vector<Field>& fields) {
        for (ClassInfo* cls : torvexaClasses_) {
            bool same = cls->fields.size() == fields.size();
            for (std::size_t i = 0; same && i < fields.size(); ++i) {
                same = cls->fields[i]->name == fields[i].name &&
                       cls->fields[i]->signature == fields[i].signature;
            }
            if (same) return cls;
        }
        ClassInfo* cls = newClass("torvexa/Torvexa", Shape::Instance, torvexaClasses_.empty());
        for (const Field& field : fields) {
            const std::string& signature = field.signature;
            const bool primitive = signature.size() == 1 &&
                                   std::string("ZBCSIJFD").find(signature) != std::string::npos;
            if (!primitive && !isReferenceSignature(signature)) {
                misuse("newTorvexa", "bad signature " + signature + " for " + field.name);
            }
            cls->fields.push_back(
                std::make_unique<FieldInfo>(FieldInfo{cls, field.name, signature}));
        }
        torvexaClasses_.push_back(cls);
        return cls;
    }

    Object* newArray(const std::string& className, jsize length) {
        if (length < 0) misuse("newArray", "negative length");
        Object* array = newObject(classForTest(className));
        switch (array->cls->shape) {
            case Shape::IntArray:
                array->ints.assign(length, 0);
                break;
            case Shape::FloatArray:
                array->floats.assign(length, 0.0f);
                break;
            case Shape::ObjectArray:
                array->elements.assign(length, nullptr);
                break;
            default:
                misuse("newArray", className + " is not an array class");
        }
        return array;
    }

    // ---- References ----

    jobject newRef(Object* target, RefKind kind, const char* function) {
        if (target == nullptr) return nullptr;
        refs_.push_back(std::make_unique<Ref>(Ref{target, kind}));
        Ref* ref = refs_.back().get();
        issued_.insert(ref);
        if (kind == RefKind::Local) {
            locals_.push_back(ref);
            ++liveLocals_;
            if (liveLocals_ > peak_) peak_ = liveLocals_;
            if (liveLocals_ > LOCAL_CAPACITY && !overCapacity_) {
                overCapacity_ = true;
                flag(function, std::to_string(liveLocals_) + " local references live, more than " +
                                   std::to_string(LOCAL_CAPACITY));
            }
        }
        return reinterpret_cast<jobject>(ref);
    }

    jobject newLocal(Object* target, const char* function) {
        return newRef(target, RefKind::Local, function);
    }
    jobject newTestRef(Object* target) { return newRef(target, RefKind::Test, "test"); }

    Ref* refOf(jobject handle) const {
        Ref* ref = reinterpret_cast<Ref*>(handle);
        return issued_.count(ref) != 0 ? ref : nullptr;
    }

    // The object a reference passed to a JNI function names, flagging a bad reference. A used
    // deleted reference still yields its object, so that the call can go on.
    Object* use(const char* function, jobject handle, const char* what, bool nullable) {
        if (handle == nullptr) {
            if (!nullable) flag(function, std::string("null ") + what);
            return nullptr;
        }
        const Ref* ref = refOf(handle);
        if (ref == nullptr) {
            flag(function, std::string(what) + " is a reference never issued");
            return nullptr;
        }
        if (ref->state == RefState::Deleted) {
            flag(function, std::string(what) + " is a deleted local reference");
        } else if (ref->state == RefState::Freed) {
            flag(function,
                 std::string(what) + " is a local reference of a native call that returned");
        }
        return ref->target;
    }

    ClassInfo* useClass(const char* function, jclass handle, const char* what) {
        Object* object = use(function, handle, what, false);
        if (object == nullptr) return nullptr;
        if (object->mirrorOf == nullptr) {
            flag(function, std::string(what) + " is a " + object->cls->name + ", not a class");
        }
        return object->mirrorOf;
    }

    const FieldInfo* fieldOf(jfieldID id) const {
        const FieldInfo* field = reinterpret_cast<const FieldInfo*>(id);
        return fields_.count(field) != 0 ? field : nullptr;
    }

    std::string fieldText(jfieldID id) const {
        if (id == nullptr) return "null";
        const FieldInfo* field = fieldOf(id);
        return field != nullptr ? field->name : "?";
    }

    // The field an ID passed to a JNI function names, checked against the object and the type
    // the function accesses ("J", or "L" for any reference type).
    const FieldInfo* useField(const char* function, Object* object, jfieldID id, char type) {
        if (id == nullptr) {
            flag(function, "null field ID");
            return nullptr;
        }
        const FieldInfo* field = fieldOf(id);
        if (field == nullptr) {
            flag(function, "field ID never issued");
            return nullptr;
        }
        if (object == nullptr) return nullptr;
        if (object->cls != field->owner) {
            flag(function, "field " + field->name + " is not a field of the object's class");
            return nullptr;
        }
        const bool matches = type == 'L' ? isReferenceSignature(field->signature)
                                         : field->signature == std::string(1, type);
        if (!matches) {
            flag(function, "field " + field->name + " has type " + field->signature);
            return nullptr;
        }
        return field;
    }

    // The object behind a handle the test passes to a helper.
    Object* held(jobject handle, const char* helper) const {
        if (handle == nullptr) misuse(helper, "null reference");
        const Ref* ref = refOf(handle);
        if (ref == nullptr) misuse(helper, "not a reference of this FakeJni");
        if (ref->state != RefState::Live) misuse(helper, "reference no longer live");
        return ref->target;
    }

    Object* heldArray(jobject handle, Shape shape, const char* helper) const {
        Object* array = held(handle, helper);
        if (array->cls->shape != shape)
            misuse(helper, array->cls->name + " is not the array asked for");
        return array;
    }

    Object* heldElement(jobject handle, jsize index, const char* helper) const {
        const Object* array = heldArray(handle, Shape::ObjectArray, helper);
        if (index < 0 || index >= lengthOf(array)) misuse(helper, "index out of range");
        return array->elements[index];
    }

    const FieldInfo* fieldNamed(const Object* object, const std::string& name,
                                const char* helper) const {
        for (const auto& field : object->cls->fields) {
            if (field->name == name) return field.get();
        }
        misuse(helper, "no field " + name);
    }

    // ---- Calls, rule breaks, exceptions ----

    void enter(const std::string& call, bool allowedWithException = false) {
        calls_.push_back(call);
        if (pending_ != nullptr && !allowedWithException) {
            flag(call.substr(0, call.find(' ')), "called with " + pending_->cls->name + " pending");
        }
    }

    void flag(const std::string& function, const std::string& what) {
        violations_.push_back(function + ": " + what);
    }

    void raise(const std::string& className) {
        ClassInfo* cls = lookupClass(className);
        if (cls == nullptr) cls = newClass(className, Shape::Instance, true);
        pending_ = newObject(cls);
    }

    // Counts an allocation and says whether it is to fail (with OutOfMemoryError pending).
    bool allocationFails(const char* function) {
        ++allocations_;
        const bool fail = allocations_ == failAt_ || failing_.count(function) != 0;
        if (fail) raise(OUT_OF_MEMORY);
        return fail;
    }

    void unsupported(std::size_t slot) {
        calls_.push_back("unexpected " + std::to_string(slot));
        flag(slotName(slot),
             "not provided by this environment (slot " + std::to_string(slot) + ")");
    }

    // ---- The JNI functions ----

    jclass findClass(const char* name) {
        enter("FindClass " + text(name));
        if (name == nullptr) {
            flag("FindClass", "null name");
            return nullptr;
        }
        if (allocationFails("FindClass")) return nullptr;
        ClassInfo* cls = lookupClass(name);
        if (cls == nullptr) {
            raise(NO_CLASS_DEF);
            return nullptr;
        }
        return static_cast<jclass>(newLocal(cls->mirror, "FindClass"));
    }

    jclass getObjectClass(jobject object) {
        enter("GetObjectClass");
        Object* target = use("GetObjectClass", object, "object", false);
        if (target == nullptr) return nullptr;
        return static_cast<jclass>(newLocal(target->cls->mirror, "GetObjectClass"));
    }

    jfieldID getFieldID(jclass clazz, const char* name, const char* signature) {
        enter("GetFieldID " + text(name) + " " + text(signature));
        ClassInfo* cls = useClass("GetFieldID", clazz, "class");
        if (name == nullptr || signature == nullptr) {
            flag("GetFieldID", "null name or signature");
            return nullptr;
        }
        if (cls == nullptr) return nullptr;
        for (const auto& field : cls->fields) {
            if (field->name == name && field->signature == signature) {
                fields_.insert(field.get());
                return reinterpret_cast<jfieldID>(field.get());
            }
        }
        raise(NO_SUCH_FIELD);
        return nullptr;
    }

    jlong getLongField(jobject object, jfieldID id) {
        enter("GetLongField " + fieldText(id));
        Object* target = use("GetLongField", object, "object", false);
        const FieldInfo* field = useField("GetLongField", target, id, 'J');
        return field != nullptr ? target->primitives[field] : 0;
    }

    void setLongField(jobject object, jfieldID id, jlong value) {
        enter("SetLongField " + fieldText(id));
        Object* target = use("SetLongField", object, "object", false);
        const FieldInfo* field = useField("SetLongField", target, id, 'J');
        if (field != nullptr) target->primitives[field] = value;
    }

    jobject getObjectField(jobject object, jfieldID id) {
        enter("GetObjectField " + fieldText(id));
        Object* target = use("GetObjectField", object, "object", false);
        const FieldInfo* field = useField("GetObjectField", target, id, 'L');
        if (field == nullptr) return nullptr;
        return newLocal(target->references[field], "GetObjectField");
    }

    jsize getArrayLength(jarray array) {
        enter("GetArrayLength");
        const Object* target = use("GetArrayLength", array, "array", false);
        if (target == nullptr) return 0;
        if (!isArray(target)) {
            flag("GetArrayLength", target->cls->name + " is not an array");
            return 0;
        }
        return lengthOf(target);
    }

    jobject newPrimitiveArray(const char* function, const char* className, jsize length) {
        enter(std::string(function) + " " + std::to_string(length));
        if (allocationFails(function)) return nullptr;
        if (length < 0) {
            raise(NEGATIVE_SIZE);
            return nullptr;
        }
        return newLocal(newArray(className, length), function);
    }

    jobjectArray newObjectArray(jsize length, jclass elementClass, jobject initial) {
        ClassInfo* element = nullptr;
        if (const Ref* ref = refOf(elementClass)) element = ref->target->mirrorOf;
        enter("NewObjectArray " + std::to_string(length) + " " +
              (element != nullptr ? element->name : text(nullptr)));
        element = useClass("NewObjectArray", elementClass, "element class");
        Object* initialValue = use("NewObjectArray", initial, "initial element", true);
        if (allocationFails("NewObjectArray")) return nullptr;
        if (element == nullptr) return nullptr;
        if (length < 0) {
            raise(NEGATIVE_SIZE);
            return nullptr;
        }
        if (initialValue != nullptr && !assignable(initialValue->cls, element)) {
            flag("NewObjectArray",
                 "initial element " + initialValue->cls->name + " in an array of " + element->name);
            raise(ARRAY_STORE);
            return nullptr;
        }
        Object* array = newObject(arrayOf(element));
        array->elements.assign(length, initialValue);
        return static_cast<jobjectArray>(newLocal(array, "NewObjectArray"));
    }

    void setObjectArrayElement(jobjectArray array, jsize index, jobject value) {
        enter("SetObjectArrayElement " + std::to_string(index));
        Object* target = use("SetObjectArrayElement", array, "array", false);
        Object* element = use("SetObjectArrayElement", value, "value", true);
        if (target == nullptr) return;
        if (target->cls->shape != Shape::ObjectArray) {
            flag("SetObjectArrayElement", target->cls->name + " is not an object array");
            return;
        }
        if (outOfBounds(index, 1, lengthOf(target))) {
            flag("SetObjectArrayElement", "index " + std::to_string(index) +
                                              " out of bounds of length " +
                                              std::to_string(lengthOf(target)));
            raise(INDEX_OUT_OF_BOUNDS);
            return;
        }
        if (element != nullptr && !assignable(element->cls, target->cls->element)) {
            flag("SetObjectArrayElement",
                 "storing a " + element->cls->name + " into a " + target->cls->name);
            raise(ARRAY_STORE);
            return;
        }
        target->elements[index] = element;
    }

    template <typename T>
    void setRegion(const char* function, jarray array, Shape shape, jsize start, jsize length,
                   const T* values, std::vector<T> Object::*storage) {
        enter(std::string(function) + " " + std::to_string(start) + " " + std::to_string(length));
        Object* target = use(function, array, "array", false);
        if (target == nullptr) return;
        if (target->cls->shape != shape) {
            flag(function, "array is a " + target->cls->name);
            return;
        }
        if (outOfBounds(start, length, lengthOf(target))) {
            flag(function, "region " + std::to_string(start) + "+" + std::to_string(length) +
                               " out of bounds of length " + std::to_string(lengthOf(target)));
            raise(INDEX_OUT_OF_BOUNDS);
            return;
        }
        if (length > 0 && values == nullptr) {
            flag(function, "null buffer");
            return;
        }
        std::copy(values, values + length, (target->*storage).begin() + start);
    }

    void deleteLocalRef(jobject handle) {
        enter("DeleteLocalRef", true);
        if (handle == nullptr) return;
        Ref* ref = refOf(handle);
        if (ref == nullptr) {
            flag("DeleteLocalRef", "reference never issued");
        } else if (ref->kind != RefKind::Local) {
            flag("DeleteLocalRef", "not a local reference");
        } else if (ref->state == RefState::Deleted) {
            flag("DeleteLocalRef", "reference deleted twice");
        } else if (ref->state == RefState::Freed) {
            flag("DeleteLocalRef", "local reference of a native call that returned");
        } else {
            ref->state = RefState::Deleted;
            --liveLocals_;
            if (liveLocals_ <= LOCAL_CAPACITY) overCapacity_ = false;
        }
    }

    jboolean exceptionCheck() {
        enter("ExceptionCheck", true);
        return pending_ != nullptr ? JNI_TRUE : JNI_FALSE;
    }

    jthrowable exceptionOccurred() {
        enter("ExceptionOccurred", true);
        return static_cast<jthrowable>(newLocal(pending_, "ExceptionOccurred"));
    }

    void exceptionClear() {
        enter("ExceptionClear", true);
        pending_ = nullptr;
    }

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

namespace {

using State = FakeJni::State;

// A slot this environment does not provide: the call is recorded and answered with zero.
template <std::size_t Slot, typename R, typename... A>
struct Unsupported {
    static R JNICALL call(JNIEnv* env, A...) {
        State::of(env).unsupported(Slot);
        return R();
    }
    static R JNICALL callVarargs(JNIEnv* env, A..., ...) {
        State::of(env).unsupported(Slot);
        return R();
    }
};

template <std::size_t Slot, typename R, typename... A>
constexpr auto unsupportedFor(R(JNICALL*)(JNIEnv*, A...)) {
    return &Unsupported<Slot, R, A...>::call;
}

template <std::size_t Slot, typename R, typename... A>
constexpr auto unsupportedFor(R(JNICALL*)(JNIEnv*, A..., ...)) {
    return &Unsupported<Slot, R, A...>::callVarargs;
}

jclass JNICALL jniFindClass(JNIEnv* env, const char* name) {
    return State::of(env).findClass(name);
}
jclass JNICALL jniGetObjectClass(JNIEnv* env, jobject object) {
    return State::of(env).getObjectClass(object);
}
jfieldID JNICALL jniGetFieldID(JNIEnv* env, jclass clazz, const char* name, const char* sig) {
    return State::of(env).getFieldID(clazz, name, sig);
}
jlong JNICALL jniGetLongField(JNIEnv* env, jobject object, jfieldID id) {
    return State::of(env).getLongField(object, id);
}
void JNICALL jniSetLongField(JNIEnv* env, jobject object, jfieldID id, jlong value) {
    State::of(env).setLongField(object, id, value);
}
jobject JNICALL jniGetObjectField(JNIEnv* env, jobject object, jfieldID id) {
    return State::of(env).getObjectField(object, id);
}
jsize JNICALL jniGetArrayLength(JNIEnv* env, jarray array) {
    return State::of(env).getArrayLength(array);
}
jintArray JNICALL jniNewIntArray(JNIEnv* env, jsize length) {
    return static_cast<jintArray>(State::of(env).newPrimitiveArray("NewIntArray", "[I", length));
}
jfloatArray JNICALL jniNewFloatArray(JNIEnv* env, jsize length) {
    return static_cast<jfloatArray>(
        State::of(env).newPrimitiveArray("NewFloatArray", "[F", length));
}
void JNICALL jniSetIntArrayRegion(JNIEnv* env, jintArray array, jsize start, jsize length,
                                  const jint* values) {
    State::of(env).setRegion("SetIntArrayRegion", array, Shape::IntArray, start, length, values,
                             &Object::ints);
}
void JNICALL jniSetFloatArrayRegion(JNIEnv* env, jfloatArray array, jsize start, jsize length,
                                    const jfloat* values) {
    State::of(env).setRegion("SetFloatArrayRegion", array, Shape::FloatArray, start, length, values,
                             &Object::floats);
}
jobjectArray JNICALL jniNewObjectArray(JNIEnv* env, jsize length, jclass element, jobject initial) {
    return State::of(env).newObjectArray(length, element, initial);
}
void JNICALL jniSetObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index, jobject value) {
    State::of(env).setObjectArrayElement(array, index, value);
}
void JNICALL jniDeleteLocalRef(JNIEnv* env, jobject ref) { State::of(env).deleteLocalRef(ref); }
jboolean JNICALL jniExceptionCheck(JNIEnv* env) { return State::of(env).exceptionCheck(); }
jthrowable JNICALL jniExceptionOccurred(JNIEnv* env) { return State::of(env).exceptionOccurred(); }
void JNICALL jniExceptionClear(JNIEnv* env) { State::of(env).exceptionClear(); }

}  // namespace

FakeJni::State::State() : block_{}, table_{} {
#define FAKE_JNI_UNSUPPORTED(name) \
    table_.name = unsupportedFor<FAKE_JNI_SLOT_OF(name)>(table_.name);
    FAKE_JNI_SLOTS(FAKE_JNI_UNSUPPORTED)
#undef FAKE_JNI_UNSUPPORTED
    table_.FindClass = &jniFindClass;
    table_.GetObjectClass = &jniGetObjectClass;
    table_.GetFieldID = &jniGetFieldID;
    table_.GetLongField = &jniGetLongField;
    table_.SetLongField = &jniSetLongField;
    table_.GetObjectField = &jniGetObjectField;
    table_.GetArrayLength = &jniGetArrayLength;
    table_.NewIntArray = &jniNewIntArray;
    table_.SetIntArrayRegion = &jniSetIntArrayRegion;
    table_.NewFloatArray = &jniNewFloatArray;
    table_.SetFloatArrayRegion = &jniSetFloatArrayRegion;
    table_.NewObjectArray = &jniNewObjectArray;
    table_.SetObjectArrayElement = &jniSetObjectArrayElement;
    table_.DeleteLocalRef = &jniDeleteLocalRef;
    table_.ExceptionCheck = &jniExceptionCheck;
    table_.ExceptionOccurred = &jniExceptionOccurred;
    table_.ExceptionClear = &jniExceptionClear;
    block_.env.functions = &table_;
    block_.state = this;

    ClassInfo* classClass = newClass("java/lang/Class", Shape::Class, true);
    classClass_ = classClass;
    classClass->mirror = newObject(classClass);
    classClass->mirror->mirrorOf = classClass;
    newClass("java/lang/Object", Shape::Instance, true);
    torvexaClass(torvexaFields());
    for (const char* name : {NO_SUCH_FIELD, NO_CLASS_DEF, OUT_OF_MEMORY, INDEX_OUT_OF_BOUNDS,
                             ARRAY_STORE, NEGATIVE_SIZE}) {
        newClass(name, Shape::Instance, true);
    }
}

// ---- FakeJni ----

std::vector<FakeJni::Field> FakeJni::torvexaFields() { return {{"ptr", "J"}, {"joints", "[[[F"}}; }

FakeJni::FakeJni() : state_(std::make_unique<State>()) {}
FakeJni::~FakeJni() = default;

JNIEnv* FakeJni::env() { return state_->env(); }

jobject FakeJni::newTorvexa(const std::vector<Field>& fields) {
    return state_->newTestRef(state_->newObject(state_->torvexaClass(fields)));
}

jobjectArray FakeJni::newJoints(jsize length, std::optional<float> fill) {
    Object* joints = state_->newArray("[[[F", length);
    if (fill) {
        for (Object*& skeleton : joints->elements) {
            skeleton = state_->newArray("[[F", JOINT_ROWS);
            for (Object*& row : skeleton->elements) {
                row = state_->newArray("[F", JOINT_COLUMNS);
                row->floats.assign(JOINT_COLUMNS, *fill);
            }
        }
    }
    return static_cast<jobjectArray>(state_->newTestRef(joints));
}

jintArray FakeJni::newIntArray(jsize length) {
    return static_cast<jintArray>(state_->newTestRef(state_->newArray("[I", length)));
}

jfloatArray FakeJni::newFloatArray(const std::vector<float>& values) {
    Object* array = state_->newArray("[F", static_cast<jsize>(values.size()));
    array->floats = values;
    return static_cast<jfloatArray>(state_->newTestRef(array));
}

jobjectArray FakeJni::newObjectArray(const std::string& elementClass, jsize length) {
    if (length < 0) misuse("newObjectArray", "negative length");
    ClassInfo* element = state_->classForTest(elementClass);
    Object* array = state_->newObject(state_->arrayOf(element));
    array->elements.assign(length, nullptr);
    return static_cast<jobjectArray>(state_->newTestRef(array));
}

void FakeJni::setElement(jobject array, jsize index, jobject value) {
    Object* target = state_->heldArray(array, Shape::ObjectArray, "setElement");
    Object* element = value != nullptr ? state_->held(value, "setElement") : nullptr;
    if (index < 0 || index >= lengthOf(target)) misuse("setElement", "index out of range");
    if (element != nullptr && !assignable(element->cls, target->cls->element)) {
        misuse("setElement", "a " + element->cls->name + " cannot go into a " + target->cls->name);
    }
    target->elements[index] = element;
}

void FakeJni::setLong(jobject object, const std::string& field, jlong value) {
    Object* target = state_->held(object, "setLong");
    const FieldInfo* info = state_->fieldNamed(target, field, "setLong");
    if (info->signature == "I") {
        value = static_cast<jint>(static_cast<std::uint32_t>(value));
    } else if (info->signature != "J") {
        misuse("setLong", field + " is neither long nor int");
    }
    target->primitives[info] = value;
}

jlong FakeJni::getLong(jobject object, const std::string& field) const {
    Object* target = state_->held(object, "getLong");
    const FieldInfo* info = state_->fieldNamed(target, field, "getLong");
    if (info->signature != "I" && info->signature != "J") {
        misuse("getLong", field + " is neither long nor int");
    }
    const auto value = target->primitives.find(info);
    return value != target->primitives.end() ? value->second : 0;
}

void FakeJni::setObject(jobject object, const std::string& field, jobject value) {
    Object* target = state_->held(object, "setObject");
    const FieldInfo* info = state_->fieldNamed(target, field, "setObject");
    if (!isReferenceSignature(info->signature)) misuse("setObject", field + " is primitive");
    Object* stored = value != nullptr ? state_->held(value, "setObject") : nullptr;
    if (stored != nullptr && descriptorOf(stored->cls) != info->signature &&
        info->signature != "Ljava/lang/Object;") {
        misuse("setObject", "a " + stored->cls->name + " cannot go into " + field);
    }
    target->references[info] = stored;
}

jobject FakeJni::getObject(jobject object, const std::string& field) {
    Object* target = state_->held(object, "getObject");
    const FieldInfo* info = state_->fieldNamed(target, field, "getObject");
    if (!isReferenceSignature(info->signature)) misuse("getObject", field + " is primitive");
    return state_->newTestRef(target->references[info]);
}

FakeJni::ObjectId FakeJni::identity(jobject ref) const {
    return ref != nullptr ? state_->held(ref, "identity")->id : 0;
}

std::string FakeJni::className(jobject ref) const {
    return state_->held(ref, "className")->cls->name;
}

jsize FakeJni::arrayLength(jobject array) const {
    const Object* target = state_->held(array, "arrayLength");
    if (!isArray(target)) misuse("arrayLength", target->cls->name + " is not an array");
    return lengthOf(target);
}

std::vector<jint> FakeJni::ints(jobject array) const {
    return state_->heldArray(array, Shape::IntArray, "ints")->ints;
}

std::vector<float> FakeJni::floats(jobject array) const {
    return state_->heldArray(array, Shape::FloatArray, "floats")->floats;
}

FakeJni::ObjectId FakeJni::elementId(jobject array, jsize index) const {
    const Object* element = state_->heldElement(array, index, "elementId");
    return element != nullptr ? element->id : 0;
}

jobject FakeJni::element(jobject array, jsize index) {
    return state_->newTestRef(state_->heldElement(array, index, "element"));
}

float FakeJni::joint(jobject joints, jsize i, jsize j, jsize k) const {
    const Object* skeleton = state_->heldElement(joints, i, "joint");
    if (skeleton == nullptr || skeleton->cls->shape != Shape::ObjectArray || j < 0 ||
        j >= lengthOf(skeleton)) {
        misuse("joint", "joints[i] has no row j");
    }
    const Object* row = skeleton->elements[j];
    if (row == nullptr || row->cls->shape != Shape::FloatArray || k < 0 || k >= lengthOf(row)) {
        misuse("joint", "joints[i][j] has no value k");
    }
    return row->floats[k];
}

const std::vector<std::string>& FakeJni::calls() const { return state_->calls_; }
void FakeJni::clearCalls() { state_->calls_.clear(); }

const std::vector<std::string>& FakeJni::violations() const { return state_->violations_; }
void FakeJni::clearViolations() { state_->violations_.clear(); }

std::string FakeJni::pendingException() const {
    return state_->pending_ != nullptr ? state_->pending_->cls->name : std::string();
}
void FakeJni::throwException(const std::string& className) { state_->raise(className); }
void FakeJni::clearException() { state_->pending_ = nullptr; }

void FakeJni::failNthAllocation(int n) {
    if (n < 1) misuse("failNthAllocation", "n counts from 1");
    state_->failAt_ = state_->allocations_ + n;
}
void FakeJni::failEveryCallOf(const std::string& function) { state_->failing_.insert(function); }
int FakeJni::allocationCount() const { return state_->allocations_; }

int FakeJni::liveLocalCount() const { return state_->liveLocals_; }

std::vector<jobject> FakeJni::liveLocals() const {
    std::vector<jobject> live;
    for (Ref* ref : state_->locals_) {
        if (ref->state == RefState::Live) live.push_back(reinterpret_cast<jobject>(ref));
    }
    return live;
}

std::map<std::string, int> FakeJni::liveLocalsByKind() const {
    std::map<std::string, int> kinds;
    for (const Ref* ref : state_->locals_) {
        if (ref->state != RefState::Live) continue;
        const Object* target = ref->target;
        ++kinds[target->mirrorOf != nullptr ? "class " + target->mirrorOf->name
                                            : target->cls->name];
    }
    return kinds;
}

int FakeJni::localPeak() const { return state_->peak_; }

void FakeJni::returnFromNative() {
    for (Ref* ref : state_->locals_) {
        if (ref->state == RefState::Live) ref->state = RefState::Freed;
    }
    state_->liveLocals_ = 0;
    state_->overCapacity_ = false;
}

}  // namespace torvexa::test

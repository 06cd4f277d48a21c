// FakeJni's object model: the classes the environment knows from the start, objects and
// arrays, references and the checks on what a JNI function or a test helper is handed.
#include "FakeJniObjects.h"

#include <stdexcept>

#include "FakeJniTable.h"

namespace torvexa::test {

namespace fakejni {

// An array class's name is already its descriptor, so "[F" comes back unchanged, while
// "torvexa/Torvexa" becomes "Ltorvexa/Torvexa;". arrayOf relies on this to build an array name by
// putting "[" in front.
std::string descriptorOf(const ClassInfo* cls) {
    return cls->name[0] == '[' ? cls->name : "L" + cls->name + ";";
}

bool isReferenceSignature(const std::string& signature) {
    return !signature.empty() && (signature[0] == 'L' || signature[0] == '[');
}

// Compares names, not pointers, so instances of torvexa/Torvexa classes with different field lists
// are assignable to each other. Apart from an equal name, only java/lang/Object accepts a value;
// no other supertype is modelled.
bool assignable(const ClassInfo* from, const ClassInfo* to) {
    return from->name == to->name || to->name == "java/lang/Object";
}

bool isArray(const Object* object) {
    return isPrimitiveArray(object) || object->cls->shape == Shape::ObjectArray;
}

bool isPrimitiveArray(const Object* object) {
    switch (object->cls->shape) {
        case Shape::IntArray:
        case Shape::FloatArray:
        case Shape::ShortArray:
        case Shape::ByteArray:
        case Shape::LongArray:
            return true;
        default:
            return false;
    }
}

// Anything that is not an array reports length 0, the same as an empty array, so a caller that
// must tell them apart has to check isArray first.
jsize lengthOf(const Object* object) {
    switch (object->cls->shape) {
        case Shape::IntArray:
            return static_cast<jsize>(object->ints.size());
        case Shape::FloatArray:
            return static_cast<jsize>(object->floats.size());
        case Shape::ShortArray:
            return static_cast<jsize>(object->shorts.size());
        case Shape::ByteArray:
            return static_cast<jsize>(object->bytes.size());
        case Shape::LongArray:
            return static_cast<jsize>(object->longs.size());
        case Shape::ObjectArray:
            return static_cast<jsize>(object->elements.size());
        default:
            return 0;
    }
}

void* elementBytes(Object* object) {
    switch (object->cls->shape) {
        case Shape::IntArray:
            return object->ints.data();
        case Shape::FloatArray:
            return object->floats.data();
        case Shape::ShortArray:
            return object->shorts.data();
        case Shape::ByteArray:
            return object->bytes.data();
        case Shape::LongArray:
            return object->longs.data();
        default:
            return nullptr;
    }
}

// The size matching elementBytes: an int array of 5 elements gives 5 * 4 = 20 bytes. Object arrays
// and non-arrays give 0, as elementBytes gives null for them.
size_t elementByteCount(const Object* object) {
    switch (object->cls->shape) {
        case Shape::IntArray:
            return object->ints.size() * sizeof(jint);
        case Shape::FloatArray:
            return object->floats.size() * sizeof(jfloat);
        case Shape::ShortArray:
            return object->shorts.size() * sizeof(jshort);
        case Shape::ByteArray:
            return object->bytes.size() * sizeof(jbyte);
        case Shape::LongArray:
            return object->longs.size() * sizeof(jlong);
        default:
            return 0;
    }
}

[[noreturn]] void misuse(const std::string& helper, const std::string& what) {
    throw std::logic_error("FakeJni::" + helper + ": " + what);
}

}  // namespace fakejni

using namespace fakejni;

FakeJni::State::State() : block_{}, table_{} {
    fillFunctionTable(table_);
    // State::of casts the JNIEnv pointer back to its EnvBlock, which works because env is the
    // block's first member. Both pointers must be set before the environment is handed out.
    block_.env.functions = &table_;
    block_.state = this;

    // java/lang/Class has to come first. Its own mirror needs a class to be an instance of, so
    // newClass skips the mirror while classClass_ is null and the next lines tie the knot by hand.
    // Classes made after that get their mirror from newClass.
    ClassInfo* classClass = newClass("java/lang/Class", Shape::Class, true);
    classClass_ = classClass;
    classClass->mirror = newObject(classClass);
    classClass->mirror->mirrorOf = classClass;
    newClass("java/lang/Object", Shape::Instance, true);
    newClass("java/lang/String", Shape::String, true);
    // Must be the first torvexaClass call: only the first class made there is canonical, and
    // FindClass has to find the one with the default fields.
    torvexaClass(torvexaFields());
    for (const char* name : {NO_SUCH_FIELD, NO_CLASS_DEF, OUT_OF_MEMORY, INDEX_OUT_OF_BOUNDS,
                             ARRAY_STORE, NEGATIVE_SIZE}) {
        newClass(name, Shape::Instance, true);
    }
}

// ---- The object model ----

Object* FakeJni::State::newObject(ClassInfo* cls) {
    objects_.push_back(std::make_unique<Object>());
    Object* object = objects_.back().get();
    // The ID is the count after the push, so the first object gets 1 and 0 stays free to mean
    // null. Objects are only ever added, which keeps IDs unique, and each is allocated separately,
    // so raw Object pointers stay valid as the deque grows.
    object->id = objects_.size();
    object->cls = cls;
    return object;
}

ClassInfo* FakeJni::State::newClass(const std::string& name, Shape shape, bool canonical) {
    classes_.push_back(std::make_unique<ClassInfo>());
    ClassInfo* cls = classes_.back().get();
    cls->name = name;
    cls->shape = shape;
    cls->canonical = canonical;
    // Only canonical classes can be found by name. A second canonical class of the same name would
    // take over the entry, so callers look the name up first or pass false.
    if (canonical) named_[name] = cls;
    // java/lang/Class itself is made before there is a class for its mirror.
    if (classClass_ != nullptr) {
        cls->mirror = newObject(classClass_);
        cls->mirror->mirrorOf = cls;
    }
    return cls;
}

// The array class is made once and cached on its element class, so repeated requests give the same
// class. It inherits canonical: an array of a non-canonical torvexa/Torvexa class must not take
// the name that belongs to the default one.
ClassInfo* FakeJni::State::arrayOf(ClassInfo* element) {
    if (element->arrayClass == nullptr) {
        element->arrayClass =
            newClass("[" + descriptorOf(element), Shape::ObjectArray, element->canonical);
        element->arrayClass->element = element;
    }
    return element->arrayClass;
}

// Only array classes are made on demand; an unknown plain name gives null. Nested arrays resolve
// from the inside out: "[[F" recurses to "[F", which is made as a primitive array class, and
// arrayOf then wraps it. An array of an unknown class is null too.
ClassInfo* FakeJni::State::lookupClass(const std::string& name) {
    const auto found = named_.find(name);
    if (found != named_.end()) return found->second;
    if (name == "[I") return newClass(name, Shape::IntArray, true);
    if (name == "[F") return newClass(name, Shape::FloatArray, true);
    if (name == "[S") return newClass(name, Shape::ShortArray, true);
    if (name == "[B") return newClass(name, Shape::ByteArray, true);
    if (name == "[J") return newClass(name, Shape::LongArray, true);
    if (name.size() < 2 || name[0] != '[') return nullptr;
    const std::string inner = name.substr(1);
    ClassInfo* element = nullptr;
    if (inner[0] == '[') {
        element = lookupClass(inner);
    } else if (inner[0] == 'L' && inner.back() == ';') {
        // Strips the "L" and ";" around the name: "Ljava/lang/String;" has 18 characters, so the
        // 16 from index 1 are looked up as "java/lang/String".
        element = lookupClass(inner.substr(1, inner.size() - 2));
    }
    return element != nullptr ? arrayOf(element) : nullptr;
}

ClassInfo* FakeJni::State::classForTest(const std::string& name) {
    ClassInfo* cls = lookupClass(name);
    if (cls == nullptr) misuse("class", "no class " + name);
    return cls;
}

// Reuses a class only when names and signatures match in the same order; the same fields in
// another order make a new class. Objects sharing a class also share its FieldInfo entries, and
// therefore its field IDs.
ClassInfo* FakeJni::State::torvexaClass(const std::vector<Field>& fields) {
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
        // The length check comes first because find would also accept a run of letters such as
        // "IJ".
        const bool primitive =
            signature.size() == 1 && std::string("ZBCSIJFD").find(signature) != std::string::npos;
        if (!primitive && !isReferenceSignature(signature)) {
            misuse("newTorvexa", "bad signature " + signature + " for " + field.name);
        }
        cls->fields.push_back(std::make_unique<FieldInfo>(FieldInfo{cls, field.name, signature}));
    }
    // Recorded only once every signature has passed, so a rejected field list is never matched by
    // a later call.
    torvexaClasses_.push_back(cls);
    return cls;
}

Object* FakeJni::State::newArray(const std::string& className, jsize length) {
    // Checked before the assign calls below, where a negative length would convert to a huge
    // unsigned size.
    if (length < 0) misuse("newArray", "negative length");
    Object* array = newObject(classForTest(className));
    switch (array->cls->shape) {
        case Shape::IntArray:
            array->ints.assign(length, 0);
            break;
        case Shape::FloatArray:
            array->floats.assign(length, 0.0f);
            break;
        case Shape::ShortArray:
            array->shorts.assign(length, 0);
            break;
        case Shape::ByteArray:
            array->bytes.assign(length, 0);
            break;
        case Shape::LongArray:
            array->longs.assign(length, 0);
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

jobject FakeJni::State::newRef(Object* target, RefKind kind, const char* function) {
    // A null object gives a null handle, which is neither recorded nor counted as a local
    // reference.
    if (target == nullptr) return nullptr;
    refs_.push_back(std::make_unique<Ref>(Ref{target, kind}));
    Ref* ref = refs_.back().get();
    // Entries stay in issued_ after a reference dies, and its Ref stays allocated. A stale handle
    // is therefore recognised and reported as deleted or freed, and its address cannot come back
    // as a new reference.
    issued_.insert(ref);
    if (kind == RefKind::Local) {
        locals_.push_back(ref);
        ++liveLocals_;
        if (liveLocals_ > peak_) peak_ = liveLocals_;
        // With a capacity of 16, the 17th live local is flagged and the 18th is not, because
        // overCapacity_ is already set. One overrun gives one violation instead of one for each
        // further reference.
        if (liveLocals_ > LOCAL_CAPACITY && !overCapacity_) {
            overCapacity_ = true;
            flag(function, std::to_string(liveLocals_) + " local references live, more than " +
                               std::to_string(LOCAL_CAPACITY));
        }
    }
    return reinterpret_cast<jobject>(ref);
}

// The handle is only compared as an address until it is found in issued_, so a stray pointer is
// never dereferenced.
Ref* FakeJni::State::refOf(jobject handle) const {
    Ref* ref = reinterpret_cast<Ref*>(handle);
    return issued_.count(ref) != 0 ? ref : nullptr;
}

// Returns null only for a null or never issued handle. With nullable set, null passes without a
// violation, but the caller still gets null back and must handle it.
Object* FakeJni::State::use(const char* function, jobject handle, const char* what, bool nullable) {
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
        flag(function, std::string(what) + " is a local reference of a native call that returned");
    }
    return ref->target;
}

ClassInfo* FakeJni::State::useClass(const char* function, jclass handle, const char* what) {
    Object* object = use(function, handle, what, false);
    if (object == nullptr) return nullptr;
    // A reference to an ordinary object is flagged and gives null, since its mirrorOf is null. A
    // null or unknown handle has already been flagged by use.
    if (object->mirrorOf == nullptr) {
        flag(function, std::string(what) + " is a " + object->cls->name + ", not a class");
    }
    return object->mirrorOf;
}

// The ID is the FieldInfo's address, so asking again for the same field gives the same ID.
jfieldID FakeJni::State::issueFieldId(FieldInfo* field) {
    fields_.insert(field);
    return reinterpret_cast<jfieldID>(field);
}

const FieldInfo* FakeJni::State::fieldOf(jfieldID id) const {
    const FieldInfo* field = reinterpret_cast<const FieldInfo*>(id);
    return fields_.count(field) != 0 ? field : nullptr;
}

// Text for the call log only: an unknown ID shows as "?" and nothing is flagged here.
std::string FakeJni::State::fieldText(jfieldID id) const {
    if (id == nullptr) return "null";
    const FieldInfo* field = fieldOf(id);
    return field != nullptr ? field->name : "?";
}

const FieldInfo* FakeJni::State::useField(const char* function, Object* object, jfieldID id,
                                          char type) {
    // The ID is checked before the object, so a bad ID is reported even when the object is null. A
    // null object then returns null without adding a violation.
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
    // Compares class pointers, not names: an ID taken from one torvexa/Torvexa class is refused on
    // an object of another with a different field list.
    if (object->cls != field->owner) {
        flag(function, "field " + field->name + " is not a field of the object's class");
        return nullptr;
    }
    // Type 'L' accepts any object or array signature, such as "[[[F"; any other type needs an
    // exact match, so 'J' on an "I" field is flagged.
    const bool matches = type == 'L' ? isReferenceSignature(field->signature)
                                     : field->signature == std::string(1, type);
    if (!matches) {
        flag(function, "field " + field->name + " has type " + field->signature);
        return nullptr;
    }
    return field;
}

// Stricter than use: a deleted or freed reference throws here instead of yielding its object,
// because a helper call comes from the test and not from the native code under test.
Object* FakeJni::State::held(jobject handle, const char* helper) const {
    if (handle == nullptr) misuse(helper, "null reference");
    const Ref* ref = refOf(handle);
    if (ref == nullptr) misuse(helper, "not a reference of this FakeJni");
    if (ref->state != RefState::Live) misuse(helper, "reference no longer live");
    return ref->target;
}

Object* FakeJni::State::heldArray(jobject handle, Shape shape, const char* helper) const {
    Object* array = held(handle, helper);
    // Only the shape is compared, so Shape::ObjectArray accepts an object array of any element
    // class.
    if (array->cls->shape != shape)
        misuse(helper, array->cls->name + " is not the array asked for");
    return array;
}

Object* FakeJni::State::heldElement(jobject handle, jsize index, const char* helper) const {
    const Object* array = heldArray(handle, Shape::ObjectArray, helper);
    if (index < 0 || index >= lengthOf(array)) misuse(helper, "index out of range");
    return array->elements[index];
}

const FieldInfo* FakeJni::State::fieldNamed(const Object* object, const std::string& name,
                                            const char* helper) const {
    for (const auto& field : object->cls->fields) {
        if (field->name == name) return field.get();
    }
    misuse(helper, "no field " + name);
}

// ---- Calls, rule breaks, exceptions ----

void FakeJni::State::enter(const std::string& call, bool allowedWithException,
                           bool allowedInCritical) {
    // Logged before the checks, so a call that breaks a rule still appears in calls(). The checks
    // only record violations and do not stop the call; one made with an exception pending inside a
    // critical region can be flagged twice.
    calls_.push_back(call);
    // The function name is the text up to the first space: "GetFieldID ptr J" gives "GetFieldID".
    // Without a space, find returns npos and the whole text is kept.
    const std::string function = call.substr(0, call.find(' '));
    if (pending_ != nullptr && !allowedWithException) {
        flag(function, "called with " + pending_->cls->name + " pending");
    }
    if (!critical_.empty() && !allowedInCritical) {
        flag(function, "called inside a critical region (" + std::to_string(critical_.size()) +
                           " array held by GetPrimitiveArrayCritical)");
    }
}

void FakeJni::State::flag(const std::string& function, const std::string& what) {
    violations_.push_back(function + ": " + what);
}

// Replaces an exception that is already pending. A name that lookupClass does not know becomes a
// new class without fields.
void FakeJni::State::raise(const std::string& className) {
    ClassInfo* cls = lookupClass(className);
    if (cls == nullptr) cls = newClass(className, Shape::Instance, true);
    pending_ = newObject(cls);
}

bool FakeJni::State::allocationFails(const char* function) {
    ++allocations_;
    // failAt_ is an absolute count compared after the increment: with 4 allocations made, a value
    // of 6 fails the second one from now. The count then moves past it, so it fails once, while a
    // name in failing_ fails on each call. Since the count is at least 1 here, 0 never matches.
    const bool fail = allocations_ == failAt_ || failing_.count(function) != 0;
    if (fail) raise(OUT_OF_MEMORY);
    return fail;
}

// Leaves allocations_ alone, so these calls do not shift which allocation failAt_ picks.
bool FakeJni::State::callFails(const char* function) {
    const bool fail = failing_.count(function) != 0;
    if (fail) raise(OUT_OF_MEMORY);
    return fail;
}

}  // namespace torvexa::test

// FakeJni's test-facing side: the objects a test makes, reading them back, and the record of
// calls, rule breaks, exceptions and local references that the test checks.
#include "FakeJni.h"

#include <cstdint>

#include "FakeJniObjects.h"

namespace torvexa::test {

using namespace fakejni;

// Field lookups compare name and descriptor, so these must be the exact strings the bridge asks
// for: a long, and a float[][][].
std::vector<FakeJni::Field> FakeJni::torvexaFields() { return {{"ptr", "J"}, {"joints", "[[[F"}}; }

FakeJni::FakeJni() : state_(std::make_unique<State>()) {}
// Defined here, where State is a complete type, because unique_ptr needs that to delete it.
FakeJni::~FakeJni() = default;

JNIEnv* FakeJni::env() { return state_->env(); }

jobject FakeJni::newTorvexa(const std::vector<Field>& fields) {
    // A test reference is not a local: it outlives returnFromNative and does not add to
    // liveLocalCount, so the counts cover the native code alone.
    return state_->newTestRef(state_->newObject(state_->torvexaClass(fields)));
}

// With a fill value each slot gets its own skeleton and rows, so no two slots share an object.
// Without one no skeletons are made. The optional keeps a fill of 0 apart from no fill.
jobjectArray FakeJni::newJoints(jsize length, std::optional<float> fill) {
    Object* joints = state_->newArray("[[[F", length);
    if (fill) {
        // A reference to the pointer, so the assignment changes the array's element and not a
        // copy.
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

jshortArray FakeJni::newShortArray(jsize length) {
    return static_cast<jshortArray>(state_->newTestRef(state_->newArray("[S", length)));
}

jbyteArray FakeJni::newByteArray(jsize length) {
    return static_cast<jbyteArray>(state_->newTestRef(state_->newArray("[B", length)));
}

jlongArray FakeJni::newLongArray(jsize length) {
    return static_cast<jlongArray>(state_->newTestRef(state_->newArray("[J", length)));
}

// A class name not seen before is created on demand as a plain instance class. An unknown array
// name, or an empty one, is a mistake in the test.
jclass FakeJni::classObject(const std::string& name) {
    ClassInfo* cls = state_->lookupClass(name);
    if (cls == nullptr) {
        if (name.empty() || name[0] == '[') misuse("classObject", "no class " + name);
        cls = state_->newClass(name, Shape::Instance, true);
    }
    return static_cast<jclass>(state_->newTestRef(cls->mirror));
}

jobjectArray FakeJni::newObjectArray(const std::string& elementClass, jsize length) {
    // Checked first, because assign takes an unsigned count and a negative length would become a
    // huge one.
    if (length < 0) misuse("newObjectArray", "negative length");
    ClassInfo* element = state_->classForTest(elementClass);
    Object* array = state_->newObject(state_->arrayOf(element));
    array->elements.assign(length, nullptr);
    return static_cast<jobjectArray>(state_->newTestRef(array));
}

void FakeJni::setElement(jobject array, jsize index, jobject value) {
    Object* target = state_->heldArray(array, Shape::ObjectArray, "setElement");
    Object* element = value != nullptr ? state_->held(value, "setElement") : nullptr;
    // Code after a misuse call relies on it not returning: the write at the end of this method has
    // no bounds check of its own.
    if (index < 0 || index >= lengthOf(target)) misuse("setElement", "index out of range");
    // The same rule Java applies when storing into an array; null fits any element type.
    if (element != nullptr && !assignable(element->cls, target->cls->element)) {
        misuse("setElement", "a " + element->cls->name + " cannot go into a " + target->cls->name);
    }
    target->elements[index] = element;
}

void FakeJni::setLong(jobject object, const std::string& field, jlong value) {
    Object* target = state_->held(object, "setLong");
    const FieldInfo* info = state_->fieldNamed(target, field, "setLong");
    if (info->signature == "I") {
        // An int field keeps the low 32 bits, sign-extended: 4294967295 is stored as -1 and
        // 4294967296 as 0.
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
    // A field that was never set reads as 0, the Java default.
    return value != target->primitives.end() ? value->second : 0;
}

void FakeJni::setObject(jobject object, const std::string& field, jobject value) {
    Object* target = state_->held(object, "setObject");
    const FieldInfo* info = state_->fieldNamed(target, field, "setObject");
    if (!isReferenceSignature(info->signature)) misuse("setObject", field + " is primitive");
    Object* stored = value != nullptr ? state_->held(value, "setObject") : nullptr;
    // The descriptor must match exactly, with Object as the one wider type accepted. A subclass of
    // any other declared type is refused.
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
    // For a field never set, the lookup inserts a null entry, which is why this method, unlike
    // getLong, is not const.
    return state_->newTestRef(target->references[info]);
}

FakeJni::ObjectId FakeJni::identity(jobject ref) const {
    // Ids let a test tell whether two references name one object; a null reference gives 0.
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
    // Returns a copy, so the values stay as they were at this moment even if native code writes to
    // the array later. The other array readers do the same.
    return state_->heldArray(array, Shape::IntArray, "ints")->ints;
}

std::vector<float> FakeJni::floats(jobject array) const {
    return state_->heldArray(array, Shape::FloatArray, "floats")->floats;
}

std::vector<jshort> FakeJni::shorts(jobject array) const {
    return state_->heldArray(array, Shape::ShortArray, "shorts")->shorts;
}

std::vector<jbyte> FakeJni::bytes(jobject array) const {
    return state_->heldArray(array, Shape::ByteArray, "bytes")->bytes;
}

std::vector<jlong> FakeJni::longs(jobject array) const {
    return state_->heldArray(array, Shape::LongArray, "longs")->longs;
}

std::string FakeJni::utf8(jobject string) const {
    const Object* target = state_->held(string, "utf8");
    if (target->cls->shape != Shape::String) misuse("utf8", target->cls->name + " is no string");
    return target->utf8;
}

FakeJni::ObjectId FakeJni::elementId(jobject array, jsize index) const {
    // Yields only the id and creates no reference, unlike element. A null element gives 0.
    const Object* element = state_->heldElement(array, index, "elementId");
    return element != nullptr ? element->id : 0;
}

jobject FakeJni::element(jobject array, jsize index) {
    return state_->newTestRef(state_->heldElement(array, index, "element"));
}

float FakeJni::joint(jobject joints, jsize i, jsize j, jsize k) const {
    const Object* skeleton = state_->heldElement(joints, i, "joint");
    // The null test must come first, as the later conditions read through skeleton. A missing
    // skeleton or row is reported as misuse, so it cannot be mistaken for a joint of value 0.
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
    // An empty string means that nothing is pending.
    return state_->pending_ != nullptr ? state_->pending_->cls->name : std::string();
}
void FakeJni::throwException(const std::string& className) { state_->raise(className); }
void FakeJni::clearException() { state_->pending_ = nullptr; }

void FakeJni::failNthAllocation(int n) {
    if (n < 1) misuse("failNthAllocation", "n counts from 1");
    // Counts from now: after 10 allocations, n = 3 marks the 13th. Only one number is held, so a
    // new request replaces an earlier one.
    state_->failAt_ = state_->allocations_ + n;
}
void FakeJni::failEveryCallOf(const std::string& function) { state_->failing_.insert(function); }
int FakeJni::allocationCount() const { return state_->allocations_; }

int FakeJni::liveLocalCount() const { return state_->liveLocals_; }

std::vector<jobject> FakeJni::liveLocals() const {
    std::vector<jobject> live;
    for (Ref* ref : state_->locals_) {
        // The list also keeps references already released, hence the test of state. A handle is
        // simply the address of its Ref.
        if (ref->state == RefState::Live) live.push_back(reinterpret_cast<jobject>(ref));
    }
    return live;
}

std::map<std::string, int> FakeJni::liveLocalsByKind() const {
    std::map<std::string, int> kinds;
    for (const Ref* ref : state_->locals_) {
        if (ref->state != RefState::Live) continue;
        const Object* target = ref->target;
        // A class object is listed as "class [F" and an array of that class as "[F". References
        // are counted, not objects, so two live references to one object count twice.
        ++kinds[target->mirrorOf != nullptr ? "class " + target->mirrorOf->name
                                            : target->cls->name];
    }
    return kinds;
}

int FakeJni::localPeak() const { return state_->peak_; }

int FakeJni::openCriticalCount() const { return static_cast<int>(state_->critical_.size()); }

void FakeJni::returnFromNative() {
    // A critical region must be closed before native code returns. The break is recorded, then the
    // set is emptied so that the next return does not report it again.
    if (!state_->critical_.empty()) {
        state_->flag("return from native", std::to_string(state_->critical_.size()) +
                                               " critical region still open");
        state_->critical_.clear();
    }
    for (Ref* ref : state_->locals_) {
        // Marked and not deleted, so a handle kept too long still points to a Ref that says it was
        // freed.
        if (ref->state == RefState::Live) ref->state = RefState::Freed;
    }
    // This counter is kept beside the list, so it must be reset together with the states above.
    // The peak is left alone, and localPeak can still be read after the return.
    state_->liveLocals_ = 0;
    state_->overCapacity_ = false;
}

}  // namespace torvexa::test

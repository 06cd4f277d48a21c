// The test JNI environment itself: it models objects and records calls faithfully, flags each
// kind of rule break it is meant to catch, and fails lookups and allocations as a VM would.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FakeJni.h"

namespace torvexa::test {
namespace {

using Calls = std::vector<std::string>;
using Kinds = std::map<std::string, int>;

// Class names are compared in the slash form that pendingException() reports, so the dotted Java
// spelling would not match.
const std::string OUT_OF_MEMORY = "java/lang/OutOfMemoryError";
const std::string INDEX_OUT_OF_BOUNDS = "java/lang/ArrayIndexOutOfBoundsException";

// A well-behaved sequence of the calls the bridge makes: each is recorded in order, acts on the
// objects the test set up, and breaks no rule.
TEST(FakeJni, RecordsCallsInOrderAndActsOnTheObjects) {
    // The exact lists and counts below hold because only calls made through env are recorded. The
    // objects built through fake itself add neither a call nor a live local reference.
    FakeJni fake;
    JNIEnv* env = fake.env();
    jobject self = fake.newTorvexa();
    // The value needs more than 32 bits, so a pointer field cut down to an int anywhere on the way
    // would fail the comparison below.
    fake.setLong(self, "ptr", 0x123456789aLL);
    jobjectArray joints = fake.newJoints(2, 9.0f);
    fake.setObject(self, "joints", joints);
    // The identity is taken before the bridge-like calls replace this element, as there is nothing
    // left to compare with afterwards.
    const FakeJni::ObjectId oldSkeleton = fake.elementId(joints, 1);

    jclass selfClass = env->GetObjectClass(self);
    jfieldID ptr = env->GetFieldID(selfClass, "ptr", "J");
    EXPECT_EQ(env->GetLongField(self, ptr), 0x123456789aLL);
    env->SetLongField(self, ptr, -5);
    jfieldID jointsField = env->GetFieldID(selfClass, "joints", "[[[F");
    auto seen = static_cast<jobjectArray>(env->GetObjectField(self, jointsField));
    EXPECT_NE(seen, joints);  // a new reference to the same array
    EXPECT_EQ(fake.identity(seen), fake.identity(joints));
    EXPECT_EQ(env->GetArrayLength(seen), 2);
    jclass rowClass = env->FindClass("[F");
    jobjectArray skeleton = env->NewObjectArray(21, rowClass, nullptr);
    jfloatArray row = env->NewFloatArray(5);
    const float values[5] = {1, 2, 3, 4, 5};
    env->SetFloatArrayRegion(row, 0, 5, values);
    // Index 20 is the last valid one of 21. Slots 0 to 19 stay null, which the elementId check for
    // slot 0 relies on further down.
    env->SetObjectArrayElement(skeleton, 20, row);
    env->SetObjectArrayElement(seen, 1, skeleton);
    // Deleting the reference must not take the row out of the skeleton: the array holds the
    // object, not the handle. The later read of joint (1, 20, 4) as 5.0 proves it.
    env->DeleteLocalRef(row);
    jintArray image = env->NewIntArray(3);
    const jint pixels[2] = {7, 8};
    // Starting at 1 leaves element 0 at its initial zero, so a region written from the wrong
    // offset would not give {0, 7, 8}.
    env->SetIntArrayRegion(image, 1, 2, pixels);

    // The argument values are part of each entry, so a changed length, index or signature fails
    // here as surely as a changed order does.
    EXPECT_EQ(
        fake.calls(),
        (Calls{"GetObjectClass", "GetFieldID ptr J", "GetLongField ptr", "SetLongField ptr",
               "GetFieldID joints [[[F", "GetObjectField joints", "GetArrayLength", "FindClass [F",
               "NewObjectArray 21 [F", "NewFloatArray 5", "SetFloatArrayRegion 0 5",
               "SetObjectArrayElement 20", "SetObjectArrayElement 1", "DeleteLocalRef",
               "NewIntArray 3", "SetIntArrayRegion 1 2"}));
    EXPECT_EQ(fake.violations(), Calls{});
    EXPECT_EQ(fake.pendingException(), "");
    EXPECT_EQ(fake.getLong(self, "ptr"), -5);
    // Written through seen but read through joints: both handles must reach the same array for the
    // new skeleton to show up here.
    EXPECT_NE(fake.elementId(joints, 1), oldSkeleton);
    EXPECT_EQ(fake.joint(joints, 1, 20, 4), 5.0f);
    // An elementId of 0 stands for a null element.
    EXPECT_EQ(fake.elementId(fake.element(joints, 1), 0), 0u);
    // Person 0 keeps its fill value, so storing at index 1 touched no other element.
    EXPECT_EQ(fake.joint(joints, 0, 3, 2), 9.0f);
    EXPECT_EQ(fake.ints(image), (std::vector<jint>{0, 7, 8}));
    // The deleted [F row is absent. A reference to a class object is counted under "class " plus
    // the name, apart from instances of that class.
    EXPECT_EQ(
        fake.liveLocalsByKind(),
        (Kinds{{"class torvexa/Torvexa", 1}, {"[[[F", 1}, {"class [F", 1}, {"[[F", 1}, {"[I", 1}}));
    EXPECT_EQ(fake.liveLocals().back(), image);
    // The peak is reached twice: class, joints, row class, skeleton and row make 5; deleting the
    // row gives 4, and the image brings it back to 5.
    EXPECT_EQ(fake.localPeak(), 5);

    // When the native call returns its local references die with it.
    fake.returnFromNative();
    // The handle in image still has its old value but is no longer valid, so the next use has to
    // be flagged with the wording for a finished call and not as a deleted reference.
    EXPECT_EQ(fake.liveLocalCount(), 0);
    env->GetArrayLength(image);
    EXPECT_EQ(fake.violations(),
              Calls{"GetArrayLength: array is a local reference of a native call that returned"});
}

// One row of the table below: an action run on a fresh environment, and the single violation and
// pending exception it has to leave behind.
struct RuleBreak {
    const char* what;
    std::function<void(FakeJni&, JNIEnv*, jobject self)> act;
    std::string violation;  // the one violation expected
    std::string exception;  // pending afterwards, or empty
    // The default suits nearly every row. A row that needs other fields on the object lists them
    // last, as the one with an int ptr does.
    std::vector<FakeJni::Field> fields = FakeJni::torvexaFields();
};

// Each row must yield exactly one violation, so an action may break one rule only, and the
// environment must not report follow-up errors for the same mistake.
TEST(FakeJni, FlagsEachRuleBreakOnce) {
    const jint buffer[3] = {};
    const std::vector<RuleBreak> cases = {
        {"a call with an exception pending, after the calls allowed then",
         [](FakeJni& fake, JNIEnv* env, jobject self) {
             // The class is fetched before the exception is thrown, since GetObjectClass itself is
             // not allowed with one pending. ExceptionCheck and DeleteLocalRef then have to pass
             // unflagged, leaving FindClass as the one violation.
             jclass cls = env->GetObjectClass(self);
             fake.throwException(OUT_OF_MEMORY);
             env->ExceptionCheck();
             env->DeleteLocalRef(cls);
             env->FindClass("[F");
         },
         "FindClass: called with java/lang/OutOfMemoryError pending", OUT_OF_MEMORY},
        {"a reference deleted twice",
         [](FakeJni&, JNIEnv* env, jobject self) {
             jclass cls = env->GetObjectClass(self);
             env->DeleteLocalRef(cls);
             env->DeleteLocalRef(cls);
         },
         "DeleteLocalRef: reference deleted twice", ""},
        {"a deleted reference used",
         [](FakeJni&, JNIEnv* env, jobject self) {
             jclass cls = env->GetObjectClass(self);
             env->DeleteLocalRef(cls);
             // The class handle is rejected before any field is searched, so no NoSuchFieldError
             // becomes pending and the expected exception is empty.
             env->GetFieldID(cls, "ptr", "J");
         },
         "GetFieldID: class is a deleted local reference", ""},
        {"a reference never issued",
         [](FakeJni&, JNIEnv* env, jobject self) {
             // The address of a local variable is a non-null pointer that no JNI call returned,
             // which sets this case apart from the null and deleted ones.
             int notAReference = 0;
             env->GetObjectClass(reinterpret_cast<jobject>(&notAReference));
         },
         "GetObjectClass: object is a reference never issued", ""},
        {"a handle the native method does not own deleted",
         [](FakeJni&, JNIEnv* env, jobject self) { env->DeleteLocalRef(self); },
         "DeleteLocalRef: not a local reference", ""},
        {"more local references than guaranteed",
         [](FakeJni& fake, JNIEnv* env, jobject self) {
             // The 17th array crosses the limit of 16. The 18th is over it too but must not be
             // flagged again: one overrun gives one violation.
             for (int i = 0; i < 18; ++i)
                 env->NewIntArray(1);
             // The references are still issued past the limit, so the peak goes on counting to 18.
             EXPECT_EQ(fake.localPeak(), 18);
         },
         "NewIntArray: 17 local references live, more than 16", ""},
        {"an element stored out of bounds",
         [](FakeJni&, JNIEnv* env, jobject self) {
             // With 21 elements the valid indexes are 0 to 20, so 21 is the nearest one outside.
             // The value is null, which may be stored in any object array, leaving the index as
             // the only fault.
             jobjectArray rows = env->NewObjectArray(21, env->FindClass("[F"), nullptr);
             env->SetObjectArrayElement(rows, 21, nullptr);
         },
         "SetObjectArrayElement: index 21 out of bounds of length 21", INDEX_OUT_OF_BOUNDS},
        {"a region out of bounds",
         [&buffer](FakeJni&, JNIEnv* env, jobject self) {
             // 2 + 3 = 5 is one more than the length of 4, although the start index alone is
             // valid.
             env->SetIntArrayRegion(env->NewIntArray(4), 2, 3, buffer);
         },
         "SetIntArrayRegion: region 2+3 out of bounds of length 4", INDEX_OUT_OF_BOUNDS},
        {"an element of the wrong type stored",
         [](FakeJni&, JNIEnv* env, jobject self) {
             // An element class of [[F makes the array a [[[F, so a [F is one dimension short of
             // what it may hold.
             jobjectArray skeleton = env->NewObjectArray(2, env->FindClass("[[F"), nullptr);
             env->SetObjectArrayElement(skeleton, 0, env->NewFloatArray(5));
         },
         "SetObjectArrayElement: storing a [F into a [[[F", "java/lang/ArrayStoreException"},
        {"a null array",
         [](FakeJni&, JNIEnv* env, jobject) { env->SetObjectArrayElement(nullptr, 0, nullptr); },
         "SetObjectArrayElement: null array", ""},
        {"a null field ID",
         [](FakeJni&, JNIEnv* env, jobject self) { env->GetLongField(self, nullptr); },
         "GetLongField: null field ID", ""},
        {"a long read from an int field",
         [](FakeJni&, JNIEnv* env, jobject self) {
             // The lookup asks for the type the field really has, so it succeeds and the mismatch
             // is found only when the field is read.
             env->GetLongField(self, env->GetFieldID(env->GetObjectClass(self), "ptr", "I"));
         },
         "GetLongField: field ptr has type I",
         "",
         {{"ptr", "I"}}},
        {"a function the environment does not provide",
         [](FakeJni& fake, JNIEnv* env, jobject) {
             // The recorded call carries the slot number and not the name, so a test that compares
             // call lists fails visibly when a function outside the provided set is used.
             env->GetVersion();
             EXPECT_EQ(fake.calls(), Calls{"unexpected 4"});
         },
         "GetVersion: not provided by this environment (slot 4)", ""},
        {"a variadic function the environment does not provide",
         [](FakeJni&, JNIEnv* env, jobject self) {
             // Called through the table because the C++ wrapper of the same name forwards to
             // CallVoidMethodV, which sits in another slot and would leave the variadic one
             // untested.
             env->functions->CallVoidMethod(env, self, nullptr, 1, 2.0);
         },
         "CallVoidMethod: not provided by this environment (slot 61)", ""},
        {"a JNI call inside a critical region, after the nested critical calls allowed there",
         [](FakeJni& fake, JNIEnv* env, jobject) {
             jshortArray words = fake.newShortArray(4);
             jbyteArray bytes = fake.newByteArray(4);
             // Two regions may be open at once. Releasing the inner one leaves words held, which
             // is why the message counts 1 array when GetArrayLength is called.
             void* outer = env->GetPrimitiveArrayCritical(words, nullptr);
             void* inner = env->GetPrimitiveArrayCritical(bytes, nullptr);
             env->ReleasePrimitiveArrayCritical(bytes, inner, 0);
             env->GetArrayLength(words);
             env->ReleasePrimitiveArrayCritical(words, outer, 0);
             // The same call again, now with no region open: it must pass, or there would be a
             // second violation.
             env->GetArrayLength(words);
         },
         "GetArrayLength: called inside a critical region (1 array held by "
         "GetPrimitiveArrayCritical)",
         ""},
        {"a critical region released twice",
         [](FakeJni& fake, JNIEnv* env, jobject) {
             jintArray pixels = fake.newIntArray(2);
             void* bits = env->GetPrimitiveArrayCritical(pixels, nullptr);
             env->ReleasePrimitiveArrayCritical(pixels, bits, 0);
             // The first release with mode 0 ended the region, so the pointer no longer belongs to
             // any open one.
             env->ReleasePrimitiveArrayCritical(pixels, bits, 0);
         },
         "ReleasePrimitiveArrayCritical: a pointer that GetPrimitiveArrayCritical did not hand "
         "out, or released already",
         ""},
        {"a critical region released through another array",
         [](FakeJni& fake, JNIEnv* env, jobject) {
             jintArray pixels = fake.newIntArray(2);
             jintArray other = fake.newIntArray(2);
             void* bits = env->GetPrimitiveArrayCritical(pixels, nullptr);
             // The refused release leaves the region open, so the correct one on the next line
             // still finds it and adds no violation.
             env->ReleasePrimitiveArrayCritical(other, bits, 0);
             env->ReleasePrimitiveArrayCritical(pixels, bits, 0);
         },
         "ReleasePrimitiveArrayCritical: the pointer belongs to another array", ""},
        {"a critical region left open when the native returns",
         [](FakeJni& fake, JNIEnv* env, jobject) {
             env->GetPrimitiveArrayCritical(fake.newLongArray(1), nullptr);
             EXPECT_EQ(fake.openCriticalCount(), 1);
             // The return reports the open region and also drops it, so the count goes from 1 to
             // 0.
             fake.returnFromNative();
             EXPECT_EQ(fake.openCriticalCount(), 0);
         },
         "return from native: 1 critical region still open", ""},
        {"the elements of an object array asked for",
         [](FakeJni& fake, JNIEnv* env, jobject) {
             // The answer is null without an exception: asking for an object array is a fault of
             // the caller and not a failure of the VM.
             EXPECT_EQ(env->GetPrimitiveArrayCritical(fake.newJoints(1), nullptr), nullptr);
         },
         "GetPrimitiveArrayCritical: [[[F is not a primitive array", ""},
        {"a long region out of bounds",
         [](FakeJni& fake, JNIEnv* env, jobject) {
             const jlong values[3] = {1, 2, 3};
             env->SetLongArrayRegion(fake.newLongArray(2), 0, 3, values);
         },
         "SetLongArrayRegion: region 0+3 out of bounds of length 2", INDEX_OUT_OF_BOUNDS},
    };
    for (const RuleBreak& c : cases) {
        SCOPED_TRACE(c.what);
        // A new environment for each row keeps recorded calls, violations and the pending
        // exception of one case out of the next.
        FakeJni fake;
        c.act(fake, fake.env(), fake.newTorvexa(c.fields));
        // The whole list is compared, so an additional violation fails the row just as a missing
        // one does.
        EXPECT_EQ(fake.violations(), Calls{c.violation});
        EXPECT_EQ(fake.pendingException(), c.exception);
    }
}

// The arrays of the other primitive types, and strings: made, written through a critical
// region (whose writes reach the array only when it is released with mode 0 or JNI_COMMIT) or
// a region, and read back.
TEST(FakeJni, CriticalRegionsWriteBackOnlyWhenReleasedSo) {
    FakeJni fake;
    JNIEnv* env = fake.env();
    jshortArray words = fake.newShortArray(3);
    jbyteArray bytes = fake.newByteArray(2);
    jintArray pixels = fake.newIntArray(2);
    // Preset to false so that reading true below proves the call wrote it. The other two calls
    // pass null, which is allowed.
    jboolean isCopy = JNI_FALSE;
    auto* w = static_cast<jshort*>(env->GetPrimitiveArrayCritical(words, &isCopy));
    auto* b = static_cast<jbyte*>(env->GetPrimitiveArrayCritical(bytes, nullptr));
    auto* p = static_cast<jint*>(env->GetPrimitiveArrayCritical(pixels, nullptr));
    ASSERT_TRUE(w != nullptr && b != nullptr && p != nullptr);
    EXPECT_EQ(isCopy, JNI_TRUE);
    // Element 1 is left alone and must still be 0 after the commit.
    w[0] = -1, w[2] = 0x1234;
    b[1] = -7;
    p[0] = 42;
    // The region is a copy, so the array keeps its zeros until a release writes them over.
    EXPECT_EQ(fake.shorts(words), (std::vector<jshort>{0, 0, 0})) << "not yet released";
    env->ReleasePrimitiveArrayCritical(words, w, JNI_COMMIT);
    EXPECT_EQ(fake.shorts(words), (std::vector<jshort>{-1, 0, 0x1234})) << "committed";
    // All three regions count: words stays open after its commit, while bytes and pixels have not
    // been released yet.
    EXPECT_EQ(fake.openCriticalCount(), 3) << "a commit keeps the region open";
    env->ReleasePrimitiveArrayCritical(words, w, 0);
    env->ReleasePrimitiveArrayCritical(bytes, b, 0);
    // JNI_ABORT throws the 42 away, so pixels reads as zeros although the region was written.
    env->ReleasePrimitiveArrayCritical(pixels, p, JNI_ABORT);
    EXPECT_EQ(fake.bytes(bytes), (std::vector<jbyte>{0, -7}));
    EXPECT_EQ(fake.ints(pixels), (std::vector<jint>{0, 0})) << "aborted";
    EXPECT_EQ(fake.openCriticalCount(), 0);

    // These calls have to come after the last release, because creating an array inside a critical
    // region is itself a violation.
    jlongArray stamp = env->NewLongArray(3);
    const jlong values[2] = {-5, 0x123456789LL};
    env->SetLongArrayRegion(stamp, 1, 2, values);
    EXPECT_EQ(fake.longs(stamp), (std::vector<jlong>{0, -5, 0x123456789LL}));
    jstring text = env->NewStringUTF("no sensor");
    EXPECT_EQ(fake.utf8(text), "no sensor");
    EXPECT_EQ(fake.className(text), "java/lang/String");
    EXPECT_EQ(fake.className(env->NewShortArray(1)), "[S");
    EXPECT_EQ(fake.className(env->NewByteArray(1)), "[B");
    EXPECT_EQ(fake.className(fake.classObject("torvexa/Companion")), "java/lang/Class");
    EXPECT_EQ(fake.violations(), Calls{});

    // A refused region must leave nothing open, or the caller would be expected to release a
    // pointer it was never given.
    fake.failEveryCallOf("GetPrimitiveArrayCritical");
    EXPECT_EQ(env->GetPrimitiveArrayCritical(words, nullptr), nullptr);
    EXPECT_EQ(fake.pendingException(), OUT_OF_MEMORY);
    EXPECT_EQ(fake.openCriticalCount(), 0);
}

// Looking up what is not there is no rule break: the VM answers null with an error pending.
TEST(FakeJni, FailsLookupsAsTheVmDoes) {
    // The fields the class has, the one asked for, and whether it should be found. Besides the two
    // hits, the rows cover a missing name, a wrong primitive type and an array with one dimension
    // too few.
    struct Lookup {
        std::vector<FakeJni::Field> fields;
        const char* name;
        const char* signature;
        bool found;
    };
    const std::vector<Lookup> cases = {
        {FakeJni::torvexaFields(), "ptr", "J", true},
        {FakeJni::torvexaFields(), "joints", "[[[F", true},
        {{{"ptr", "J"}}, "joints", "[[[F", false},
        {{{"ptr", "I"}, {"joints", "[[[F"}}, "ptr", "J", false},
        {{{"ptr", "J"}, {"joints", "[[F"}}, "joints", "[[[F", false},
    };
    for (const Lookup& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.signature);
        FakeJni fake;
        JNIEnv* env = fake.env();
        jfieldID field =
            env->GetFieldID(env->GetObjectClass(fake.newTorvexa(c.fields)), c.name, c.signature);
        EXPECT_EQ(field != nullptr, c.found);
        EXPECT_EQ(fake.pendingException(), c.found ? "" : "java/lang/NoSuchFieldError");
        // A failed lookup is an outcome the native code has to handle, so it leaves an exception
        // but no violation.
        EXPECT_EQ(fake.violations(), Calls{});
    }
    FakeJni fake;
    EXPECT_EQ(fake.env()->FindClass("torvexa/Missing"), nullptr);
    EXPECT_EQ(fake.pendingException(), "java/lang/NoClassDefFoundError");
}

TEST(FakeJni, FailsTheChosenAllocationsWithOutOfMemoryError) {
    // How to make allocations fail, and which of the five calls below should then return null.
    struct Injection {
        std::function<void(FakeJni&)> inject;
        std::vector<bool> failures;  // of the five allocations below
    };
    const std::vector<Injection> cases = {
        {[](FakeJni& fake) { fake.failNthAllocation(1); }, {true, false, false, false, false}},
        {[](FakeJni& fake) { fake.failNthAllocation(3); }, {false, false, true, false, false}},
        {[](FakeJni& fake) { fake.failNthAllocation(5); }, {false, false, false, false, true}},
        {[](FakeJni& fake) { fake.failEveryCallOf("NewIntArray"); },
         {true, false, false, false, true}},
        {[](FakeJni& fake) { fake.failEveryCallOf("NewFloatArray"); },
         {false, true, false, false, false}},
        {[](FakeJni& fake) { fake.failEveryCallOf("NewObjectArray"); },
         {false, false, false, true, false}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        FakeJni fake;
        JNIEnv* env = fake.env();
        // Done before the injection, and not counted as an allocation: failNthAllocation(1) hits
        // the first NewIntArray and the total stays 5.
        jclass selfClass = env->GetObjectClass(fake.newTorvexa());
        cases[i].inject(fake);
        std::vector<bool> failures;
        // Checks one result. Null must come with OutOfMemoryError and anything else with no
        // exception, which is then cleared so that the next call does not run with one pending.
        const auto note = [&](jobject result) {
            failures.push_back(result == nullptr);
            EXPECT_EQ(fake.pendingException(), result == nullptr ? OUT_OF_MEMORY : "");
            fake.clearException();
        };
        note(env->NewIntArray(2));
        note(env->NewFloatArray(2));
        // FindClass counts as an allocation, so failNthAllocation(3) makes this call fail and not
        // the next array.
        note(env->FindClass("[I"));
        note(env->NewObjectArray(2, selfClass, nullptr));
        // A second int array shows the difference between the two ways to fail: by name both calls
        // fail, by number only the one chosen.
        note(env->NewIntArray(2));
        EXPECT_EQ(failures, cases[i].failures);
        // Failed attempts are counted too, so the total is 5 in every row.
        EXPECT_EQ(fake.allocationCount(), 5);
        EXPECT_EQ(fake.violations(), Calls{});
    }
}

}  // namespace
}  // namespace torvexa::test

// The five entry points through the project's test JNI environment: their exact call
// sequences, what they copy, local-reference discipline, and bad input from Java.
#include <gtest/gtest.h>

#include <jni.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeJni.h"
#include "Frames.h"
#include "SensorContext.h"
#include "TestSupport.h"

extern "C" {
JNIEXPORT void JNICALL Java_torvexa_Torvexa_init(JNIEnv*, jobject);
// In JNI names _1 stands for an underscore, so this is the Java method Nui_GetImage. extern "C"
// names carry no parameter types, so a declaration that disagrees with the definition would still
// link.
JNIEXPORT jintArray JNICALL Java_torvexa_Torvexa_Nui_1GetImage(JNIEnv*, jobject);
JNIEXPORT jintArray JNICALL Java_torvexa_Torvexa_Nui_1GetDepth(JNIEnv*, jobject);
JNIEXPORT jintArray JNICALL Java_torvexa_Torvexa_Nui_1GetMask(JNIEnv*, jobject);
JNIEXPORT void JNICALL Java_torvexa_Torvexa_getFigure(JNIEnv*, jobject);
}

namespace torvexa {
namespace {

using test::FakeJni;
using Strings = std::vector<std::string>;
using ImageGetter = jintArray(JNICALL*)(JNIEnv*, jobject);

// Ties an entry point to the image it must copy, so one loop can check all three getters against
// imagePattern.
struct NamedGetter {
    const char* name;
    ImageGetter call;
    Image image;
};

const NamedGetter IMAGE_GETTERS[] = {
    {"Nui_GetImage", Java_torvexa_Torvexa_Nui_1GetImage, Image::color},
    {"Nui_GetDepth", Java_torvexa_Torvexa_Nui_1GetDepth, Image::depth},
    {"Nui_GetMask", Java_torvexa_Torvexa_Nui_1GetMask, Image::mask},
};

// The full sequence in order. The final DeleteLocalRef releases the class from GetObjectClass,
// which leaves the new array as the only live local. 307200 is the pixel count.
const Strings IMAGE_CALLS = {"GetObjectClass",     "GetFieldID ptr J",           "GetLongField ptr",
                             "NewIntArray 307200", "SetIntArrayRegion 0 307200", "DeleteLocalRef"};

// Each test gets a fixture, and so a FakeJni, of its own. TearDown turns any JNI rule break that
// the fake recorded into a failure, so a test need not check violations itself unless it wants to
// know which round caused them.
class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        testing::configureSimulator("frameRate=manual");
        quiet_ = std::make_unique<testing::CapturedStdout>();
    }
    void TearDown() override {
        quiet_.reset();
        EXPECT_EQ(Strings{}, fake.violations());
    }

    // A Torvexa object with a started context; the calls of init are cleared.
    jobject initialised(const std::vector<FakeJni::Field>& fields = FakeJni::torvexaFields()) {
        jobject self = fake.newTorvexa(fields);
        Java_torvexa_Torvexa_init(fake.env(), self);
        // Ends the native call as a VM would, freeing its locals. Clearing the calls next lets a
        // test compare the whole list with the sequence of its own call.
        fake.returnFromNative();
        fake.clearCalls();
        return self;
    }

    SensorContext* contextOf(jobject self) {
        // Turns the Java long back into the address that init stored. Use it only while ptr still
        // holds that value: a test that forges ptr must fetch what it needs from the context
        // first.
        return reinterpret_cast<SensorContext*>(static_cast<uintptr_t>(fake.getLong(self, "ptr")));
    }

    FakeJni fake;
    std::unique_ptr<testing::CapturedStdout> quiet_;
};

TEST_F(Bridge, InitStoresTheNewContextAddressInPtr) {
    jobject self = fake.newTorvexa();
    Java_torvexa_Torvexa_init(fake.env(), self);
    EXPECT_EQ((Strings{"GetObjectClass", "GetFieldID ptr J", "SetLongField ptr", "DeleteLocalRef"}),
              fake.calls());
    EXPECT_EQ(0, fake.liveLocalCount());
    // An assertion, because the next check reads through the pointer.
    SensorContext* context = contextOf(self);
    ASSERT_NE(nullptr, context);
    EXPECT_EQ(PIXEL_COUNT, context->pixelCount) << "ptr names a constructed context";

    const jlong first = fake.getLong(self, "ptr");
    // The two addresses are sure to differ only if the first context still exists when the second
    // is made, since freed memory may be handed out again.
    Java_torvexa_Torvexa_init(fake.env(), self);
    EXPECT_NE(first, fake.getLong(self, "ptr"));
}

// Each image of its own, so that a getter that copies another image's buffer is caught.
uint32_t imagePattern(Image image, int32_t i) {
    // At i = 5 the values are 0xFF000005, 0xFE00000F and 0x5A5A5A5F. Neither i nor 3·i reaches
    // 2^24 within an image, so the top byte stays 0xFF, 0xFE or 0x5A and no value of one image
    // occurs in another.
    switch (image) {
        case Image::color:
            return 0xFF000000u | static_cast<uint32_t>(i);
        case Image::depth:
            return 0xFE000000u | static_cast<uint32_t>(i) * 3u;
        case Image::mask:
            break;
    }
    return 0x5A5A5A5Au ^ static_cast<uint32_t>(i);
}

// Each getter copies its own buffer, whole, into a new array, and leaves only that array live.
TEST_F(Bridge, ImageGettersCopyTheirBufferIntoANewArray) {
    jobject self = initialised();
    // Published once for all three getters, so a getter that altered the store would spoil the
    // later rounds.
    testing::publishImages(contextOf(self)->frameStore, imagePattern);
    for (const auto& getter : IMAGE_GETTERS) {
        SCOPED_TRACE(getter.name);
        fake.clearCalls();
        const jintArray image = getter.call(fake.env(), self);
        EXPECT_EQ(IMAGE_CALLS, fake.calls());
        ASSERT_NE(nullptr, image);
        const std::vector<jint> values = fake.ints(image);
        ASSERT_EQ(size_t(PIXEL_COUNT), values.size());
        // The assertion inside stops at the first wrong pixel instead of reporting thousands.
        for (int32_t i = 0; i < PIXEL_COUNT; ++i)
            ASSERT_EQ(static_cast<jint>(imagePattern(getter.image, i)), values[i]) << i;
        EXPECT_EQ(1, fake.liveLocalCount());
        // Compares the objects, not the handles, because two references to one object may differ
        // in value.
        EXPECT_EQ(fake.identity(image), fake.identity(fake.liveLocals().front()));
        // Frees the returned array, so the count of live locals starts from zero for the next
        // getter.
        fake.returnFromNative();
    }
}

TEST_F(Bridge, GetFigureBuildsSixNewSkeletonsRowByRow) {
    jobject self = initialised();
    float table[JOINT_TABLE_SIZE];
    // Steps of 0.25 are exact in float and no two entries are equal, so a swapped index shows up.
    // Slot 1, row 0, column 0 is entry 105 and holds 19.25.
    for (int i = 0; i < JOINT_TABLE_SIZE; ++i)
        table[i] = 0.25f * i - 7.0f;
    contextOf(self)->frameStore.publishJointTable(table);
    jobjectArray joints = fake.newJoints(6, 9.0f);
    fake.setObject(self, "joints", joints);
    // Kept to show later that getFigure puts a new skeleton in the slot and does not write into
    // the old one.
    const FakeJni::ObjectId oldSlot = fake.elementId(joints, 2);

    Java_torvexa_Torvexa_getFigure(fake.env(), self);

    Strings expected = {"GetObjectClass",         "GetFieldID ptr J",      "GetLongField ptr",
                        "GetFieldID joints [[[F", "GetObjectField joints", "GetArrayLength"};
    // Each skeleton takes 2 calls to set up, 4 for each of its 21 rows and 2 to store and release
    // it, 88 in all. Releasing each row at once keeps the number of locals small.
    for (int slot = 0; slot < SKELETON_COUNT; ++slot) {
        expected.insert(expected.end(), {"FindClass [F", "NewObjectArray 21 [F"});
        for (int row = 0; row < JOINT_ROWS; ++row) {
            expected.insert(expected.end(),
                            {"NewFloatArray 5", "SetFloatArrayRegion 0 5",
                             "SetObjectArrayElement " + std::to_string(row), "DeleteLocalRef"});
        }
        expected.insert(expected.end(),
                        {"SetObjectArrayElement " + std::to_string(slot), "DeleteLocalRef"});
    }
    // The joints array and the class of the object, the two locals taken before the loop.
    expected.insert(expected.end(), {"DeleteLocalRef", "DeleteLocalRef"});
    EXPECT_EQ(expected, fake.calls());
    // The most that can be live together: the object's class, the joints array, six float[] class
    // references, one skeleton and one row.
    EXPECT_LE(fake.localPeak(), 10);
    // The float[] class is looked up once per skeleton, and those six references last until the
    // native method returns.
    EXPECT_EQ((std::map<std::string, int>{{"class [F", 6}}), fake.liveLocalsByKind());

    EXPECT_NE(oldSlot, fake.elementId(joints, 2));
    for (int s = 0; s < SKELETON_COUNT; ++s)
        for (int r = 0; r < JOINT_ROWS; ++r)
            for (int c = 0; c < JOINT_COLUMNS; ++c)
                ASSERT_EQ(0.25f * ((s * JOINT_ROWS + r) * JOINT_COLUMNS + c) - 7.0f,
                          fake.joint(joints, s, r, c))
                    << s << "/" << r << "/" << c;
}

// Only the skeletons that `joints` has room for are stored; elements past 5 stay as they were.
TEST_F(Bridge, GetFigureFillsWhatJointsHasRoomFor) {
    jobject self = initialised();
    // Covers no room, part of the six, an exact fit, and two elements too many.
    for (const jsize length : {0, 1, 3, 6, 8}) {
        SCOPED_TRACE(length);
        jobjectArray joints = fake.newJoints(length, 4.0f);
        std::vector<FakeJni::ObjectId> before;
        for (jsize i = 0; i < length; ++i)
            before.push_back(fake.elementId(joints, i));
        fake.setObject(self, "joints", joints);
        Java_torvexa_Torvexa_getFigure(fake.env(), self);
        fake.returnFromNative();
        for (jsize i = 0; i < length; ++i) {
            if (i < SKELETON_COUNT) {
                EXPECT_NE(before[i], fake.elementId(joints, i));
                // The last value of the skeleton. Nothing was published in this test, so the 4.0
                // from newJoints must have given way to 0.
                EXPECT_EQ(0.0f, fake.joint(joints, i, 20, 4));
            } else {
                EXPECT_EQ(before[i], fake.elementId(joints, i));
            }
        }
    }
    // With a null joints field the method must not ask for an array length; it only releases its
    // class reference.
    fake.setObject(self, "joints", nullptr);
    fake.clearCalls();
    Java_torvexa_Torvexa_getFigure(fake.env(), self);
    EXPECT_EQ((Strings{"GetObjectClass", "GetFieldID ptr J", "GetLongField ptr",
                       "GetFieldID joints [[[F", "GetObjectField joints", "DeleteLocalRef"}),
              fake.calls());
}

// ptr values that init did not store are never dereferenced: images of zeros, zero tables.
TEST_F(Bridge, ForgedPtrReadsAsAnObjectWithoutContext) {
    jobject self = initialised();
    FrameStore& store = contextOf(self)->frameStore;
    // The real context holds non-zero images and a non-zero table, so a getter that reached it
    // through a forged ptr would not return zeros.
    testing::publishImages(store, [](Image, int32_t) { return 0xFF123456u; });
    float table[JOINT_TABLE_SIZE];
    std::fill_n(table, JOINT_TABLE_SIZE, 1.5f);
    store.publishJointTable(table);
    const jlong real = fake.getLong(self, "ptr");
    // Null, small and negative values, near misses on both sides of the real address, the real
    // address with one high bit flipped, and an unrelated number. real was read beforehand because
    // the loop overwrites ptr.
    for (const jlong forged : {jlong{0}, jlong{1}, jlong{-1}, real + 8, real - 8,
                               real ^ (jlong{1} << 40), jlong{0x12345678}}) {
        SCOPED_TRACE(forged);
        fake.setLong(self, "ptr", forged);
        const jintArray image = Java_torvexa_Torvexa_Nui_1GetImage(fake.env(), self);
        ASSERT_NE(nullptr, image);
        const std::vector<jint> values = fake.ints(image);
        EXPECT_EQ(size_t(PIXEL_COUNT), values.size());
        EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](jint v) { return v == 0; }));
        // Without a fill value newJoints builds no skeletons, so the read of joint 0 below works
        // only if getFigure stored one.
        jobjectArray joints = fake.newJoints(6);
        fake.setObject(self, "joints", joints);
        Java_torvexa_Torvexa_getFigure(fake.env(), self);
        EXPECT_EQ(0.0f, fake.joint(joints, 0, 0, 0));
        fake.returnFromNative();
    }
}

// init and the image getters need only ptr, while getFigure needs joints as well. It therefore
// fails in all four cases and has no flag here.
struct FieldCase {
    const char* name;
    std::vector<FakeJni::Field> fields;
    bool initFails;
    bool imagesFail;
};

// A missing or mistyped field: the entry point stops at the failed lookup, makes no further
// call but releasing its class reference, and leaves NoSuchFieldError for the caller.
TEST_F(Bridge, MissingOrMistypedFieldsLeaveNoSuchFieldErrorPending) {
    const FieldCase cases[] = {
        {"no fields", {}, true, true},
        {"int ptr", {{"ptr", "I"}, {"joints", "[[[F"}}, true, true},
        {"no joints", {{"ptr", "J"}}, false, false},
        {"joints of another type", {{"ptr", "J"}, {"joints", "[[F"}}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        jobject self = fake.newTorvexa(c.fields);
        // Checks the outcome of one entry point and then resets the fake. The exception must go
        // before the next entry point runs, as few JNI calls are allowed while one is pending, and
        // the call list is cleared last because the check reads its final entry.
        const auto expectFailure = [&](bool fails) {
            if (fails) {
                EXPECT_EQ("java/lang/NoSuchFieldError", fake.pendingException());
                EXPECT_EQ("DeleteLocalRef", fake.calls().back());
                EXPECT_EQ(0, fake.liveLocalCount());
            } else {
                EXPECT_EQ("", fake.pendingException());
            }
            fake.clearException();
            fake.returnFromNative();
            fake.clearCalls();
        };
        Java_torvexa_Torvexa_init(fake.env(), self);
        expectFailure(c.initFails);
        for (const auto& getter : IMAGE_GETTERS) {
            const jintArray image = getter.call(fake.env(), self);
            // The result is null exactly when the lookup of ptr fails. A missing joints field does
            // not concern the getters.
            EXPECT_EQ(c.imagesFail, image == nullptr);
            expectFailure(c.imagesFail);
        }
        Java_torvexa_Torvexa_getFigure(fake.env(), self);
        expectFailure(true);
    }
}

// Whichever allocation the VM refuses, the entry point returns at once with the VM's
// OutOfMemoryError pending, having made no other call while it was pending.
TEST_F(Bridge, RefusedAllocationReturnsAtOnceWithTheVmsError) {
    jobject self = initialised();
    // The failure is armed immediately before the call, so allocation 1 is the getter's own
    // NewIntArray.
    const jintArray image = [&] {
        fake.failNthAllocation(1);
        return Java_torvexa_Torvexa_Nui_1GetDepth(fake.env(), self);
    }();
    EXPECT_EQ(nullptr, image);
    EXPECT_EQ("java/lang/OutOfMemoryError", fake.pendingException());
    EXPECT_EQ(0, fake.liveLocalCount());
    fake.clearException();

    // 6·(2 + 21) = 138. With n = 24, for instance, the first skeleton is complete and the
    // FindClass of the second is refused.
    const int allocationsPerCall = SKELETON_COUNT * (2 + JOINT_ROWS);  // FindClass, skeleton, rows
    for (int n = 1; n <= allocationsPerCall; ++n) {
        SCOPED_TRACE(n);
        fake.setObject(self, "joints", fake.newJoints(6));
        // Armed after joints is in place, so n counts from the first allocation of getFigure and
        // not from the setup.
        fake.failNthAllocation(n);
        Java_torvexa_Torvexa_getFigure(fake.env(), self);
        EXPECT_EQ("java/lang/OutOfMemoryError", fake.pendingException());
        const auto live = fake.liveLocalsByKind();
        EXPECT_TRUE(live.empty() || (live.size() == 1 && live.count("class [F")))
            << "only the float[] class references may stay live";
        fake.clearException();
        fake.returnFromNative();
        // TearDown would also find a violation, but checking here ties it to the n that caused it.
        ASSERT_EQ(Strings{}, fake.violations());
    }
}

}  // namespace
}  // namespace torvexa

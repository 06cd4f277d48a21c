// The camera stream switched between colour and infrared again and again through the
// companion (torvexa.Companion's native, as a JVM calls it), while a thread takes the camera's
// frames as the library does (fetch, lock, read every byte, unlock, hand back) and the
// simulated sensor makes stamped frames as fast as they are taken. The companion reopens the
// stream only between two of the library's frames: every lock and hand-back succeeds (the
// simulator refuses those of a frame from before a reopen), every frame is whole, and
// ThreadSanitizer (host-tsan) finds nothing.
#include <gtest/gtest.h>
#include <jni.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "Events.h"
#include "FakeJni.h"
#include "Kinect10Exports.h"

namespace torvexa::recorder::test {
namespace {

using SetInfraredFn = jstring(JNICALL*)(JNIEnv*, jclass, jboolean);

TEST(CameraSwitch, ReopensOnlyBetweenTheLibrarysFrames) {
    const Kinect10 companion = Kinect10::load(recordingRuntimePath());
    ASSERT_TRUE(companion.isRuntime() && companion.isRecorder()) << companion.error;
    ASSERT_EQ(0, companion.useRuntime(simulatedRuntimePath().c_str()));
    ASSERT_EQ(0, companion.configure("stamp=1;frameRate=0"));
    const auto setInfrared = reinterpret_cast<SetInfraredFn>(
        os::moduleFunction(companion.library, "Java_torvexa_Companion_nativeSetInfrared"));
    ASSERT_NE(nullptr, setInfrared);

    runtime::Sensor* sensor = nullptr;
    ASSERT_EQ(0, companion.createSensorByIndex(0, &sensor));
    ASSERT_NE(nullptr, sensor);
    ASSERT_EQ(0, sensor->initialize(runtime::INITIALIZE_COLOR));
    runtime::Handle event = os::createEvent(true);
    runtime::Handle stream = nullptr;
    ASSERT_EQ(0, sensor->openImageStream(runtime::IMAGE_TYPE_COLOR, runtime::RESOLUTION_640x480, 0,
                                         2, event, &stream));

    std::atomic<bool> stop{false};
    std::atomic<long> frames{0}, failed{0}, torn{0};
    std::thread library([&] {
        std::vector<uint32_t> copy(640 * 480);
        while (!stop) {
            if (os::waitForAny(1, &event, 100) != 0) continue;
            runtime::ImageFrame frame{};
            const runtime::Status fetched = sensor->getNextImageFrame(stream, 0, &frame);
            if (fetched == runtime::STATUS_NO_FRAME_READY) continue;
            if (runtime::failed(fetched) || frame.frameBuffer == nullptr) {
                ++failed;
                continue;
            }
            runtime::LockedFrame locked{};
            if (runtime::failed(frame.frameBuffer->lockFrame(0, &locked, nullptr, 0)) ||
                locked.bits == nullptr || locked.size != 640 * 480 * 4) {
                ++failed;
            } else {
                // A stamped frame is one word throughout (infrared shown as its grey).
                std::memcpy(copy.data(), locked.bits, copy.size() * 4);
                for (uint32_t word : copy) {
                    if (word != copy[0]) {
                        ++torn;
                        break;
                    }
                }
                ++frames;
            }
            frame.frameBuffer->unlockFrame(0);
            if (runtime::failed(sensor->releaseImageFrame(stream, &frame))) ++failed;
        }
    });

    torvexa::test::FakeJni jni;
    int switches = 0;
    std::string refused;
    for (; switches < 300 && refused.empty(); ++switches) {
        const jstring problem = setInfrared(jni.env(), nullptr, switches % 2 == 0);
        if (problem != nullptr) refused = jni.utf8(problem);
        jni.returnFromNative();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    library.join();
    sensor->release();

    EXPECT_EQ("", refused) << "after " << switches << " switches";
    EXPECT_EQ(0, failed.load()) << "camera calls that failed";
    EXPECT_EQ(0, torn.load()) << "frames of two kinds or numbers";
    EXPECT_GT(frames.load(), 100) << "frames taken";
    EXPECT_EQ(std::vector<std::string>{}, jni.violations());
}

}  // namespace
}  // namespace torvexa::recorder::test

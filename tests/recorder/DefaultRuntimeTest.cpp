// Windows only: with no runtime given, the recording runtime loads the system folder's
// Kinect10.dll, where the sensor's runtime installs. The test prefix has none there, so every
// runtime call fails, the caller goes on, and standard error names the file that was tried.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CapturedOutput.h"
#include "Files.h"
#include "Kinect10Exports.h"
#include "Process.h"

namespace torvexa::recorder::test {
namespace {

// What `call` writes to the C runtime's standard error, which the recording runtime shares
// with this program (both use msvcrt.dll).
std::string standardErrorOf(const std::function<void()>& call) {
    return torvexa::testing::outputOf(2, call);
}

std::string systemFolderRuntime() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    std::wstring path = std::wstring(folder, length) + L"\\Kinect10.dll";
    std::string out(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr,
                                                            0, nullptr, nullptr)),
                    '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, &out[0], static_cast<int>(out.size()),
                        nullptr, nullptr);
    out.pop_back();  // the terminating NUL
    return out;
}

TEST(RecordingRuntime, WithNoRuntimeGivenTriesTheSystemFoldersAndSaysWhichFailed) {
    SetEnvironmentVariableW(L"TORVEXA_RECORDER", nullptr);
    const std::string expected = systemFolderRuntime();
    ASSERT_EQ(-1, os::fileSize(expected)) << "the prefix has a runtime in its system folder";
    const Kinect10 recorder = Kinect10::load(recordingRuntimePath());
    ASSERT_TRUE(recorder.isRuntime() && recorder.isSimulator()) << recorder.error;

    const runtime::Status notFound = static_cast<runtime::Status>(0x8007007Eu);
    int32_t count = -7;
    runtime::Status status = 0;
    const std::string said = standardErrorOf([&] { status = recorder.getSensorCount(&count); });
    EXPECT_EQ(notFound, status);
    EXPECT_EQ(-7, count) << "written by a runtime that is not there";
    EXPECT_NE(std::string::npos,
              said.find("Torvexa recorder: cannot load the runtime " + expected + ": error 126"))
        << said;

    runtime::Sensor* sensor = nullptr;
    EXPECT_EQ(notFound, recorder.createSensorByIndex(0, &sensor));
    EXPECT_EQ(nullptr, sensor);
    EXPECT_EQ(-1, recorder.configure("")) << "a control function without a runtime to reach";
}

}  // namespace
}  // namespace torvexa::recorder::test

// Runs under Wine: the way the Java class chooses the runtime (torvexa.runtime). A
// Kinect10.dll sits where the loader finds one first (beside this program, as the system
// folder's would be for a JVM), and another in a folder on no search path. Loading the second
// by its full path before Torvexa.dll must make Torvexa.dll's import bind to it: then one
// Kinect10.dll is loaded, the chosen one, and init talks to it.
#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>
#include <jni.h>

#include <cwchar>
#include <string>
#include <vector>

#include "CallLogText.h"
#include "FakeJni.h"
#include "JniExportName.h"
#include "KinectRuntime.h"
#include "SimulatorControl.h"

namespace {

using torvexa::test::FakeJni;
using torvexa::testing::jniExportName;

using InitFn = void(JNICALL*)(JNIEnv*, jobject);

std::wstring programFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

std::wstring lower(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(towlower(c));
    return text;
}

// The full paths of the modules loaded under the name Kinect10.dll.
std::vector<std::wstring> runtimesLoaded() {
    HMODULE modules[1024];
    DWORD bytes = 0;
    std::vector<std::wstring> runtimes;
    if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &bytes)) return runtimes;
    for (DWORD i = 0; i < bytes / sizeof(HMODULE); ++i) {
        wchar_t path[MAX_PATH];
        const DWORD length = GetModuleFileNameW(modules[i], path, MAX_PATH);
        const std::wstring file(path, length);
        const std::wstring name = lower(file.substr(file.find_last_of(L"\\/") + 1));
        if (name == L"kinect10.dll") runtimes.push_back(lower(file));
    }
    return runtimes;
}

TEST(PreloadedRuntime, TorvexaBindsToTheRuntimeLoadedFirst) {
    const std::wstring folder = programFolder();
    const std::wstring chosenFolder = folder + L"\\preloaded-runtime";
    const std::wstring chosen = chosenFolder + L"\\Kinect10.dll";
    CreateDirectoryW(chosenFolder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((folder + L"\\Kinect10.dll").c_str(), chosen.c_str(), FALSE));
    ASSERT_TRUE(runtimesLoaded().empty());

    HMODULE runtime = LoadLibraryW(chosen.c_str());
    ASSERT_NE(nullptr, runtime);
    auto configure = reinterpret_cast<torvexa::runtime::SimulatorConfigure>(reinterpret_cast<void*>(
        GetProcAddress(runtime, torvexa::runtime::NAME_SIMULATOR_CONFIGURE)));
    auto callLog = reinterpret_cast<torvexa::runtime::SimulatorCallLog>(reinterpret_cast<void*>(
        GetProcAddress(runtime, torvexa::runtime::NAME_SIMULATOR_CALL_LOG)));
    ASSERT_NE(nullptr, configure);
    ASSERT_NE(nullptr, callLog);
    ASSERT_EQ(0, configure("frameRate=manual"));

    HMODULE torvexa = LoadLibraryW((folder + L"\\Torvexa.dll").c_str());
    ASSERT_NE(nullptr, torvexa);
    EXPECT_EQ(std::vector<std::wstring>{lower(chosen)}, runtimesLoaded())
        << "the Kinect10.dll beside the program was loaded as well";

    auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(
        GetProcAddress(torvexa, jniExportName("Java_torvexa_Torvexa_init").c_str())));
    ASSERT_NE(nullptr, init);
    FakeJni fake;
    init(fake.env(), fake.newTorvexa());
    const std::string log = torvexa::testing::callLogText(callLog);
    EXPECT_NE(std::string::npos, log.find("getSensorCount -> 0x00000000")) << log;
    EXPECT_NE(std::string::npos, log.find("enableSkeletonTracking 0 handle 0 -> 0x00000000"))
        << log;
}

}  // namespace

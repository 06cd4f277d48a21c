// Drives the library through a session of frames delivered by hand and prints, for each
// frame, digests of everything its getters show: the colour image, the depth image, the mask
// and the joint table. Run live through the recording runtime, it records the session; run
// on the simulated sensor playing that recording, it must print the same lines. The same
// program is built for the host and both Windows builds, so a recording made by one build is
// played by another.
//
//   session_digests record RECORDING_RUNTIME SIMULATED_RUNTIME FILE FRAMES
//   session_digests play SIMULATED_RUNTIME FILE FRAMES
//   session_digests live SIMULATED_RUNTIME FRAMES
//   session_digests companion COMPANION_RUNTIME SIMULATED_RUNTIME FRAMES
//   session_digests steps SIMULATED_RUNTIME FILE
//
// live runs the library on the simulated runtime directly; companion with the companion
// runtime in between, none of its features used (no recording, no frames kept, no control).
// Both then print, after the frames, the simulator's call log of the whole session, one
// "call " line each: the two runs must print the same lines. steps plays the recording (of
// 12 frames or more) steered by simulatorPlayback, forwards and back (STEPS below), and
// prints each frame it moved to under the number it had live: each line must be the live
// run's line of that frame.
//
// Exit status: 0 when every frame was served, 1 when something failed (said on stderr).
#include <jni.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CallLogText.h"
#include "FakeJni.h"
#include "Fnv1a.h"
#include "JniExportName.h"
#include "KinectRuntime.h"
#include "Modules.h"
#include "RecorderControl.h"
#include "SimulatorControl.h"
#include "SimulatorPlayback.h"

namespace {

using torvexa::test::FakeJni;
using torvexa::testing::fnv1a;
using torvexa::testing::jniExportName;

using InitFn = void(JNICALL*)(JNIEnv*, jobject);
using ImageFn = jintArray(JNICALL*)(JNIEnv*, jobject);
using torvexa::runtime::NAME_RECORDER_START;
using torvexa::runtime::NAME_RECORDER_STOP;
using torvexa::runtime::NAME_RECORDER_USE_RUNTIME;
using torvexa::runtime::NAME_SIMULATOR_CALL_LOG;
using torvexa::runtime::NAME_SIMULATOR_CLEAR_CALL_LOG;
using torvexa::runtime::NAME_SIMULATOR_CONFIGURE;
using torvexa::runtime::NAME_SIMULATOR_DELIVER;
using torvexa::runtime::NAME_SIMULATOR_PLAYBACK;
using torvexa::runtime::RecorderStart;
using torvexa::runtime::RecorderStop;
using torvexa::runtime::RecorderUseRuntime;
using torvexa::runtime::SimulatorCallLog;
using torvexa::runtime::SimulatorClearCallLog;
using torvexa::runtime::SimulatorConfigure;
using torvexa::runtime::SimulatorDeliver;
using torvexa::runtime::SimulatorPlayback;

// The runtime is loaded by its path before the library, so that the library's import of the
// runtime binds to it, as the Java class does.
void* openModule(const std::string& path) { return torvexa::os::loadModule(path).handle; }
void* symbol(void* module, const char* name) { return torvexa::os::moduleFunction(module, name); }

// The library beside this program.
std::string libraryPath(const char* program) {
    const std::string self = program;
    const size_t slash = self.find_last_of("/\\");
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/" +
           torvexa::os::libraryFileName("Torvexa");
}

template <typename Fn>
Fn find(void* module, const std::string& name) {
    auto found = reinterpret_cast<Fn>(symbol(module, name.c_str()));
    if (found == nullptr) {
        std::fprintf(stderr, "session_digests: %s is missing\n", name.c_str());
        std::exit(1);
    }
    return found;
}

struct Session {
    void* runtime = nullptr;
    void* library = nullptr;
    SimulatorCallLog callLog = nullptr;
    SimulatorClearCallLog clearLog = nullptr;
    SimulatorDeliver deliver = nullptr;
    InitFn init = nullptr;
    ImageFn image[3] = {};  // Nui_GetImage, Nui_GetDepth, Nui_GetMask
    InitFn figure = nullptr;

    void loadLibrary(const char* program) {
        library = openModule(libraryPath(program));
        if (library == nullptr) {
            std::fprintf(stderr, "session_digests: cannot load %s\n", libraryPath(program).c_str());
            std::exit(1);
        }
        init = find<InitFn>(library, jniExportName("Java_torvexa_Torvexa_init"));
        image[0] = find<ImageFn>(library, jniExportName("Java_torvexa_Torvexa_Nui_1GetImage"));
        image[1] = find<ImageFn>(library, jniExportName("Java_torvexa_Torvexa_Nui_1GetDepth"));
        image[2] = find<ImageFn>(library, jniExportName("Java_torvexa_Torvexa_Nui_1GetMask"));
        figure = find<InitFn>(library, jniExportName("Java_torvexa_Torvexa_getFigure"));
        callLog = find<SimulatorCallLog>(runtime, NAME_SIMULATOR_CALL_LOG);
        clearLog = find<SimulatorClearCallLog>(runtime, NAME_SIMULATOR_CLEAR_CALL_LOG);
        deliver = find<SimulatorDeliver>(runtime, NAME_SIMULATOR_DELIVER);
    }

    std::string log() const { return torvexa::testing::callLogText(callLog); }
};

size_t count(const std::string& text, const std::string& line) {
    size_t found = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++found;
    return found;
}

// The joint table as getFigure writes it into a fresh float[6][21][5].
uint64_t jointDigest(FakeJni& fake, const Session& session, jobject self) {
    jobjectArray joints = fake.newJoints(6, 0.0f);
    fake.setObject(self, "joints", joints);
    session.figure(fake.env(), self);
    uint64_t hash = fnv1a(nullptr, 0);
    for (int s = 0; s < 6; ++s)
        for (int r = 0; r < FakeJni::JOINT_ROWS; ++r)
            for (int c = 0; c < FakeJni::JOINT_COLUMNS; ++c) {
                const float value = fake.joint(joints, s, r, c);
                hash = fnv1a(&value, sizeof value, hash);
            }
    fake.returnFromNative();
    return hash;
}

// The commands of steps, each followed by one frame delivered: from the start, forwards and
// back a frame at a time, seeks and longer steps either way.
struct Step {
    uint32_t command;
    int64_t value;
};
constexpr Step STEPS[] = {
    {SIMULATOR_PLAYBACK_STATUS, 0}, {SIMULATOR_PLAYBACK_STEP, 1},
    {SIMULATOR_PLAYBACK_STEP, 1},   {SIMULATOR_PLAYBACK_STEP, -1},
    {SIMULATOR_PLAYBACK_STEP, -1},  {SIMULATOR_PLAYBACK_SEEK_FRAME, 6},
    {SIMULATOR_PLAYBACK_STEP, 1},   {SIMULATOR_PLAYBACK_STEP, -2},
    {SIMULATOR_PLAYBACK_STEP, 3},   {SIMULATOR_PLAYBACK_SEEK_FRAME, 11},
    {SIMULATOR_PLAYBACK_STEP, -4},  {SIMULATOR_PLAYBACK_STEP, 1},
    {SIMULATOR_PLAYBACK_STEP, -20},
};
constexpr int STEP_COUNT = sizeof STEPS / sizeof STEPS[0];

// Delivers `frames` frames of every stream, one at a time, and prints what the getters show
// once the library has taken each. With `playback`, before each frame it gives that frame's
// command of STEPS, and labels the frame by the recording's frame it moved to, counted from
// 1 as the live run counted them.
int run(Session& session, int frames, SimulatorPlayback playback = nullptr) {
    FakeJni fake;
    jobject self = fake.newTorvexa();
    session.init(fake.env(), self);
    fake.returnFromNative();
    if (fake.getLong(self, "ptr") == 0) {
        std::fprintf(stderr, "session_digests: init stored no context\n");
        return 1;
    }
    uint64_t joints = jointDigest(fake, session, self);
    std::string calls;  // the whole session's, gathered before each clearing
    for (int frame = 1; frame <= frames; ++frame) {
        calls += session.log();
        session.clearLog();
        int64_t label = frame;
        if (playback != nullptr) {
            int64_t state[SIMULATOR_PLAYBACK_STATE_COUNT] = {};
            if (playback(STEPS[frame - 1].command, STEPS[frame - 1].value, state,
                         SIMULATOR_PLAYBACK_STATE_COUNT) != 0) {
                std::fprintf(stderr, "session_digests: step %d: simulatorPlayback failed\n", frame);
                return 1;
            }
            // Before the first frame is handed out the position is -1: the first comes.
            label = std::max<int64_t>(state[SIMULATOR_PLAYBACK_FRAME], 0) + 1;
        }
        if (session.deliver(0, 7) != 0) {
            std::fprintf(stderr, "session_digests: frame %d: simulatorDeliver failed\n", frame);
            return 1;
        }
        // Every image is published before its frame is handed back; the joint table just
        // after the smoothing call, so it is read until it changes (or a while has passed,
        // for a frame whose joints are those of the one before).
        const char* const handBacks[] = {"releaseImageFrame 0 depth -> ",
                                         "releaseImageFrame 0 color -> ",
                                         "smoothSkeletonFrame 0 null -> "};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (const char* line : handBacks) {
            while (count(session.log(), line) < 1) {
                if (std::chrono::steady_clock::now() > deadline) {
                    std::fprintf(stderr, "session_digests: frame %d: no \"%s\" in:\n%s\n", frame,
                                 line, session.log().c_str());
                    return 1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        const uint64_t before = joints;
        for (int wait = 0; wait < 100 && (joints = jointDigest(fake, session, self)) == before;
             ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::printf("frame %lld", static_cast<long long>(label));
        const char* const names[] = {"colour", "depth", "mask"};
        for (int i = 0; i < 3; ++i) {
            const jintArray image = session.image[i](fake.env(), self);
            const std::vector<jint> values = fake.ints(image);
            std::printf(" %s %016llx", names[i],
                        static_cast<unsigned long long>(
                            fnv1a(values.data(), values.size() * sizeof(jint))));
            fake.returnFromNative();
        }
        std::printf(" joints %016llx\n", static_cast<unsigned long long>(joints));
    }
    calls += session.log();
    for (size_t at = 0; at < calls.size();) {
        const size_t end = calls.find('\n', at);
        std::printf("call %s\n", calls.substr(at, end - at).c_str());
        at = end == std::string::npos ? calls.size() : end + 1;
    }
    std::fflush(stdout);
    return 0;
}

using ProblemFn = jstring(JNICALL*)(JNIEnv*, jclass);

// What the companion's torvexa.Companion.nativeProblem says now.
std::string companionProblem(void* companion) {
    const auto problem = find<ProblemFn>(
        companion, torvexa::os::jniExportName("Java_torvexa_Companion_nativeProblem", 8));
    FakeJni fake;
    const jstring said = problem(fake.env(), fake.classObject("torvexa/Companion"));
    const std::string words = said != nullptr ? fake.utf8(said) : "(null)";
    fake.returnFromNative();
    return words;
}

}  // namespace

// The simulated runtime at `runtime` playing `recording` a frame a delivery to its end, and
// the library loaded over it; false, said on standard error, if either step fails.
bool startPlayback(Session& session, const char* program, const char* runtime,
                   const char* recording) {
    session.runtime = openModule(runtime);
    if (session.runtime == nullptr) {
        std::fprintf(stderr, "session_digests: cannot load %s\n", runtime);
        return false;
    }
    const std::string settings =
        std::string("frameRate=manual;playback.end=stop;playback=") + recording;
    if (find<SimulatorConfigure>(session.runtime, NAME_SIMULATOR_CONFIGURE)(settings.c_str()) !=
        0) {
        std::fprintf(stderr, "session_digests: the simulator refuses %s\n", settings.c_str());
        return false;
    }
    session.loadLibrary(program);
    return true;
}

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    Session session;
    if (mode == "record" && argc == 6) {
        session.runtime = openModule(argv[2]);
        if (session.runtime == nullptr) {
            std::fprintf(stderr, "session_digests: cannot load %s\n", argv[2]);
            return 1;
        }
        if (find<RecorderUseRuntime>(session.runtime, NAME_RECORDER_USE_RUNTIME)(argv[3]) != 0 ||
            find<SimulatorConfigure>(session.runtime,
                                     NAME_SIMULATOR_CONFIGURE)("frameRate=manual") != 0 ||
            find<RecorderStart>(session.runtime, NAME_RECORDER_START)(argv[4]) != 0) {
            std::fprintf(stderr, "session_digests: cannot record %s through %s over %s\n", argv[4],
                         argv[2], argv[3]);
            return 1;
        }
        session.loadLibrary(argv[0]);
        const int status = run(session, std::atoi(argv[5]));
        find<RecorderStop>(session.runtime, NAME_RECORDER_STOP)();
        return status;
    }
    if (mode == "play" && argc == 5) {
        if (!startPlayback(session, argv[0], argv[2], argv[3])) return 1;
        return run(session, std::atoi(argv[4]));
    }
    if (mode == "steps" && argc == 4) {
        if (!startPlayback(session, argv[0], argv[2], argv[3])) return 1;
        return run(session, STEP_COUNT,
                   find<SimulatorPlayback>(session.runtime, NAME_SIMULATOR_PLAYBACK));
    }
    if (mode == "live" && argc == 4) {
        session.runtime = openModule(argv[2]);
        if (session.runtime == nullptr) {
            std::fprintf(stderr, "session_digests: cannot load %s\n", argv[2]);
            return 1;
        }
        session.loadLibrary(argv[0]);
        if (find<SimulatorConfigure>(session.runtime,
                                     NAME_SIMULATOR_CONFIGURE)("frameRate=manual") != 0) {
            return 1;
        }
        return run(session, std::atoi(argv[3]));
    }
    if (mode == "companion" && argc == 5) {
        // The companion first, then the library, whose import it serves; only then the first
        // call, which makes the companion load the simulated runtime as a second module.
        session.runtime = openModule(argv[2]);
        if (session.runtime == nullptr ||
            find<RecorderUseRuntime>(session.runtime, NAME_RECORDER_USE_RUNTIME)(argv[3]) != 0) {
            std::fprintf(stderr, "session_digests: cannot use %s over %s\n", argv[2], argv[3]);
            return 1;
        }
        session.loadLibrary(argv[0]);
        if (find<SimulatorConfigure>(session.runtime,
                                     NAME_SIMULATOR_CONFIGURE)("frameRate=manual") != 0) {
            return 1;
        }
        // The companion must see the library's calls: it says no sensor was asked for before
        // init, and nothing once frames arrive.
        const std::string before = companionProblem(session.runtime);
        const int status = run(session, std::atoi(argv[4]));
        const std::string after = companionProblem(session.runtime);
        if (before.find("no sensor has been asked for yet") != 0 || !after.empty()) {
            std::fprintf(stderr,
                         "session_digests: the library did not go through the companion: it "
                         "said \"%s\" before init and \"%s\" after the frames\n",
                         before.c_str(), after.c_str());
            return 1;
        }
        return status;
    }
    std::fprintf(stderr,
                 "usage: session_digests record RECORDING_RUNTIME SIMULATED_RUNTIME FILE FRAMES\n"
                 "       session_digests play SIMULATED_RUNTIME FILE FRAMES\n"
                 "       session_digests steps SIMULATED_RUNTIME FILE\n"
                 "       session_digests live SIMULATED_RUNTIME FRAMES\n"
                 "       session_digests companion COMPANION_RUNTIME SIMULATED_RUNTIME FRAMES\n");
    return 2;
}

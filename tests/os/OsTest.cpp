// The operating-system layer on this system (natively on the host, under Wine for the Windows
// builds): files, folders and the environment under names outside any code page, modules
// found by their paths, and the small path helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "Clock.h"
#include "Events.h"
#include "Files.h"
#include "Modules.h"
#include "Process.h"
#include "RuntimeStrings.h"
#include "Threads.h"

namespace torvexa::os {
namespace {

// e acute, zhe, water and a face outside the Basic Multilingual Plane, in UTF-8.
const std::string NAME = "os-test-\xc3\xa9\xd0\xb6\xe6\xb0\xb4\xf0\x9f\x98\x80";

// Building paths from the program's own folder keeps the tests independent of the directory they
// are started in.
std::string beside(const std::string& name) {
    return folderOf(programPath()) + pathSeparator() + name;
}

// The close is evaluated before `written`, so the file is closed even after a short write, and a
// failure that only shows up when buffered data is flushed still counts as a failed write.
bool writeText(const std::string& path, const std::string& text) {
    std::FILE* file = openFile(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// Returns at most the first 64 bytes, which is ample for the five and six byte texts used here. A
// file that won't open yields a readable marker, so the comparison in the caller fails with an
// explanation.
std::string readText(const std::string& path) {
    std::FILE* file = openFile(path, "rb");
    if (file == nullptr) return "(cannot be opened)";
    std::string text(64, '\0');
    text.resize(std::fread(&text[0], 1, text.size(), file));
    std::fclose(file);
    return text;
}

TEST(OsFiles, NamesOutsideTheCodePageReachTheirFiles) {
    const std::string folder = beside(NAME);
    ASSERT_TRUE(makeFolder(folder));
    ASSERT_TRUE(makeFolder(folder)) << "a folder that exists";
    const std::string file = folder + pathSeparator() + NAME + ".tvx";
    const std::string other = folder + pathSeparator() + "other-" + NAME;
    // Clears what an interrupted earlier run may have left, since the folder outlives the test.
    // The results go unchecked because normally neither file exists.
    removeFile(file);
    removeFile(other);
    EXPECT_EQ(-1, fileSize(file));
    EXPECT_EQ(nullptr, openFile(file, "rb"));

    ASSERT_TRUE(writeText(file, "first"));
    EXPECT_EQ(5, fileSize(file));
    EXPECT_EQ("first", readText(file));
    std::FILE* open = openFile(file, "rb");
    ASSERT_NE(nullptr, open);
    EXPECT_EQ(5, fileLength(open));
    // Skipping two of the five bytes of "first" leaves exactly the three that are read next,
    // "rst".
    EXPECT_TRUE(seekFile(open, 2));
    char rest[3] = {};
    EXPECT_EQ(3u, std::fread(rest, 1, 3, open));
    EXPECT_EQ("rst", std::string(rest, 3));
    std::fclose(open);

    ASSERT_TRUE(copyFile(file, other));
    EXPECT_EQ("first", readText(other));
    EXPECT_TRUE(sameFile(file, file));
    EXPECT_TRUE(sameFile(file, folder + pathSeparator() + "." + pathSeparator() + NAME + ".tvx"))
        << "another spelling of the same file";
    EXPECT_FALSE(sameFile(file, other)) << "a copy is another file";
    EXPECT_FALSE(sameFile(file, folder + pathSeparator() + "missing"));

    // The new text differs from "first" in content and length, so the checks below can tell a real
    // replacement from an untouched target. The target still exists here, so the move has to
    // overwrite it.
    ASSERT_TRUE(writeText(other, "second"));
    ASSERT_TRUE(replaceFile(other, file));
    EXPECT_EQ("second", readText(file)) << "replaced";
    EXPECT_EQ(-1, fileSize(other)) << "moved, not copied";
    EXPECT_TRUE(removeFile(file));
    EXPECT_EQ(-1, fileSize(file));
    EXPECT_FALSE(removeFile(file));
}

TEST(OsProcess, TheEnvironmentHoldsAnyText) {
    // The process id keeps the name apart from inherited variables and parallel runs; the next
    // check needs it unset.
    const std::string name = "TORVEXA_OS_TEST_" + std::to_string(processId());
    EXPECT_FALSE(environmentVariable(name.c_str()).has_value());
    setEnvironmentVariable(name.c_str(), "playback=" + NAME);
    EXPECT_EQ("playback=" + NAME, environmentVariable(name.c_str()).value_or("(unset)"));
    EXPECT_GT(residentKilobytes(), 0);
}

// A runtime's strings (UTF-16 on Windows, whole characters on the host) read as UTF-8, as the
// doctor prints a sensor's ids and a program names one: every length of UTF-8 character, a
// character beyond the first 65536 (a pair of surrogates on Windows), control characters and
// a lone surrogate as '?', and a limit in characters.
TEST(OsRuntimeStrings, ReadAsUtf8) {
#if WCHAR_MAX > 0xFFFF
    const wchar_t* face = L"\U0001F600";
    // With wide characters of 32 bits the lone surrogate case is replaced by plain text, which
    // must come through unchanged.
    const wchar_t* lone = L"ab";
#else
    // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00.
    const wchar_t* face = L"\xd83d\xde00";
    // The literal is split because a hex escape takes every hex digit that follows, and the b
    // would become part of it.
    const wchar_t* lone = L"a\xd83d" L"b";
#endif
    const std::wstring mixed = std::wstring(L"Zo\u00eb-\u30bb\u30f3-") + face + L"!";
    const struct {
        const wchar_t* text;
        size_t limit;
        const char* utf8;
        bool cut;
    } cases[] = {
        {mixed.c_str(), 100, "Zo\xc3\xab-\xe3\x82\xbb\xe3\x83\xb3-\xf0\x9f\x98\x80!", false},
        {mixed.c_str(), 8, "Zo\xc3\xab-\xe3\x82\xbb\xe3\x83\xb3-\xf0\x9f\x98\x80", true},
        {mixed.c_str(), 3, "Zo\xc3\xab", true},
        {L"tab\there\u007f\u0085", 100, "tab?here??", false},
        {lone, 100, sizeof(wchar_t) == 2 ? "a?b" : "ab", false},
        {L"", 100, "", false},
        {nullptr, 100, "", false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a call that never writes the flag fails
        // the check.
        bool cut = !c.cut;
        EXPECT_EQ(c.utf8, runtimeStringUtf8(c.text, c.limit, &cut)) << c.utf8;
        EXPECT_EQ(c.cut, cut) << c.utf8;
    }
}

TEST(OsModules, FoundByPathWithTheirFunctions) {
    // The simulated runtime beside the test program, as a runtime is found: its two functions
    // by ordinal where the system has ordinals, by name elsewhere.
    const Module runtime = loadModule(beside(libraryFileName("Kinect10")));
    ASSERT_NE(nullptr, runtime.handle) << runtime.error;
    EXPECT_TRUE(sameFile(runtime.path, beside(libraryFileName("Kinect10")))) << runtime.path;
    EXPECT_NE(nullptr, moduleFunction(runtime.handle, uint16_t{5}, "getSensorCount"));
    EXPECT_NE(nullptr, moduleFunction(runtime.handle, uint16_t{6}, "createSensorByIndex"));
    EXPECT_NE(nullptr, moduleFunction(runtime, "simulatorConfigure"));
    EXPECT_EQ(nullptr, moduleFunction(runtime, "noSuchFunction"));
    // The way back: an address inside the module must lead to the module's file. Files are
    // compared rather than strings, since the two paths may be spelt differently.
    EXPECT_TRUE(
        sameFile(modulePathOf(moduleFunction(runtime, "simulatorConfigure")), runtime.path));
    // `beside` is compiled into the test program, so its address belongs to the program itself.
    EXPECT_TRUE(sameFile(programPath(), modulePathOf(reinterpret_cast<const void*>(&beside))));

    const Module missing = loadModule(beside("no-such-" + NAME));
    EXPECT_EQ(nullptr, missing.handle);
    EXPECT_FALSE(missing.error.empty());
    EXPECT_FALSE(missing.otherBitness);
    // Looking up a function in a module that failed to load gives null, so callers get one kind of
    // failure for both.
    EXPECT_EQ(nullptr, moduleFunction(missing, "simulatorConfigure"));

    // A file that is no module: the system's words name it (Windows' have a "%1" for it).
    const std::string text = beside("not-a-module-" + NAME + ".dll");
    ASSERT_TRUE(writeText(text, "not a module at all, but long enough to be read as one"));
    const Module broken = loadModule(text);
    EXPECT_EQ(nullptr, broken.handle);
    EXPECT_EQ(std::string::npos, broken.error.find("%1")) << broken.error;
    EXPECT_NE(std::string::npos, broken.error.find(text)) << broken.error;
    removeFile(text);
}

TEST(OsModules, PathsAndNames) {
    // A bare name gives "." rather than an empty string, so adding a separator and a name still
    // forms a relative path.
    EXPECT_EQ(".", folderOf("Kinect10.dll"));
    EXPECT_EQ("a" + std::string(1, pathSeparator()) + "b",
              folderOf("a" + std::string(1, pathSeparator()) + "b" + pathSeparator() + "c"));
    const bool windows = pathSeparator() == '\\';
    EXPECT_EQ(windows ? "Kinect10.dll" : "libKinect10.so", libraryFileName("Kinect10"));
    // 32-bit stdcall names carry a leading underscore and the size of the arguments in bytes, here
    // 8 for two pointers of 4 bytes.
    const bool decorated = windows && sizeof(void*) == 4;
    EXPECT_EQ(decorated ? "_Java_torvexa_Torvexa_init@8" : "Java_torvexa_Torvexa_init",
              jniExportName("Java_torvexa_Torvexa_init", 8));
    EXPECT_EQ(windows, !systemFolder().empty());
    const std::string sep(1, pathSeparator());
    EXPECT_TRUE(hasFileName("a" + sep + "b" + sep + "Kinect10.dll", "Kinect10.dll"));
    EXPECT_TRUE(hasFileName("Kinect10.dll", "Kinect10.dll"));
    EXPECT_EQ(windows, hasFileName("a" + sep + "KINECT10.DLL", "Kinect10.dll")) << "the case";
    // The whole last component has to match: neither a longer name ending in it, nor one beginning
    // with it, nor a folder of that name counts.
    EXPECT_FALSE(hasFileName("a" + sep + "xKinect10.dll", "Kinect10.dll"));
    EXPECT_FALSE(hasFileName("a" + sep + "Kinect10.dll.old", "Kinect10.dll"));
    EXPECT_FALSE(hasFileName("Kinect10.dll" + sep + "version.dll", "Kinect10.dll"));
}

// Thread entry that receives the event as its parameter. The delay makes it likely that the other
// thread is already blocked in its wait when the event is set.
void setLater(void* event) {
    sleepMilliseconds(20);
    setEvent(event);
}

TEST(OsThreads, AThreadSetsAnEventThatAWaitSees) {
    // Index 0 is manual-reset and index 1 auto-reset; the indices expected below rely on this
    // order.
    Handle events[2] = {createEvent(true), createEvent(false)};
    ASSERT_NE(nullptr, events[0]);
    ASSERT_NE(nullptr, events[1]);
    EXPECT_EQ(WAIT_TIMED_OUT, waitForAny(2, events, 0));
    Thread thread;
    const uint64_t before = monotonicMicroseconds();
    ASSERT_TRUE(thread.start(&setLater, events[1]));
    EXPECT_FALSE(thread.start(&setLater, events[1])) << "one thread an object";
    EXPECT_EQ(1u, waitForAny(2, events, 10000));
    thread.join();
    // The clock was read before the thread started, so the span covers its whole sleep of 20 ms;
    // the bound of 15 ms leaves room for a coarse timer.
    EXPECT_GE(monotonicMicroseconds() - before, 15000u);
    EXPECT_EQ(WAIT_TIMED_OUT, waitForAny(2, events, 0)) << "an auto-reset event, consumed";
    setEvents(2, events);
    EXPECT_EQ(0u, waitForAny(2, events, 0));
    EXPECT_EQ(0u, waitForAny(2, events, 0)) << "a manual-reset event stays set";
    // Both waits above reported index 0, so the auto-reset event behind it was not consumed. Once
    // event 0 is cleared, that kept signal is reported as index 1.
    resetEvent(events[0]);
    EXPECT_EQ(1u, waitForAny(2, events, 0));

    Mutex mutex;
    Condition condition;
    const uint64_t start = monotonicMilliseconds();
    {
        Guard guard(mutex);
        // The mutex must be held when the wait begins. Only a generous upper bound is checked
        // afterwards, as a condition may also wake early.
        condition.waitFor(mutex, 30);
    }
    EXPECT_LT(monotonicMilliseconds() - start, 5000u) << "a wait with nothing to wake it ends";
}

}  // namespace
}  // namespace torvexa::os

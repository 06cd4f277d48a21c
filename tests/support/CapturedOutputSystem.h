// What CapturedOutput.cpp needs of the system, one implementation a system:
// CapturedOutputHost.cpp (POSIX), CapturedOutputWin32.cpp (the C runtime's own calls, in
// msvcrt.dll, which the DLLs under test use too).
#pragma once

#include <string>

namespace torvexa::testing::capture {

// Creates a new file to capture into, open for reading and writing, in text mode if asked for
// and the system has one; stores its path. Returns its descriptor, -1 if it cannot be made.
int createFile(std::string& path, bool text);
// dup(): a new descriptor for what fd refers to; -1 on failure.
int duplicate(int fd);
// dup2(): makes `to` refer to what `from` does.
bool redirect(int from, int to);
void closeDescriptor(int fd);

}  // namespace torvexa::testing::capture

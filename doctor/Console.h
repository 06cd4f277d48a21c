// The doctor's console. On Windows a double click gives the doctor a console window of its own,
// which closes the moment the process ends, before anyone has read the verdict; and a console
// shows what is written to it in its code page, which may not hold what the report holds (the
// paths and the sensor's ids, in UTF-8). One backend a system (win32/, posix/).
#pragma once

namespace torvexa::doctor {

// Makes the console, if standard output is one, show UTF-8.
void prepareConsole();

// Whether the doctor's console is its own, the window closing as it ends: it writes to a
// console and no other process (a command prompt) shares it. Never when standard input or
// output is a file or a pipe, so that nothing that runs the doctor is made to wait.
bool ownsItsConsole();

// Waits until a key is pressed in the console.
void waitForKey();

}  // namespace torvexa::doctor

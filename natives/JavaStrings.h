// Java strings for the natives of the runtimes' Java classes (torvexa.Recorder,
// torvexa.Simulator), in the UTF-8 that the control functions take. The VM's own UTF-8
// (GetStringUTFChars) is modified UTF-8: a character outside the Basic Multilingual Plane comes
// out as two three-byte surrogates, which no system's file API takes, so a path holding one
// would name another file. These take the string as UTF-16 (GetStringChars) and encode it.
#pragma once

#include <jni.h>

#include <cstddef>
#include <string>

namespace torvexa::natives {

// UTF-8 of UTF-16 text; false for an unpaired surrogate or a NUL (a path or a setting with a
// NUL in it would be cut short there), leaving `out` empty.
bool utf8FromUtf16(const jchar* text, size_t length, std::string& out);

// The string in UTF-8; false for a null string, one that utf8FromUtf16 refuses, or one the VM
// could not hand over (an OutOfMemoryError is then pending).
bool utf8Of(JNIEnv* env, jstring text, std::string& out);

}  // namespace torvexa::natives

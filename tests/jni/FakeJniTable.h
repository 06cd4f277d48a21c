// The function table behind FakeJni's JNIEnv: every slot is a JNICALL function of exactly the
// type jni.h gives it, so that a stray call also unwinds correctly under the 32-bit Windows
// stdcall convention.
#pragma once

#include <jni.h>

namespace torvexa::test::fakejni {

// Fills every slot: the functions FakeJni.h lists work on the environment's state (found
// through FakeJni::State::of), every other one records "unexpected <slot>" and returns zero.
void fillFunctionTable(JNINativeInterface_& table);

}  // namespace torvexa::test::fakejni

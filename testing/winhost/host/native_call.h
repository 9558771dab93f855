// Calling into the library as a 32-bit Windows JVM does: every native method
// and JNI_OnLoad/JNI_OnUnload through the standard calling convention, with
// the arguments' words pushed right to left (a long or double as two words,
// low first), the stack pointer checked around the call, and the native's
// local frame made before and ended after it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vm/vm.h"

namespace winhost {

struct CallOutcome {
    uint32_t eax = 0;
    uint32_t edx = 0;
    int32_t espDelta = 0;    // 0: the callee removed exactly the arguments pushed
    uint32_t clobbered = 0;  // a register the callee must keep (EBX, EDI) was not kept
    double st0 = 0;          // a float or double result
    uint32_t returnsFloat = 0;
};

// Calls `fn` with `words` pushed right to left, the stack 16-byte aligned at
// the call as HotSpot aligns it, and measures what the callee removed.
extern "C" void winhost_call(const void* fn, const uint32_t* words, uint32_t count, CallOutcome* out);

struct NativeResult {
    Value value;
    Object* thrown = nullptr;  // what the native left pending (the Java caller's exception)
};

// Calls the native method `m` (linked on first use through vm.linker) on
// `receiver` (instance methods) with `args`, on the calling thread as a Java
// thread. Violations of the calling convention are recorded in `vm`.
NativeResult callNative(Vm& vm, Method& m, Object* receiver, const std::vector<Value>& args);

// Calls one of the library's entry points (JNI_OnLoad, JNI_OnUnload) named
// `name` in a native frame of its own, with `words`; its int result.
NativeResult callEntry(Vm& vm, const std::string& name, void* entry, const std::vector<uint32_t>& words,
                       int expectedBytes);

// The JNI names of a native method: "Java_<class>_<method>" and the long form
// with the mangled argument descriptors.
std::string jniShortName(const Method& m);
std::string jniLongName(const Method& m);

}  // namespace winhost

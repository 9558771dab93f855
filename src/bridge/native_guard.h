// No C++ exception may cross a native method's boundary. What reaches the
// guard becomes a Java error in the calling thread, never a silent neutral
// value: an allocation failure is an OutOfMemoryError, a thread the system
// refused is the OutOfMemoryError that Java itself throws for that, another
// failure of the system an InternalError that names it.
#pragma once
#include <jni.h>

#include <cstdio>
#include <new>
#include <system_error>

#include "bridge/native_exception.h"

namespace vornimp {

// java.lang.InternalError saying which call of the system failed and why.
inline void raiseSystemError(JNIEnv* env, const std::system_error& e) noexcept {
    char message[256];
    std::snprintf(message, sizeof message, "native system call failed: %s", e.what());
    // The system's text may be in any encoding: only its ASCII goes to Java.
    for (char* c = message; *c; ++c)
        if (static_cast<unsigned char>(*c) >= 0x80) *c = '?';
    raiseJavaError(env, "java/lang/InternalError", message);
}

// Raises the Java error for the C++ exception being handled.
inline void raiseCurrentException(JNIEnv* env) noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        raiseOutOfMemory(env, "native memory exhausted");
    } catch (const std::system_error& e) {
        // A thread the system refused (what std::thread throws then) is what
        // Java itself throws for that; any other failure of the system is
        // said as what it is.
        if (e.code() == std::errc::resource_unavailable_try_again)
            raiseOutOfMemory(
                env,
                "unable to create native thread: possibly out of memory or process/resource limits reached");
        else
            raiseSystemError(env, e);
    } catch (...) {
        raiseJavaError(env, "java/lang/InternalError", "unexpected failure in native code");
    }
}

template <typename R, typename F>
inline R guarded(JNIEnv* env, R neutral, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        raiseCurrentException(env);
        return neutral;
    }
}

template <typename F>
inline void guarded(JNIEnv* env, F&& body) noexcept {
    try {
        body();
    } catch (...) {
        raiseCurrentException(env);
    }
}

}  // namespace vornimp

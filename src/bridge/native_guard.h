// No C++ exception may cross a native method's boundary. What reaches the
// guard becomes a Java error in the calling thread, never a silent neutral
// value: an allocation failure is an OutOfMemoryError, a thread the system
// refused is the OutOfMemoryError that Java itself throws for that.
#pragma once
#include <jni.h>

#include <new>
#include <system_error>

#include "bridge/native_exception.h"

namespace vornimp {

// Raises the Java error for the C++ exception being handled.
inline void raiseCurrentException(JNIEnv* env) noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        raiseOutOfMemory(env, "native memory exhausted");
    } catch (const std::system_error&) {
        // What std::thread throws when the system refuses a thread.
        raiseOutOfMemory(
            env, "unable to create native thread: possibly out of memory or process/resource limits reached");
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

// KXPool's natives' bodies, which openInterface and closeInterface use too.
#pragma once
#include <jni.h>

namespace vornimp {

// KXPool.loadModule: the module handle as Java keeps it, 0 after a failure
// (reported, line 135, or an OutOfMemoryError).
jlong loadModule(JNIEnv* env, jstring directory, jstring file);

// KXPool.unloadModule: 1 when released, 0 for handle 0 or a failed release
// (reported, line 158). Ends a stream that uses the module first and waits
// for the calls into the module in flight, each at most
// kReleasePatienceMillis; a module still in use then stays mapped for good
// (reported as not released). Refused (reported, line 161) on a thread that
// is itself inside a call into the module or the stream's conversion.
jint unloadModule(JNIEnv* env, jlong handle);

}  // namespace vornimp

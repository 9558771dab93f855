// The import interface's process-wide handles, and the operations that the
// KXPool, KXConnection and ImportFramework natives share.
#pragma once
#include <jni.h>

#include <cstdint>

#include "../platform/dynamic_library.h"

namespace vornimp {

// Kept by openInterface, released by closeInterface.
extern platform::LibraryHandle moduleHandle;
// The connection every import method passes to the module.
extern int32_t connectionHandle;

// KXPool.loadModule: the module handle as Java keeps it, 0 after a failure
// (reported, line 135).
jlong loadModule(JNIEnv* env, jstring directory, jstring file);
// KXPool.unloadModule: 1 when released, 0 for handle 0 or a failed release
// (reported, line 158).
jint unloadModule(JNIEnv* env, jlong handle);
// KXConnection.connect: the connection handle sign-extended, 0 after a
// failure (reported, line 190).
jlong connect(JNIEnv* env, jstring login);
// KXConnection.disconnect (a module error text is reported, line 216).
void disconnect(JNIEnv* env, jlong connection);

}  // namespace vornimp

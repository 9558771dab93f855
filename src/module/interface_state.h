// The import interface's process-wide handles, and the operations that the
// KXPool, KXConnection and ImportFramework natives share.
#pragma once
#include <jni.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/dynamic_library.h"

namespace vornimp {

// Kept by openInterface, released by closeInterface.
extern std::atomic<platform::LibraryHandle> moduleHandle;
// The connection every import method passes to the module.
extern std::atomic<int32_t> connectionHandle;
// Held by whatever opens or closes the interface, so that two closes never
// release one module twice.
extern std::mutex interfaceMutex;

// KXPool.loadModule: the module handle as Java keeps it, 0 after a failure
// (reported, line 135, or an OutOfMemoryError).
jlong loadModule(JNIEnv* env, jstring directory, jstring file);
// KXPool.unloadModule: 1 when released, 0 for handle 0 or a failed release
// (reported, line 158). Waits for the calls into the module in flight and
// ends a stream that uses it first.
jint unloadModule(JNIEnv* env, jlong handle);
// KXConnection.connect: the connection handle sign-extended, 0 after a
// failure (reported, line 190, or an OutOfMemoryError).
jlong connect(JNIEnv* env, jstring login);
// KXConnection.disconnect (a module error text is reported, line 216).
void disconnect(JNIEnv* env, jlong connection);

// The library is going (JNI_OnUnload): ends the stream, then disconnects the
// interface's connection and releases its module, reporting nothing. When a
// stream's worker cannot be stopped within `patienceMillis` (it is stuck in
// the module), the worker is left behind and so are the module and the
// connection it works with, and this library stays mapped for it.
void shutDownInterface(int patienceMillis);

}  // namespace vornimp

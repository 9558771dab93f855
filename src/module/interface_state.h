// The import interface's process-wide handles, and the operations that the
// KXPool, KXConnection and ImportFramework natives share.
#pragma once
#include <jni.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/dynamic_library.h"
#include "platform/never_destroyed.h"

namespace vornimp {

// Kept by openInterface, released by closeInterface.
extern std::atomic<platform::LibraryHandle> moduleHandle;
// The connection every import method passes to the module.
extern std::atomic<int32_t> connectionHandle;
// Held while the two handles are set or taken together, so that two closes
// never release one module twice. Never held across a wait or a module call.
extern platform::NeverDestroyed<std::mutex> interfaceMutex;

// KXPool.loadModule: the module handle as Java keeps it, 0 after a failure
// (reported, line 135, or an OutOfMemoryError).
jlong loadModule(JNIEnv* env, jstring directory, jstring file);
// How long a release of the module waits for the calls in flight and for
// the stream's worker (each) before it leaves the module mapped.
inline constexpr int kReleasePatienceMillis = 1000;

// KXPool.unloadModule: 1 when released, 0 for handle 0 or a failed release
// (reported, line 158). Ends a stream that uses the module first and waits
// for the calls into the module in flight, each at most
// kReleasePatienceMillis; a module still in use then stays mapped for good
// (reported as not released). Refused (reported) on a thread that is itself
// inside a call into the module or the stream's conversion.
jint unloadModule(JNIEnv* env, jlong handle);
// KXConnection.connect: the connection handle sign-extended, 0 after a
// failure (reported, line 190, or an OutOfMemoryError).
jlong connect(JNIEnv* env, jstring login);
// KXConnection.disconnect (a module error text is reported, line 216).
void disconnect(JNIEnv* env, jlong connection);

// ImportFramework.openInterface: loads, then connects; no lock is held
// across either.
jboolean openInterface(JNIEnv* env, jstring directory, jstring file, jstring login);
// ImportFramework.closeInterface: ends the stream, disconnects, releases the
// module (the release's result). When the stream cannot be ended within the
// patience (its worker stays inside the module, or another thread's reader
// holds it), nothing is closed: the interface stays open as it was, for a
// later close, and the close returns 0 with the module reported as not
// released. Refused (reported) on a thread that is itself inside a call into
// the module or the stream's conversion.
jint closeInterface(JNIEnv* env);

// The library is going (JNI_OnUnload): ends the stream, then disconnects the
// interface's connection and releases its module, reporting nothing. When a
// stream's worker cannot be stopped within `patienceMillis` (it is stuck in
// the module), the worker is left behind and so are the module and the
// connection it works with, and this library stays mapped for it.
void shutDownInterface(int patienceMillis);

}  // namespace vornimp

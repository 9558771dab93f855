// vorn.server.kxgraphics.KXPool and KXConnection.
#include <jni.h>

#include "bridge/native_guard.h"
#include "module/interface_state.h"
#include "natives/native_definition.h"
#include "natives/object_stream.h"

using namespace vornimp;

VORNIMP_NATIVE(jlong, KXPool, loadModule)(JNIEnv* env, jobject, jstring directory, jstring file) {
    return guarded<jlong>(env, 0, [&] { return loadModule(env, directory, file); });
}

// Declared boolean or int on the Java side: a full int of 0 or 1 reads right either way.
VORNIMP_NATIVE(jint, KXPool, unloadModule)(JNIEnv* env, jobject, jlong handle) {
    const jint released = guarded<jint>(env, 0, [&] { return unloadModule(env, handle); });
    // Objects built in advance for a stream it ended go too.
    dropEndedStreamBatch(env);
    return released;
}

VORNIMP_NATIVE(jlong, KXConnection, connect)(JNIEnv* env, jobject, jstring login) {
    return guarded<jlong>(env, 0, [&] { return connect(env, login); });
}

VORNIMP_NATIVE(void, KXConnection, disconnect)(JNIEnv* env, jobject, jlong connection) {
    guarded(env, [&] { disconnect(env, connection); });
}

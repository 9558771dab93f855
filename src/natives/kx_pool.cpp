// vorn.server.kxgraphics.KXPool and KXConnection.
#include <jni.h>

#include "bridge/native_guard.h"
#include "module/interface_state.h"

using namespace vornimp;

extern "C" {

JNIEXPORT jlong JNICALL Java_vorn_server_kxgraphics_KXPool_loadModule(JNIEnv* env, jobject,
                                                                      jstring directory,
                                                                      jstring file) {
    return guarded<jlong>(env, 0, [&] { return loadModule(env, directory, file); });
}

// Declared boolean or int on the Java side: a full int of 0 or 1 reads right either way.
JNIEXPORT jint JNICALL Java_vorn_server_kxgraphics_KXPool_unloadModule(JNIEnv* env, jobject,
                                                                      jlong handle) {
    return guarded<jint>(env, 0, [&] { return unloadModule(env, handle); });
}

JNIEXPORT jlong JNICALL Java_vorn_server_kxgraphics_KXConnection_connect(JNIEnv* env, jobject,
                                                                         jstring login) {
    return guarded<jlong>(env, 0, [&] { return connect(env, login); });
}

JNIEXPORT void JNICALL Java_vorn_server_kxgraphics_KXConnection_disconnect(JNIEnv* env, jobject,
                                                                          jlong connection) {
    guarded(env, [&] { disconnect(env, connection); });
}

}  // extern "C"

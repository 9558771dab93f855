// vorn.admin.extimp.ImportFramework: opening and closing the import interface.
#include <jni.h>

#include "bridge/native_guard.h"
#include "bridge/text.h"
#include "module/interface_state.h"
#include "natives/native_definition.h"
#include "natives/object_stream.h"

using namespace vornimp;

VORNIMP_NATIVE(jboolean, ImportFramework, openInterface)
(JNIEnv* env, jobject, jstring directory, jstring file, jstring login) {
    return guarded<jboolean>(env, JNI_FALSE, [&] { return openInterface(env, directory, file, login); });
}

VORNIMP_NATIVE(jint, ImportFramework, closeInterface)(JNIEnv* env, jobject) {
    const jint closed = guarded<jint>(env, 0, [&] { return closeInterface(env); });
    // Objects built in advance for the stream it ended go too.
    dropEndedStreamBatch(env);
    return closed;
}

// A test build of the library may tell itself apart by its version text.
#ifndef VORNIMP_VERSION_TEXT
#define VORNIMP_VERSION_TEXT "13.1.0.0"
#endif

VORNIMP_NATIVE(jstring, ImportFramework, getVersion)(JNIEnv* env, jobject) {
    return guarded<jstring>(env, nullptr, [&] { return toJavaString(env, VORNIMP_VERSION_TEXT); });
}

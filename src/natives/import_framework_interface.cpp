// vorn.admin.extimp.ImportFramework: opening and closing the import interface.
#include <jni.h>

#include "../bridge/native_guard.h"
#include "../bridge/text.h"
#include "../module/interface_state.h"
#include "../module/module_entry_points.h"
#include "../store/stream_control.h"

using namespace vornimp;

extern "C" {

JNIEXPORT jboolean JNICALL Java_vorn_admin_extimp_ImportFramework_openInterface(
    JNIEnv* env, jobject, jstring directory, jstring file, jstring login) {
    return guarded<jboolean>(JNI_FALSE, [&]() -> jboolean {
        moduleHandle = handleFromJava(loadModule(env, directory, file));
        if (!moduleHandle) return JNI_FALSE;
        connectionHandle = static_cast<int32_t>(connect(env, login));
        return connectionHandle != 0 ? JNI_TRUE : JNI_FALSE;
    });
}

JNIEXPORT jint JNICALL Java_vorn_admin_extimp_ImportFramework_closeInterface(JNIEnv* env, jobject) {
    return guarded<jint>(0, [&]() -> jint {
        // The stream uses the connection: end it before the connection goes.
        if (connectionHandle != 0 || moduleHandle) endActiveStream();
        if (connectionHandle != 0) disconnect(env, connectionHandle);
        jint result = 0;
        if (moduleHandle) result = unloadModule(env, handleToJava(moduleHandle));
        moduleHandle = nullptr;
        connectionHandle = 0;
        return result;
    });
}

JNIEXPORT jstring JNICALL Java_vorn_admin_extimp_ImportFramework_getVersion(JNIEnv* env, jobject) {
    return guarded<jstring>(nullptr, [&] { return toJavaString(env, "13.1.0.0"); });
}

}  // extern "C"

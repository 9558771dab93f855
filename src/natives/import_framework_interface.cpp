// vorn.admin.extimp.ImportFramework: opening and closing the import interface.
#include <jni.h>

#include <mutex>

#include "bridge/native_guard.h"
#include "bridge/text.h"
#include "module/interface_state.h"
#include "module/module_entry_points.h"
#include "natives/native_definition.h"
#include "store/stream_control.h"

using namespace vornimp;

VORNIMP_NATIVE(jboolean, ImportFramework, openInterface)(
    JNIEnv* env, jobject, jstring directory, jstring file, jstring login) {
    return guarded<jboolean>(env, JNI_FALSE, [&]() -> jboolean {
        std::lock_guard<std::mutex> lock(interfaceMutex);
        platform::LibraryHandle library = handleFromJava(loadModule(env, directory, file));
        moduleHandle = library;
        if (!library) return JNI_FALSE;
        connectionHandle = static_cast<int32_t>(connect(env, login));
        return connectionHandle != 0 ? JNI_TRUE : JNI_FALSE;
    });
}

VORNIMP_NATIVE(jint, ImportFramework, closeInterface)(JNIEnv* env, jobject) {
    return guarded<jint>(env, 0, [&]() -> jint {
        std::lock_guard<std::mutex> lock(interfaceMutex);
        const int32_t connection = connectionHandle.exchange(0);
        platform::LibraryHandle library = moduleHandle.exchange(nullptr);
        // The stream uses the connection: end it before the connection goes.
        if (connection != 0 || library) endActiveStream();
        if (connection != 0) disconnect(env, connection);
        return library ? unloadModule(env, handleToJava(library)) : 0;
    });
}

VORNIMP_NATIVE(jstring, ImportFramework, getVersion)(JNIEnv* env, jobject) {
    return guarded<jstring>(env, nullptr, [&] { return toJavaString(env, "13.1.0.0"); });
}

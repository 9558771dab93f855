// vorn.admin.extimp.ImportFramework: opening and closing the import interface.
#include <jni.h>

#include "bridge/native_exception.h"
#include "bridge/native_guard.h"
#include "bridge/text.h"
#include "builder/stream_batch.h"
#include "module/interface_state.h"
#include "module/module_entry_points.h"
#include "module/module_loading.h"
#include "natives/kx_connection.h"
#include "natives/kx_pool.h"
#include "natives/native_definition.h"
#include "natives/version.h"
#include "store/stream_control.h"
#include "text/report_sites.h"

using namespace vornimp;

namespace {

jint closeInterface(JNIEnv* env);

// Loads, then connects; no lock is held across either. An interface that is
// open already is closed first: overwritten, its connection and module could
// never be released, and the natives would go on calling its module. When it
// cannot be closed (the close raised), nothing is opened and it stays open.
jboolean openInterface(JNIEnv* env, jstring directory, jstring file, jstring login) {
    if (connectionHandle.load() != 0 || moduleHandle.load()) {
        closeInterface(env);
        if (env->ExceptionCheck()) return JNI_FALSE;
    }
    // No lock across the module's calls: a load or a connect that never
    // returns must not hold up a close on another thread.
    platform::LibraryHandle library = handleFromJava(loadModule(env, directory, file));
    {
        std::lock_guard<std::mutex> lock(*interfaceMutex);
        moduleHandle = library;
    }
    if (!library) return JNI_FALSE;
    const int32_t connection = static_cast<int32_t>(connect(env, login));
    {
        std::lock_guard<std::mutex> lock(*interfaceMutex);
        connectionHandle = connection;
    }
    return connection != 0 ? JNI_TRUE : JNI_FALSE;
}

// Ends the stream, disconnects, releases the module (the release's result).
// When the stream cannot be ended within the patience (its worker stays
// inside the module, or another thread's reader holds it), nothing is
// closed: the interface stays open as it was, for a later close, and the
// close returns 0 with the module reported as not released. Refused
// (reported) on a thread that is itself inside a call into the module or the
// stream's conversion.
jint closeInterface(JNIEnv* env) {
    // From inside a call into the interface's module, or inside the
    // conversion of a stream's object, the close would wait for the calling
    // thread itself: it is refused, and the interface stays open.
    if (streamReadByThisThread() || thisThreadUses(moduleHandle.load())) {
        report(env, sites::kCloseFromInside, nullptr);
        return 0;
    }
    int32_t connection = 0;
    platform::LibraryHandle library = nullptr;
    takeInterface(connection, library);
    if (connection == 0 && !library) return 0;
    // The stream uses the connection: it ends before the connection goes.
    if (!endActiveStreamWithin(kReleasePatienceMillis)) {
        restoreInterface(connection, library);
        report(env, sites::kModuleNotReleased, nullptr);
        return 0;
    }
    if (connection != 0) disconnect(env, connection);
    return library ? unloadModule(env, handleToJava(library)) : 0;
}

}  // namespace

VORNIMP_NATIVE(jboolean, ImportFramework, openInterface)
(JNIEnv* env, jobject, jstring directory, jstring file, jstring login) {
    const jboolean opened =
        guarded<jboolean>(env, JNI_FALSE, [&] { return openInterface(env, directory, file, login); });
    // Objects built in advance for a stream that closing the open interface ended go too.
    builder::dropStaleBatch(env);
    return opened;
}

VORNIMP_NATIVE(jint, ImportFramework, closeInterface)(JNIEnv* env, jobject) {
    const jint closed = guarded<jint>(env, 0, [&] { return closeInterface(env); });
    // Objects built in advance for the stream it ended go too.
    builder::dropStaleBatch(env);
    return closed;
}

VORNIMP_NATIVE(jstring, ImportFramework, getVersion)(JNIEnv* env, jobject) {
    return guarded<jstring>(env, nullptr, [&] { return toJavaString(env, kVersionText); });
}

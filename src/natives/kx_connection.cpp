// vorn.server.kxgraphics.KXConnection: connecting through the loaded module.
#include "natives/kx_connection.h"

#include "bridge/native_exception.h"
#include "bridge/native_guard.h"
#include "bridge/text.h"
#include "module/interface_state.h"
#include "module/module_answer.h"
#include "module/module_entry_points.h"
#include "natives/native_definition.h"
#include "text/report_sites.h"

namespace vornimp {

jlong connect(JNIEnv* env, jstring login) {
    ModuleUse module;
    if (!module) return 0;
    NativeText text(env, login);
    // Never a login other than the caller's: out of memory is raised instead.
    if (!text) return 0;
    char* errorText = nullptr;
    const int32_t handle = module->EDIConnect(text.get(), &errorText);
    const ModuleText error(*module, errorText);
    if (handle != 0) return static_cast<jlong>(handle);
    // Without a text of the module the exception has no detail.
    if (error)
        report(env, sites::kLoginRefused, nullptr, error.get());
    else
        raiseAt(env, sites::kLoginRefused, nullptr, nullptr);
    return 0;
}

void disconnect(JNIEnv* env, jlong connection) {
    // The whole long: only 0 means no connection, whatever its low half.
    if (connection == 0) return;
    ModuleUse module;
    if (!module->EDIDisconnect) return;
    // Its low half goes to the module, 0 too.
    char* errorText = nullptr;
    module->EDIDisconnect(static_cast<int32_t>(connection), &errorText);
    const ModuleText error(*module, errorText);
    if (error) report(env, sites::kDisconnectFailed, nullptr, error.get());
}

}  // namespace vornimp

using namespace vornimp;

VORNIMP_NATIVE(jlong, KXConnection, connect)(JNIEnv* env, jobject, jstring login) {
    return guarded<jlong>(env, 0, [&] { return connect(env, login); });
}

VORNIMP_NATIVE(void, KXConnection, disconnect)(JNIEnv* env, jobject, jlong connection) {
    guarded(env, [&] { disconnect(env, connection); });
}

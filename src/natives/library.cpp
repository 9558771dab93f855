// Library load and unload: resolving and releasing the class descriptors, the
// Java builder's choice and the stream's batches, and the end of the import
// interface.
#include <jni.h>

#include "bridge/native_exception.h"
#include "bridge/native_guard.h"
#include "bridge/system_property.h"
#include "builder/path_choice.h"
#include "builder/stream_batch.h"
#include "descriptors/registry.h"
#include "module/interface_state.h"
#include "reader/wrapped_java_class.h"
#include "store/handshake.h"

using namespace vornimp;

namespace {
constexpr int kUnloadPatienceMillis = 1000;
}

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK || !env) return -1;
    // Out of memory on the way: the JVM throws that from System.load.
    return guarded<jint>(env, -1, [&] {
        // A failure is reported and the loop goes on; failures already
        // reported are held aside meanwhile, so that no lookup runs with an
        // exception pending. The JVM throws what is pending from System.load.
        PendingException failures(env);
        for (CachedJavaClass* descriptor : loadOrder) {
            descriptor->getWeakGlobalClassRef(env);
            failures.stash();
        }
        // The Java builder only over classes that all resolved; it raises
        // nothing and publishes its choice as system properties.
        builder::setUp(env, !failures.holding());
        builder::readBatchSwitch(env);
        setSystemProperty(env, "vornimp.stream.handoff", store::handoffDescription());
        failures.restore();
        return JNI_VERSION_1_6;
    });
}

JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK || !env) return;
    guarded(env, [&] {
        // What the import interface holds goes first: the stream (a worker
        // stuck in the module is given a second, then left behind with the
        // module and this library kept mapped), the connection and the module.
        shutDownInterface(kUnloadPatienceMillis);
        // Objects built in advance for the stream go with it, before the builder.
        builder::dropBatchAtUnload(env);
        builder::tearDown(env);
        for (CachedJavaClass* descriptor : everyDescriptor) descriptor->releaseClassRef(env);
        WrappedJavaClass::releaseClassRef(env);
    });
}

}  // extern "C"

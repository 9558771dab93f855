// Library load and unload: resolving and releasing the class descriptors and
// the Java builder.
#include <jni.h>

#include "builder/object_builder.h"
#include "descriptors/registry.h"
#include "module/interface_state.h"
#include "natives/object_stream.h"
#include "reader/wrapped_java_class.h"
#include "bridge/native_exception.h"

using namespace vornimp;

namespace {
constexpr int kUnloadPatienceMillis = 1000;
}

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK || !env) return -1;
    // A failure is reported and the loop goes on; failures already reported
    // are held aside meanwhile, so that no lookup runs with an exception
    // pending. The JVM throws what is pending from System.load.
    PendingException failures(env);
    for (CachedJavaClass* descriptor : loadOrder) {
        descriptor->getWeakGlobalClassRef(env);
        failures.stash();
    }
    // The Java builder only over classes that all resolved; it raises nothing
    // and publishes its choice as system properties.
    builder::setUp(env, !failures.holding());
    setUpStreamBatches(env);
    failures.restore();
    return JNI_VERSION_1_6;
}

JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK || !env) return;
    // What the import interface holds goes first: the stream (a worker stuck
    // in the module is given a second, then left behind with the module and
    // this library kept mapped), the connection and the module.
    shutDownInterface(kUnloadPatienceMillis);
    // Objects built in advance for the stream go with it, before the builder.
    dropStreamBatch(env);
    builder::tearDown(env);
    for (CachedJavaClass* descriptor : everyDescriptor) descriptor->releaseClassRef(env);
    WrappedJavaClass::releaseClassRef(env);
}

}  // extern "C"

// Library load and unload: resolving and releasing the class descriptors, the
// Java builder's choice and the stream's batches, the library's MBean, and the
// end of the import interface.
#include <jni.h>

#include "bridge/library_bean.h"
#include "bridge/native_exception.h"
#include "bridge/native_guard.h"
#include "bridge/system_property.h"
#include "builder/path_choice.h"
#include "builder/stream_batch.h"
#include "descriptors/registry.h"
#include "module/interface_state.h"
#include "module/module_entry_points.h"
#include "natives/version.h"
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
        // Last, and only for a load that succeeds: the JVM unloads a library
        // whose load raised without JNI_OnUnload, which unregisters it.
        const builder::PathChoice choice = builder::chosen();
        using counters::Text;
        const char* texts[counters::kTextCount] = {};
        texts[static_cast<size_t>(Text::kVersion)] = kVersionText;
        texts[static_cast<size_t>(Text::kObjectBuilderPath)] = choice.path;
        texts[static_cast<size_t>(Text::kObjectBuilderChosenBy)] = choice.chosenBy;
        texts[static_cast<size_t>(Text::kObjectBuilderReason)] = choice.reason;
        registerLibraryBean(env, texts);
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
        // The modules that KXPool.loadModule mapped and the server never
        // released stay mapped, as they would if this library were unmapped
        // now. It may not be (a worker left behind keeps it): a later load of
        // its file then runs this copy again, and the server loaded then must
        // find no module loaded and no mapping of the server before it.
        clearEntryPoints();
        forgetEveryMappedLibrary();
        // Objects built in advance for the stream go with it, before the builder.
        builder::dropBatchAtUnload(env);
        builder::tearDown(env);
        for (CachedJavaClass* descriptor : everyDescriptor) descriptor->releaseClassRef(env);
        WrappedJavaClass::releaseClassRef(env);
        // Last: the counts of all that went before are in it.
        unregisterLibraryBean(env);
    });
}

}  // extern "C"

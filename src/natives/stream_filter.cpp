// ImportFramework.filterKartexObjects: starting the object import stream.
#include <jni.h>

#include <optional>

#include "bridge/native_exception.h"
#include "bridge/native_guard.h"
#include "bridge/text.h"
#include "builder/object_builder.h"
#include "builder/stream_batch.h"
#include "descriptors/registry.h"
#include "module/interface_state.h"
#include "module/module_answer.h"
#include "module/module_entry_points.h"
#include "natives/native_definition.h"
#include "natives/stream_busy.h"
#include "store/object_store.h"
#include "text/report_sites.h"

using namespace vornimp;

namespace {

jobject filterObjects(JNIEnv* env, const char* self, jstring territory, jstring code, jboolean flag,
                      jint parameter) {
    // Held while the stream starts: the module cannot be released under it.
    ModuleUse module;
    if (!module) return nullptr;
    // From inside the conversion of an object of the stream: a new stream
    // would end the old one under that conversion.
    if (objectStore.readByThisThread()) {
        report(env, sites::kStreamReentered, self);
        return nullptr;
    }
    NativeText nativeTerritory(env, territory);
    if (!nativeTerritory) return nullptr;  // out of memory: raised
    NativeText nativeCode(env, code);
    if (!nativeCode) return nullptr;

    StreamModule stream;
    stream.connection = connectionHandle;
    stream.vorn = module->EDIVorn;
    stream.freeCookie = module->EDIFreeVornCookie;
    stream.lastError = module->EDIGetLastError;
    stream.freeText = module->EDIFree;
    stream.source = module->source;
    stream.generation = entryPointsGeneration();
    stream.encodeAhead = builder::kartexEncoder();
    const std::optional<int32_t> started = objectStore.startStream(
        stream, nativeTerritory.get(), nativeCode.get(), flag != JNI_FALSE, parameter);
    // The stream before this one has ended: what was built for it goes.
    builder::dropStaleBatch(env);
    if (!started) {
        reportStreamBusy(env, self);
        return nullptr;
    }
    const int32_t result = *started;
    if (result != 0) {
        const ModuleText moduleText = ModuleText::lastError(*module, stream.connection);
        report(env, sites::kStreamNotStarted, self, nativeCode.get(), nativeTerritory.get(),
               static_cast<int>(result), moduleText.orEmpty());
        return nullptr;
    }
    return kartexObjectStoreJClass.createObject(env, &objectStore);
}

}  // namespace

VORNIMP_NATIVE(jobject, ImportFramework, filterKartexObjects)
(JNIEnv* env, jclass, jstring territory, jstring code, jboolean flag, jint parameter) {
    return guarded<jobject>(env, nullptr, [&, self = __func__] {
        return filterObjects(env, self, territory, code, flag, parameter);
    });
}

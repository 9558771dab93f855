// vorn.server.kxgraphics.KXPool: loading and releasing an import module.
#include "natives/kx_pool.h"

#include "bridge/native_exception.h"
#include "bridge/native_guard.h"
#include "bridge/text.h"
#include "builder/stream_batch.h"
#include "module/module_loading.h"
#include "natives/native_definition.h"
#include "text/report_sites.h"

namespace vornimp {
namespace {

const char* missingName(const void* entry, const char* name) { return entry ? "" : name; }
#define VORNIMP_MISSING(points, name) missingName(reinterpret_cast<const void*>(points.name), #name)

}  // namespace

jint unloadModule(JNIEnv* env, jlong handle) {
    if (handle == 0) return 0;
    switch (releaseMapping(handleFromJava(handle), kReleasePatienceMillis)) {
        case Release::released:
            return 1;
        case Release::reentrant:
            report(env, sites::kReleaseFromInside, nullptr);
            return 0;
        default:
            report(env, sites::kModuleNotReleased, nullptr);
            return 0;
    }
}

jlong loadModule(JNIEnv* env, jstring directory, jstring file) {
    NativeText dir(env, directory);
    if (!dir) return 0;  // out of memory: raised
    NativeText name(env, file);
    if (!name) return 0;
    const LoadOutcome loaded = mapModule(dir.get(), name.get());
    NativeText detail;
    const ReportSite* failed = nullptr;
    switch (loaded.result) {
        case Loaded::kMapped:
            return handleToJava(loaded.library);
        case Loaded::kNoDirectory:
            failed = &sites::kWorkingDirectory;
            detail = NativeText(formatMessage(failed->detailFormat, dir.orEmpty()));
            break;
        case Loaded::kNotLoaded:
        case Loaded::kNoTable:
            // kNoTable: every table is held by calls into earlier modules, so
            // this one cannot be made current.
            failed = &sites::kModuleNotLoaded;
            detail = NativeText(formatMessage(failed->detailFormat, dir.orEmpty(), name.orEmpty()));
            break;
        case Loaded::kEntryPointsMissing: {
            const ModuleEntryPoints& t = loaded.points;
            failed = &sites::kEntryPointsMissing;
            detail = NativeText(formatMessage(
                failed->detailFormat, name.orEmpty(), VORNIMP_MISSING(t, EDIConnect),
                VORNIMP_MISSING(t, EDIDisconnect), VORNIMP_MISSING(t, EDIFree),
                VORNIMP_MISSING(t, EDIGetLastError), VORNIMP_MISSING(t, EDIVorn),
                VORNIMP_MISSING(t, EDIFreeVornCookie), VORNIMP_MISSING(t, EDIVornGetObjects),
                VORNIMP_MISSING(t, EDIFreeVornGetObjects), VORNIMP_MISSING(t, EDIVornGetObjectsExt)));
            break;
        }
    }
    // The mapping of a module that cannot serve goes again.
    if (loaded.library) unloadModule(env, handleToJava(loaded.library));
    raiseAt(env, *failed, nullptr, detail.get());
    // The exception's texts are fixed; the system's own reason (a missing
    // dependency, a file of the other pointer width, not a library at all)
    // comes with it as a suppressed UnsatisfiedLinkError.
    if (!loaded.systemReason.empty()) {
        addSuppressedToPending(env, "java/lang/UnsatisfiedLinkError", loaded.systemReason.data(),
                               loaded.systemReason.size());
    }
    return 0;
}

}  // namespace vornimp

using namespace vornimp;

VORNIMP_NATIVE(jlong, KXPool, loadModule)(JNIEnv* env, jobject, jstring directory, jstring file) {
    return guarded<jlong>(env, 0, [&] { return loadModule(env, directory, file); });
}

// Declared boolean or int on the Java side: a full int of 0 or 1 reads right either way.
VORNIMP_NATIVE(jint, KXPool, unloadModule)(JNIEnv* env, jobject, jlong handle) {
    const jint released = guarded<jint>(env, 0, [&] { return unloadModule(env, handle); });
    // Objects built in advance for a stream it ended go too.
    builder::dropStaleBatch(env);
    return released;
}

// getNextObject of the three store classes (ObjectStore, ZentoObjectStore,
// KartexObjectStore): the next object of the one process-wide stream. None
// uses the Java object it is called on: the store class only chooses the Java
// class of the objects.
#include <jni.h>

#include "bridge/native_exception.h"
#include "bridge/native_guard.h"
#include "builder/stream_batch.h"
#include "descriptors/registry.h"
#include "natives/native_definition.h"
#include "natives/stream_busy.h"
#include "store/object_store.h"
#include "text/report_sites.h"

using namespace vornimp;

namespace {

// The object is converted under the store's reader lock: no other thread can
// end the stream or hand the object back meanwhile. The converting thread
// itself (a server's constructor that calls back in) is refused: the next
// object would hand back the one being converted.
jobject nextObject(JNIEnv* env, CachedJavaClass& descriptor, const ReportSite& failed, const char* native) {
    if (objectStore.readByThisThread()) {
        report(env, sites::kStreamReentered, native);
        return nullptr;
    }
    ObjectStore::Reader reader(objectStore);
    if (!reader) {
        reportStreamBusy(env, native);
        return nullptr;
    }
    // Only the builder's map objects are made from what the worker converts.
    reader.takeConverted(&descriptor == &kartexObjectJClass);
    const ObjectHolder* holder = reader.takeNext();
    if (!holder) {
        // The end: the list goes back, and objects built for it with it.
        reader.end();
        builder::dropStaleBatch(env);
        return nullptr;
    }
    if (!holder->record) {
        // The fetch of this object failed; the stream goes on with the next one.
        // The holder keeps its text. (No batch covers a failed fetch.)
        raiseAt(env, failed, native, holder->failureText);
        return nullptr;
    }
    return builder::streamObject(env, reader, descriptor, *holder);
}

}  // namespace

VORNIMP_NATIVE(jobject, ObjectStore, getNextObject)(JNIEnv* env, jobject) {
    return guarded<jobject>(env, nullptr, [&, self = __func__] {
        return nextObject(env, objectDataJClass, sites::kObjectDataFailed, self);
    });
}

VORNIMP_NATIVE(jobject, ZentoObjectStore, getNextObject)(JNIEnv* env, jobject) {
    return guarded<jobject>(env, nullptr, [&, self = __func__] {
        return nextObject(env, zentoObjectJClass, sites::kZentoObjectFailed, self);
    });
}

VORNIMP_NATIVE(jobject, KartexObjectStore, getNextObject)(JNIEnv* env, jobject) {
    return guarded<jobject>(env, nullptr, [&, self = __func__] {
        return nextObject(env, kartexObjectJClass, sites::kKartexObjectFailed, self);
    });
}

// The object import stream: ImportFramework.filterKartexObjects, the
// getNextObject of the three store classes and the ObjectData getters.
//
// All of them read the one process-wide stream; none uses the Java object it
// is called on. The store class only chooses the Java class of the objects.
#include <jni.h>

#include <utility>

#include "bridge/native_exception.h"
#include "bridge/native_guard.h"
#include "bridge/text.h"
#include "builder/object_builder.h"
#include "descriptors/registry.h"
#include "module/interface_state.h"
#include "module/module_answer.h"
#include "module/module_entry_points.h"
#include "natives/native_definition.h"
#include "store/object_store.h"
#include "text/report_sites.h"

using namespace vornimp;

namespace {

jobject filterObjects(JNIEnv* env, const char* self, jstring territory, jstring code, jboolean flag, jint parameter) {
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
    const int32_t result = objectStore.startStream(stream, nativeTerritory.get(), nativeCode.get(),
                                                   flag != JNI_FALSE, parameter);
    if (result != 0) {
        const ModuleText moduleText = ModuleText::lastError(*module, stream.connection);
        report(env, sites::kStreamNotStarted, self, nativeCode.get(), nativeTerritory.get(),
               static_cast<int>(result), moduleText.orEmpty());
        return nullptr;
    }
    return kartexObjectStoreJClass.createObject(env, &objectStore);
}

// The object is converted under the store's reader lock: no other thread can
// end the stream or hand the object back meanwhile. The converting thread
// itself (a server's constructor that calls back in) is refused: the next
// object would hand back the one being converted.
jobject nextObject(JNIEnv* env, CachedJavaClass& descriptor, const ReportSite& failed,
                   const char* native) {
    if (objectStore.readByThisThread()) {
        report(env, sites::kStreamReentered, native);
        return nullptr;
    }
    ObjectStore::Reader reader(objectStore);
    const ObjectHolder* holder = reader.takeNext();
    if (!holder) {
        // The end: the list goes back.
        reader.end();
        return nullptr;
    }
    if (holder->record) return builder::createObject(env, descriptor, holder->record);
    // The fetch of this object failed; the stream goes on with the next one.
    // The holder keeps its text.
    raiseAt(env, failed, native, holder->failureText);
    return nullptr;
}

// One part list of the current object; `part` picks its (pointer, count)
// pair. A new array on every call, null when there is no current object.
template <typename Pick>
jobjectArray partsOf(JNIEnv* env, CachedJavaClass& descriptor, Pick part, const ObjectHolder* holder) {
    if (!holder || !holder->record) return nullptr;
    const auto [records, count] = part(*holder->record);
    return descriptor.createObjectArray(env, records, count);
}

// Called from inside the conversion of the current object (a server's
// constructor), the getter reads that object under the lock its own thread
// already holds: the object stays current until that conversion returns.
template <typename Pick>
jobjectArray currentParts(JNIEnv* env, CachedJavaClass& descriptor, Pick part) {
    if (objectStore.readByThisThread()) return partsOf(env, descriptor, part, objectStore.currentOfOwnReader());
    ObjectStore::Reader reader(objectStore);
    return partsOf(env, descriptor, part, reader.current());
}

// The pair is read into values first: the record is packed, so nothing may bind
// a reference to its fields.
#define VORNIMP_PART(pointer, count)                          \
    [](const KartexObjectRecord& r) {                         \
        const void* records = r.pointer;                      \
        const int32_t n = r.count;                            \
        return std::pair<const void*, int32_t>(records, n);   \
    }

}  // namespace

VORNIMP_NATIVE(jobject, ImportFramework, filterKartexObjects)(JNIEnv* env, jclass, jstring territory, jstring code, jboolean flag, jint parameter) {
    return guarded<jobject>(env, nullptr, [&, self = __func__] {
        return filterObjects(env, self, territory, code, flag, parameter);
    });
}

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

VORNIMP_NATIVE(jobjectArray, ObjectData, getAttributes)(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        return currentParts(env, attributeJClass, VORNIMP_PART(attributes, attributeCount));
    });
}

VORNIMP_NATIVE(jobjectArray, ObjectData, getVertices)(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        return currentParts(env, pointExt2DJClass, VORNIMP_PART(points, pointCount));
    });
}

VORNIMP_NATIVE(jobjectArray, ObjectData, getRelations)(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        return currentParts(env, relationJClass, VORNIMP_PART(relations, relationCount));
    });
}

VORNIMP_NATIVE(jobjectArray, ObjectData, getDocuments)(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        return currentParts(env, documentJClass, VORNIMP_PART(documents, documentCount));
    });
}

VORNIMP_NATIVE(jobjectArray, ObjectData, getEdges)(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        return currentParts(env, edgeJClass, VORNIMP_PART(edges, edgeCount));
    });
}

VORNIMP_NATIVE(jobjectArray, ObjectData, getHatches)(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        return currentParts(env, hatchJClass, VORNIMP_PART(hatches, hatchCount));
    });
}

VORNIMP_NATIVE(jobjectArray, ObjectData, getSymbols)(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        return currentParts(env, symbolJClass, VORNIMP_PART(symbols, symbolCount));
    });
}

VORNIMP_NATIVE(jobjectArray, ObjectData, getTexts)(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        return currentParts(env, textJClass, VORNIMP_PART(texts, textCount));
    });
}

// The object import stream: ImportFramework.filterKartexObjects, the
// getNextObject of the three store classes and the ObjectData getters.
//
// All of them read the one process-wide stream; none uses the Java object it
// is called on. The store class only chooses the Java class of the objects.
#include <jni.h>

#include <utility>

#include "bridge/native_exception.h"
#include "bridge/native_guard.h"
#include "text/native_literal.h"
#include "bridge/text.h"
#include "builder/object_builder.h"
#include "descriptors/registry.h"
#include "module/interface_state.h"
#include "module/module_entry_points.h"
#include "store/object_store.h"

using namespace vornimp;

namespace {

constexpr const char* kFilterFunction = "Java_vorn_admin_extimp_ImportFramework_filterKartexObjects";

jobject filterObjects(JNIEnv* env, jstring territory, jstring code, jboolean flag, jint parameter) {
    // Held while the stream starts: the module cannot be released under it.
    ModuleUse module;
    if (!module) return nullptr;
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
        char* moduleText = module->lastError(stream.connection);
        report(env, NATIVE("Pobieranie obiektów zakończyło się błędem."),
               formatMessage(NATIVE("Pobieranie obiektów o kodzie %s dla terytu %s generuje błąd [%d]:\n%s"),
                             nativeCode.get(), nativeTerritory.get(), result, orEmpty(moduleText)),
               kSourceImportFramework, kFilterFunction, 844);
        module->freeText(moduleText);
        return nullptr;
    }
    return kartexObjectStoreJClass.createObject(env, &objectStore);
}

// The object is converted under the store's reader lock: no other thread can
// end the stream or hand the object back meanwhile.
jobject nextObject(JNIEnv* env, CachedJavaClass& descriptor, const char* function, int32_t line) {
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
    const ErrorRecord error{NATIVE("Próba importu obiektu zakończyła się błędem."), holder->failureText,
                            kSourceImportFramework, function, line};
    raiseNativeException(error, env);
    return nullptr;
}

// One part list of the current object; `part` picks its (pointer, count)
// pair. A new array on every call, null when there is no current object.
template <typename Pick>
jobjectArray currentParts(JNIEnv* env, CachedJavaClass& descriptor, Pick part) {
    ObjectStore::Reader reader(objectStore);
    const ObjectHolder* holder = reader.current();
    if (!holder || !holder->record) return nullptr;
    const auto [records, count] = part(*holder->record);
    return descriptor.createObjectArray(env, records, count);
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

extern "C" {

JNIEXPORT jobject JNICALL Java_vorn_admin_extimp_ImportFramework_filterKartexObjects(
    JNIEnv* env, jclass, jstring territory, jstring code, jboolean flag, jint parameter) {
    return guarded<jobject>(env, nullptr, [&] { return filterObjects(env, territory, code, flag, parameter); });
}

JNIEXPORT jobject JNICALL Java_vorn_admin_extimp_ObjectStore_getNextObject(JNIEnv* env, jobject) {
    return guarded<jobject>(env, nullptr, [&] {
        return nextObject(env, objectDataJClass, "Java_vorn_admin_extimp_ObjectStore_getNextObject", 866);
    });
}

JNIEXPORT jobject JNICALL Java_vorn_admin_extimp_ZentoObjectStore_getNextObject(JNIEnv* env, jobject) {
    return guarded<jobject>(env, nullptr, [&] {
        return nextObject(env, zentoObjectJClass, "Java_vorn_admin_extimp_ZentoObjectStore_getNextObject",
                          883);
    });
}

JNIEXPORT jobject JNICALL Java_vorn_admin_extimp_KartexObjectStore_getNextObject(JNIEnv* env, jobject) {
    return guarded<jobject>(env, nullptr, [&] {
        return nextObject(env, kartexObjectJClass, "Java_vorn_admin_extimp_KartexObjectStore_getNextObject", 901);
    });
}

JNIEXPORT jobjectArray JNICALL Java_vorn_admin_extimp_ObjectData_getAttributes(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        return currentParts(env, attributeJClass, VORNIMP_PART(attributes, attributeCount));
    });
}

JNIEXPORT jobjectArray JNICALL Java_vorn_admin_extimp_ObjectData_getVertices(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        return currentParts(env, pointExt2DJClass, VORNIMP_PART(points, pointCount));
    });
}

JNIEXPORT jobjectArray JNICALL Java_vorn_admin_extimp_ObjectData_getRelations(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        return currentParts(env, relationJClass, VORNIMP_PART(relations, relationCount));
    });
}

JNIEXPORT jobjectArray JNICALL Java_vorn_admin_extimp_ObjectData_getDocuments(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        return currentParts(env, documentJClass, VORNIMP_PART(documents, documentCount));
    });
}

JNIEXPORT jobjectArray JNICALL Java_vorn_admin_extimp_ObjectData_getEdges(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        return currentParts(env, edgeJClass, VORNIMP_PART(edges, edgeCount));
    });
}

JNIEXPORT jobjectArray JNICALL Java_vorn_admin_extimp_ObjectData_getHatches(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        return currentParts(env, hatchJClass, VORNIMP_PART(hatches, hatchCount));
    });
}

JNIEXPORT jobjectArray JNICALL Java_vorn_admin_extimp_ObjectData_getSymbols(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        return currentParts(env, symbolJClass, VORNIMP_PART(symbols, symbolCount));
    });
}

JNIEXPORT jobjectArray JNICALL Java_vorn_admin_extimp_ObjectData_getTexts(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&] {
        return currentParts(env, textJClass, VORNIMP_PART(texts, textCount));
    });
}

}  // extern "C"

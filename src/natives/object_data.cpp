// The ObjectData getters: the parts of the stream's current object, converted
// on demand (a new array on every call).
#include <jni.h>

#include <utility>

#include "bridge/native_guard.h"
#include "descriptors/registry.h"
#include "natives/native_definition.h"
#include "natives/stream_busy.h"
#include "store/object_store.h"

using namespace vornimp;

namespace {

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
jobjectArray currentParts(JNIEnv* env, const char* self, CachedJavaClass& descriptor, Pick part) {
    if (objectStore.readByThisThread())
        return partsOf(env, descriptor, part, objectStore.currentOfOwnReader());
    ObjectStore::Reader reader(objectStore);
    if (!reader) {
        reportStreamBusy(env, self);
        return nullptr;
    }
    return partsOf(env, descriptor, part, reader.current());
}

// The pair is read into values first: the record is packed, so nothing may bind
// a reference to its fields.
#define VORNIMP_PART(pointer, count)                        \
    [](const KartexObjectRecord& r) {                       \
        const void* records = r.pointer;                    \
        const int32_t n = r.count;                          \
        return std::pair<const void*, int32_t>(records, n); \
    }

}  // namespace

VORNIMP_NATIVE(jobjectArray, ObjectData, getAttributes)(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&, self = __func__] {
        return currentParts(env, self, attributeJClass, VORNIMP_PART(attributes, attributeCount));
    });
}

VORNIMP_NATIVE(jobjectArray, ObjectData, getVertices)(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&, self = __func__] {
        return currentParts(env, self, pointExt2DJClass, VORNIMP_PART(points, pointCount));
    });
}

VORNIMP_NATIVE(jobjectArray, ObjectData, getRelations)(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&, self = __func__] {
        return currentParts(env, self, relationJClass, VORNIMP_PART(relations, relationCount));
    });
}

VORNIMP_NATIVE(jobjectArray, ObjectData, getDocuments)(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&, self = __func__] {
        return currentParts(env, self, documentJClass, VORNIMP_PART(documents, documentCount));
    });
}

VORNIMP_NATIVE(jobjectArray, ObjectData, getEdges)(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&, self = __func__] {
        return currentParts(env, self, edgeJClass, VORNIMP_PART(edges, edgeCount));
    });
}

VORNIMP_NATIVE(jobjectArray, ObjectData, getHatches)(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&, self = __func__] {
        return currentParts(env, self, hatchJClass, VORNIMP_PART(hatches, hatchCount));
    });
}

VORNIMP_NATIVE(jobjectArray, ObjectData, getSymbols)(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&, self = __func__] {
        return currentParts(env, self, symbolJClass, VORNIMP_PART(symbols, symbolCount));
    });
}

VORNIMP_NATIVE(jobjectArray, ObjectData, getTexts)(JNIEnv* env, jobject) {
    return guarded<jobjectArray>(env, nullptr, [&, self = __func__] {
        return currentParts(env, self, textJClass, VORNIMP_PART(texts, textCount));
    });
}

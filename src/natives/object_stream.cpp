// The object import stream: ImportFramework.filterKartexObjects, the
// getNextObject of the three store classes and the ObjectData getters.
//
// All of them read the one process-wide stream; none uses the Java object it
// is called on. The store class only chooses the Java class of the objects.
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <optional>
#include <utility>

#include "bridge/native_exception.h"
#include "bridge/native_guard.h"
#include "bridge/system_property.h"
#include "bridge/text.h"
#include "builder/object_builder.h"
#include "descriptors/registry.h"
#include "module/interface_state.h"
#include "module/module_answer.h"
#include "module/module_entry_points.h"
#include "natives/native_definition.h"
#include "natives/object_stream.h"
#include "store/handshake.h"
#include "store/object_store.h"
#include "text/report_sites.h"

using namespace vornimp;

namespace {

void dropStale(JNIEnv* env);

// Another thread held the stream for the store's whole patience.
void reportBusy(JNIEnv* env, const char* self) {
    report(env, sites::kStreamBusy, self,
           static_cast<int>(
               std::chrono::duration_cast<std::chrono::seconds>(ObjectStore::kReaderPatience).count()));
}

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
    dropStale(env);
    if (!started) {
        reportBusy(env, self);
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

// ---- Batches ------------------------------------------------------------------
//
// When getNextObject finds no object built in advance for the current one, it
// builds that one and the objects after it that the worker has already
// fetched (up to the first failed fetch, at most kMaxBatch) with one call into
// the builder, and later calls hand them out one by one. The stream itself is
// unchanged: takeNext runs once per call as before, so each record goes back
// to the module at the same moment as without batches (at the call after the
// one that returned its object), a failed fetch raises at its own call, and
// the ObjectData getters read the current record. A constructor that throws
// inside a batch ends the batch there: the objects before it are handed out,
// its own call throws what it threw, and the call after it starts a new batch.
//
// The batch is tied to its stream (serial number), its first position and its
// class. A call for another class drops it and builds the requested class from
// the record, which is still there; a batch of another stream is dropped by
// the next call. Whatever ends a stream (its end, a new filter, closing the
// interface, releasing the module, unloading the library) drops the batch, so
// that no built object outlives its stream.

// The most objects of one batch: half of the store's ring. The worker, asleep
// on a full ring, is woken when the reader has taken half of it; a batch of at
// most that many leaves the other half fetched and ready while the reader
// builds and hands out this one, so that a fast reader does not run the ring
// dry and wait for the worker to wake. (Batches of the whole ring made a
// reader of an instant module wait for the worker after almost every batch.)
constexpr int32_t kMaxBatch = 50;

// Set at load (vornimp.stream.batch, a test switch: 1 gives the stream without
// batches).
int32_t batchLimit = kMaxBatch;

struct BatchState {
    uint32_t first = 0;                           // the position of its element 0
    int32_t covered = 0;                          // elements
    int32_t built = 0;                            // [0, built) objects, then what building threw
    const CachedJavaClass* descriptor = nullptr;  // the class it was built for
};

// Under the store's reader lock: readers use the batch, and whoever drops it
// from another thread takes that lock first (dropStale). A reader hands an
// object out with no lock of its own.
BatchState batch;
// The batch's stream (0: no batch), written under the reader lock; another
// thread reads it to see whether there is a batch to drop at all, so that it
// never waits for a reader (one waiting for a slow module holds the lock)
// when there is nothing to drop.
std::atomic<uint64_t> batchStream{0};

// How long a native that ended a stream waits for the reader lock to drop
// the stream's batch. A reader that holds it longer (inside a server's
// constructor) drops the batch itself when the conversion returns.
constexpr auto kDropPatience = std::chrono::milliseconds(100);

// The size of the next batch (under the reader lock): 1 after a batch was
// dropped for a call of another class, then doubling with every object built,
// so that a caller that switches classes often does not build objects it then
// drops.
int32_t nextBatchSize = kMaxBatch;

// Drops the batch (under the reader lock).
void dropLocked(JNIEnv* env) {
    if (batchStream.load(std::memory_order_relaxed) != 0) builder::dropBatch(env);
    batch = BatchState{};
    batchStream.store(0, std::memory_order_relaxed);
}

bool stale() {
    const uint64_t stream = batchStream.load(std::memory_order_relaxed);
    return stream != 0 && !objectStore.live(stream);
}

// Drops the batch when its stream is no longer live, from any thread.
void dropStale(JNIEnv* env) {
    // A reader (or a server's constructor called by one) holds the lock already.
    if (objectStore.readByThisThread()) {
        if (stale()) dropLocked(env);
        return;
    }
    if (!stale()) return;
    ObjectStore::Reader reader(objectStore, kDropPatience);
    if (reader && stale()) dropLocked(env);
}

enum class Taken { kNone, kObject, kThrown };

// The object built in advance for the current position, taken out of the
// batch, when the batch is of this stream, covers this position and was
// built for `descriptor`. A batch of another stream is dropped, and so is one
// built for another class (the requested class is built from the record).
Taken takePrebuilt(JNIEnv* env, const CachedJavaClass& descriptor, uint64_t stream, uint32_t position,
                   jobject& out) {
    const uint64_t batchOf = batchStream.load(std::memory_order_relaxed);
    if (batchOf == 0) return Taken::kNone;
    const uint32_t index = position - batch.first;
    if (batchOf != stream || index >= static_cast<uint32_t>(batch.covered)) {
        dropLocked(env);
        return Taken::kNone;
    }
    if (batch.descriptor != &descriptor) {
        dropLocked(env);
        nextBatchSize = 1;
        return Taken::kNone;
    }
    out = builder::takeFromBatch(env, static_cast<int32_t>(index));
    const bool thrown = static_cast<int32_t>(index) == batch.built;
    // Used up: the array goes.
    if (static_cast<int32_t>(index) + 1 == batch.covered) dropLocked(env);
    if (!out) return env->ExceptionCheck() ? Taken::kThrown : Taken::kNone;
    return thrown ? Taken::kThrown : Taken::kObject;
}

// The current object (`holder`, with its record) and those after it that are
// ready, built as a batch; the current one is returned. Null when no batch
// could be made (the caller builds the object alone) or with an exception
// pending (what building the current object threw).
jobject buildBatch(JNIEnv* env, ObjectStore::Reader& reader, CachedJavaClass& descriptor,
                   const ObjectHolder* holder, bool& attempted) {
    attempted = false;
    const int32_t size = nextBatchSize < batchLimit ? nextBatchSize : batchLimit;
    nextBatchSize = size > kMaxBatch / 2 ? kMaxBatch : size * 2;
    if (size < 2 || !builder::batches(descriptor)) return nullptr;
    const uint32_t ahead = reader.readyAhead(static_cast<uint32_t>(size - 1));
    if (ahead == 0) return nullptr;
    builder::BatchItem items[kMaxBatch];
    int32_t count = 0;
    const auto add = [&](const ObjectHolder& h) {
        items[count++] = builder::BatchItem{h.record, h.encoded, h.encodedBytes};
    };
    add(*holder);
    for (uint32_t k = 0; k < ahead; ++k) {
        const ObjectHolder* next = reader.ahead(k);
        // A failed fetch raises at its own call: the batch ends before it.
        if (!next || !next->record) break;
        add(*next);
    }
    if (count < 2) return nullptr;
    // The worker has just written these records (or what it converted of
    // them) on another processor: asking for all their lines at once lets the
    // transfers overlap, where reading them one after the other would wait
    // for each.
    for (int32_t i = 0; i < count; ++i) {
        const bool converted = items[i].encoded && &descriptor == &kartexObjectJClass;
        const auto* bytes = converted ? reinterpret_cast<const char*>(items[i].encoded)
                                      : reinterpret_cast<const char*>(items[i].record);
        const size_t n = converted ? items[i].encodedBytes : sizeof(KartexObjectRecord);
        for (size_t at = 0; at < n; at += 64) __builtin_prefetch(bytes + at);
    }

    attempted = true;
    const uint64_t stream = reader.stream();
    const uint32_t position = reader.position();
    const builder::Batch made = builder::buildBatch(env, descriptor, items, count);
    if (made.covered == 0) {
        // Nothing built: a failure of the call itself (pending), or the first
        // object does not fit a chunk (it goes alone).
        attempted = env->ExceptionCheck();
        return nullptr;
    }
    batchStream.store(stream, std::memory_order_relaxed);
    batch.first = position;
    batch.covered = made.covered;
    batch.built = made.built;
    batch.descriptor = &descriptor;
    jobject object = builder::takeFromBatch(env, 0);
    const Taken taken = !object ? Taken::kNone : made.built == 0 ? Taken::kThrown : Taken::kObject;
    // Used up, or its stream is being ended by another thread (which could
    // not drop the batch while this reader holds the lock): it goes now.
    if (made.covered == 1 || !objectStore.live(stream)) dropLocked(env);
    attempted = object || env->ExceptionCheck();
    if (taken == Taken::kThrown) {
        env->Throw(static_cast<jthrowable>(object));
        return nullptr;
    }
    return object;
}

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
        reportBusy(env, native);
        return nullptr;
    }
    // Only the builder's map objects are made from what the worker converts.
    reader.takeConverted(&descriptor == &kartexObjectJClass);
    const ObjectHolder* holder = reader.takeNext();
    if (!holder) {
        // The end: the list goes back, and objects built for it with it.
        reader.end();
        dropStale(env);
        return nullptr;
    }
    if (!holder->record) {
        // The fetch of this object failed; the stream goes on with the next one.
        // The holder keeps its text. (No batch covers a failed fetch.)
        raiseAt(env, failed, native, holder->failureText);
        return nullptr;
    }
    jobject prebuilt = nullptr;
    switch (takePrebuilt(env, descriptor, reader.stream(), reader.position(), prebuilt)) {
        case Taken::kObject:
            return prebuilt;
        case Taken::kThrown:
            // What the server's constructor threw for this object, as the
            // object's own conversion would let it through.
            if (prebuilt) env->Throw(static_cast<jthrowable>(prebuilt));
            return nullptr;
        case Taken::kNone:
            break;
    }
    bool attempted = false;
    jobject built = buildBatch(env, reader, descriptor, holder, attempted);
    if (built || attempted) return built;
    return builder::createObject(env, descriptor, holder->record);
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
jobjectArray currentParts(JNIEnv* env, const char* self, CachedJavaClass& descriptor, Pick part) {
    if (objectStore.readByThisThread())
        return partsOf(env, descriptor, part, objectStore.currentOfOwnReader());
    ObjectStore::Reader reader(objectStore);
    if (!reader) {
        reportBusy(env, self);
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

void vornimp::setUpStreamBatches(JNIEnv* env) {
    batchLimit = kMaxBatch;
    nextBatchSize = kMaxBatch;
    constexpr const char* kSwitch = "vornimp.stream.batch";
    // How the reader and the worker hand objects over, asked of the system
    // now rather than at the first stream, and said as a property: without a
    // process-wide barrier every object costs both sides a fence.
    setSystemProperty(env, "vornimp.stream.handoff",
                      store::asymmetricHandshakes()
                          ? "process barrier: no fence on the path of an object"
                          : "a fence for every object: the system offers no process-wide memory barrier");
    jclass system = env->FindClass("java/lang/System");
    jmethodID getProperty =
        system ? env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;")
               : nullptr;
    jstring key = getProperty ? env->NewStringUTF(kSwitch) : nullptr;
    auto value = key ? static_cast<jstring>(env->CallStaticObjectMethod(system, getProperty, key)) : nullptr;
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (value) {
        if (const char* chars = env->GetStringUTFChars(value, nullptr)) {
            char* end = nullptr;
            const long n = std::strtol(chars, &end, 10);
            if (end != chars && *end == '\0' && n >= 1 && n <= kMaxBatch)
                batchLimit = static_cast<int32_t>(n);
            else
                std::fprintf(stderr, "vornimp: ignoring -D%s=%s: valid values are 1 to %d (unset: %d)\n",
                             kSwitch, chars, kMaxBatch, kMaxBatch);
            env->ReleaseStringUTFChars(value, chars);
        }
        if (env->ExceptionCheck()) env->ExceptionClear();
        env->DeleteLocalRef(value);
    }
    if (key) env->DeleteLocalRef(key);
    if (system) env->DeleteLocalRef(system);
}

void vornimp::dropEndedStreamBatch(JNIEnv* env) {
    // What the native reported stays pending: it is held aside meanwhile.
    jthrowable pending = env->ExceptionOccurred();
    if (pending) env->ExceptionClear();
    dropStale(env);
    if (pending) {
        env->Throw(pending);
        env->DeleteLocalRef(pending);
    }
}

void vornimp::dropStreamBatch(JNIEnv* env) {
    // At unload: no reader is left.
    dropLocked(env);
}

VORNIMP_NATIVE(jobject, ImportFramework, filterKartexObjects)
(JNIEnv* env, jclass, jstring territory, jstring code, jboolean flag, jint parameter) {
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

#include "builder/stream_batch.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bridge/local_ref.h"
#include "bridge/native_exception.h"
#include "bridge/system_property.h"
#include "builder/buffer_sink.h"
#include "builder/chunk_pool.h"
#include "builder/loaded_builder.h"
#include "builder/object_builder.h"
#include "descriptors/import_records.h"
#include "descriptors/map_objects.h"
#include "descriptors/registry.h"

namespace vornimp::builder {
namespace {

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

// What makeBatch made: elements [0, built) of the held array are the objects
// of the first `built` records; when built < covered, element `built` is what
// building that object threw (a Throwable), and the batch ends there.
struct Made {
    int32_t covered = 0;
    int32_t built = 0;
};

// One object of a batch: its record, and the record already converted for a
// map object (kartexEncoder's bytes), when the stream's worker did so.
struct Item {
    const KartexObjectRecord* record = nullptr;
    const unsigned char* encoded = nullptr;
    size_t encodedBytes = 0;
};

// This copy of the library, as the builder's batches know it: another copy
// (of another application, over server classes in a loader both share) uses
// the same builder class, and must never see this copy's batch. Two copies
// mapped at once have their statics at different addresses.
jlong copyKey() { return static_cast<jlong>(reinterpret_cast<intptr_t>(&batchLimit)); }

// The array of the batch being handed out, as the builder's class holds it: a
// weak reference, so that it keeps no loader alive. The class holds the array
// until releaseArray, so the reference is never cleared while it is set.
jweak heldBatch = nullptr;

// Whether objects of `descriptor` are built in batches: the builder is in
// use, and it builds them (map objects and Zento objects).
bool batches(const CachedJavaClass& descriptor) {
    return inUse() && (&descriptor == &kartexObjectJClass || &descriptor == &zentoObjectJClass);
}

// Builds the objects of `items[0..count)` (consecutive objects of the
// stream), as descriptor.createObject would one by one, into a new array held
// as the batch. Stops before a record that does not fit into one chunk with
// those before it. covered 0: nothing was built (the first record does not
// fit, no chunk is free, or an exception is pending: the failure of the call
// itself, raised for the first object).
Made makeBatch(JNIEnv* env, CachedJavaClass& descriptor, const Item* items, int32_t count) {
    Made made;
    const LoadedBuilder& with = loadedBuilder();
    if (!batches(descriptor) || count <= 0) return made;
    const bool zento = &descriptor == &zentoObjectJClass;
    ChunkLease lease;
    if (!lease) return made;
    BufferSink sink(lease.bytes(), kChunkBytes);
    int32_t written = 0;
    for (; written < count; ++written) {
        const size_t mark = sink.used();
        const Item& item = items[written];
        if (zento)
            ZentoObjectJClass::write(sink, *item.record);
        else if (item.encoded)
            sink.copy(item.encoded, item.encodedBytes);
        else
            KartexObjectJClass::write(sink, *item.record);
        if (sink.failed()) {
            // Not with these: it starts a batch of its own, or goes alone.
            sink.rewind(mark);
            break;
        }
    }
    if (written == 0) return made;
    LocalRef<jobject> buffer(env, env->NewDirectByteBuffer(sink.begin(), static_cast<jlong>(sink.used())));
    // A JVM without direct buffers: one by one, the other way.
    if (!buffer) return made;
    const jint built =
        env->CallStaticIntMethod(with.cls, zento ? with.streamZentoObjects : with.streamKartexObjects,
                                 buffer.get(), static_cast<jint>(written), copyKey());
    if (env->ExceptionCheck()) return made;
    // The array the builder made this copy's batch, looked up once for all its objects.
    if (heldBatch) env->DeleteWeakGlobalRef(heldBatch);
    heldBatch = nullptr;
    {
        LocalRef<jobject> array(env, env->CallStaticObjectMethod(with.cls, with.batchOf, copyKey()));
        if (env->ExceptionCheck()) return made;
        if (array) heldBatch = env->NewWeakGlobalRef(array.get());
    }
    if (!heldBatch) return made;
    made.built = built < 0 ? 0 : built > written ? written : built;
    made.covered = made.built < written ? made.built + 1 : written;
    return made;
}

// Element `index` of the held batch: a local reference (null with an
// exception pending). The element stays in the array, which goes as a whole.
jobject takeElement(JNIEnv* env, int32_t index) {
    // The element stays in the array until the batch goes as a whole.
    return heldBatch ? env->GetObjectArrayElement(static_cast<jobjectArray>(heldBatch), index) : nullptr;
}

// Lets go of the held array: the builder's class forgets this copy's batch.
void releaseArray(JNIEnv* env) {
    if (heldBatch) env->DeleteWeakGlobalRef(heldBatch);
    heldBatch = nullptr;
    // At unload the builder's class may be gone already, and its batch with it.
    const LoadedBuilder& with = loadedBuilder();
    if (!with.dropBatch) return;
    // What is pending stays pending; the builder's class is called without it.
    PendingException pending(env);
    pending.stash();
    LocalRef<jclass> cls(env, static_cast<jclass>(env->NewLocalRef(with.cls)));
    if (cls) env->CallStaticVoidMethod(cls.get(), with.dropBatch, copyKey());
    clearPendingException(env);
}

// The size of this call's batch; the next one's grows (every call counts,
// also one of a class never built in batches).
int32_t takeBatchSize() {
    const int32_t size = nextBatchSize < batchLimit ? nextBatchSize : batchLimit;
    nextBatchSize = size > kMaxBatch / 2 ? kMaxBatch : size * 2;
    return size;
}

// Drops the batch (under the reader lock).
void dropLocked(JNIEnv* env) {
    if (batchStream.load(std::memory_order_relaxed) != 0) releaseArray(env);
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
    out = takeElement(env, static_cast<int32_t>(index));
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
                   const ObjectHolder& holder, bool& attempted) {
    attempted = false;
    const int32_t size = takeBatchSize();
    if (size < 2 || !batches(descriptor)) return nullptr;
    const uint32_t ahead = reader.readyAhead(static_cast<uint32_t>(size - 1));
    if (ahead == 0) return nullptr;
    Item items[kMaxBatch];
    int32_t count = 0;
    const auto add = [&](const ObjectHolder& h) {
        items[count++] = Item{h.record, h.encoded, h.encodedBytes};
    };
    add(holder);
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
    const Made made = makeBatch(env, descriptor, items, count);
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
    jobject object = takeElement(env, 0);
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

}  // namespace

void readBatchSwitch(JNIEnv* env) {
    batchLimit = kMaxBatch;
    nextBatchSize = kMaxBatch;
    constexpr const char* kSwitch = "vornimp.stream.batch";
    char value[16 * 3 + 1];
    if (!getSystemProperty(env, kSwitch, value)) return;
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    if (end != value && *end == '\0' && n >= 1 && n <= kMaxBatch)
        batchLimit = static_cast<int32_t>(n);
    else
        std::fprintf(stderr, "vornimp: ignoring -D%s=%s: valid values are 1 to %d (unset: %d)\n", kSwitch,
                     value, kMaxBatch, kMaxBatch);
}

jobject streamObject(JNIEnv* env, ObjectStore::Reader& reader, CachedJavaClass& descriptor,
                     const ObjectHolder& holder) {
    // A class never built in batches, and no batch to drop: the object alone.
    if (batchStream.load(std::memory_order_relaxed) == 0 && !batches(descriptor)) {
        takeBatchSize();
        Built built;
        jobject alone = createObject(env, descriptor, holder.record, &built);
        countBuilt(built, alone != nullptr, true);
        return alone;
    }
    // Every object built in advance was built by the builder.
    Built inJava;
    inJava.inJava = 1;
    jobject prebuilt = nullptr;
    switch (takePrebuilt(env, descriptor, reader.stream(), reader.position(), prebuilt)) {
        case Taken::kObject:
            countBuilt(inJava, true, true);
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
    jobject batched = buildBatch(env, reader, descriptor, holder, attempted);
    if (batched) countBuilt(inJava, true, true);
    if (batched || attempted) return batched;
    Built built;
    jobject alone = createObject(env, descriptor, holder.record, &built);
    countBuilt(built, alone != nullptr, true);
    return alone;
}

void dropStaleBatch(JNIEnv* env) {
    PendingException pending(env);
    pending.stash();
    dropStale(env);
}

void dropBatchAtUnload(JNIEnv* env) {
    // No reader is left.
    dropLocked(env);
}

}  // namespace vornimp::builder

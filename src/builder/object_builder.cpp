#include "builder/object_builder.h"

#include "bridge/local_ref.h"
#include "builder/buffer_sink.h"
#include "builder/chunk_pool.h"
#include "counters/counters.h"
#include "descriptors/import_records.h"
#include "descriptors/map_objects.h"
#include "descriptors/registry.h"

namespace vornimp::builder {
namespace {

// Element `index` of `result` through the JNI path. False with an exception pending.
bool storeThroughJni(JNIEnv* env, jobjectArray result, int32_t index, const KartexObjectRecord* record) {
    LocalRef<jobject> element(env, kartexObjectJClass.createObject(env, record));
    if (env->ExceptionCheck()) return false;
    if (element) env->SetObjectArrayElement(result, index, element.get());
    return true;
}

// Hands the chunk of objects [from, to) to the builder, which stores them into
// `result`, and empties the sink. False with an exception pending.
bool flush(JNIEnv* env, const LoadedBuilder& with, BufferSink& sink, jobjectArray result, int32_t from,
           int32_t to, const KartexObjectRecord* answer, Built& built) {
    LocalRef<jobject> buffer(env, env->NewDirectByteBuffer(sink.begin(), static_cast<jlong>(sink.used())));
    sink.rewind(0);
    if (!buffer) {
        if (env->ExceptionCheck()) return false;
        // A JVM without direct buffers: these objects the other way.
        for (int32_t i = from; i < to; ++i)
            if (!storeThroughJni(env, result, i, &answer[i])) return false;
        built.throughJni += to - from;
        return true;
    }
    env->CallStaticVoidMethod(with.cls, with.kartexObjects, buffer.get(), result, from, to);
    built.inJava += to - from;
    return !env->ExceptionCheck();
}

// As descriptor.createObject, through the builder's `method`.
template <typename Descriptor>
jobject buildOne(JNIEnv* env, const LoadedBuilder& with, Descriptor& descriptor, jmethodID method,
                 const typename Descriptor::Record& record, Built& built) {
    ChunkLease lease;
    if (lease) {
        BufferSink sink(lease.bytes(), kChunkBytes);
        Descriptor::write(sink, record);
        if (!sink.failed()) {
            LocalRef<jobject> buffer(env,
                                     env->NewDirectByteBuffer(sink.begin(), static_cast<jlong>(sink.used())));
            if (buffer) {
                built.inJava = 1;
                return env->CallStaticObjectMethod(with.cls, method, buffer.get());
            }
            if (env->ExceptionCheck()) return nullptr;
        }
    } else {
        built.noChunk = true;
    }
    built.throughJni = 1;
    return descriptor.createObject(env, &record);
}

size_t encodeKartexObject(const KartexObjectRecord& record, unsigned char* out, size_t capacity) {
    BufferSink sink(out, capacity);
    KartexObjectJClass::write(sink, record);
    return sink.failed() ? 0 : sink.used();
}

}  // namespace

jobjectArray buildKartexObjects(JNIEnv* env, const LoadedBuilder& with, const KartexObjectRecord* answer,
                                int32_t count, Built* tally) {
    if (count <= 0 || !answer) return nullptr;
    Built ignored;
    Built& built = tally ? *tally : ignored;
    ChunkLease lease;
    if (!lease) {
        built.noChunk = true;
        built.throughJni = count;
        return kartexObjectJClass.createObjectArray(env, answer, count);
    }
    jclass cls = kartexObjectJClass.getWeakGlobalClassRef(env);
    if (!cls) return nullptr;
    LocalRef<jobjectArray> result(env, env->NewObjectArray(count, cls, nullptr));
    if (!result) return nullptr;
    BufferSink sink(lease.bytes(), kChunkBytes);
    int32_t first = 0;  // the chunk's first object
    for (int32_t i = 0; i < count;) {
        const size_t mark = sink.used();
        KartexObjectJClass::write(sink, answer[i]);
        if (!sink.failed()) {
            ++i;
            continue;
        }
        sink.rewind(mark);
        if (i > first) {
            // The chunk is full: the object starts the next one.
            if (!flush(env, with, sink, result.get(), first, i, answer, built)) return nullptr;
            first = i;
            continue;
        }
        // Larger than a chunk, a count that cannot be real, or a text the
        // code page cannot decode: this object through JNI, which raises
        // what it raises.
        if (!storeThroughJni(env, result.get(), i, &answer[i])) return nullptr;
        ++built.throughJni;
        first = ++i;
    }
    if (count > first && !flush(env, with, sink, result.get(), first, count, answer, built)) return nullptr;
    return result.release();
}

jobject buildStreamObject(JNIEnv* env, const LoadedBuilder& with, CachedJavaClass& descriptor,
                          const KartexObjectRecord& record, Built* tally) {
    Built ignored;
    Built& built = tally ? *tally : ignored;
    if (&descriptor == &kartexObjectJClass)
        return buildOne(env, with, kartexObjectJClass, with.streamKartexObject, record, built);
    if (&descriptor == &zentoObjectJClass)
        return buildOne(env, with, zentoObjectJClass, with.streamZentoObject, record, built);
    return descriptor.createObject(env, &record);
}

jobjectArray createKartexObjects(JNIEnv* env, const KartexObjectRecord* answer, int32_t count) {
    Built built;
    jobjectArray objects = nullptr;
    if (inUse()) {
        objects = buildKartexObjects(env, loadedBuilder(), answer, count, &built);
    } else {
        objects = kartexObjectJClass.createObjectArray(env, answer, count);
        built.throughJni = count;
    }
    countBuilt(built, objects && !env->ExceptionCheck(), false);
    return objects;
}

jobject createObject(JNIEnv* env, CachedJavaClass& descriptor, const void* record, Built* built) {
    if (!record || !inUse()) {
        if (built && (&descriptor == &kartexObjectJClass || &descriptor == &zentoObjectJClass))
            built->throughJni = 1;
        return descriptor.createObject(env, record);
    }
    return buildStreamObject(env, loadedBuilder(), descriptor,
                             *static_cast<const KartexObjectRecord*>(record), built);
}

void countBuilt(const Built& built, bool returned, bool stream) {
    using counters::Counter;
    if (returned && built.inJava > 0)
        counters::add(stream ? Counter::kStreamObjectsBuiltInJava : Counter::kMapObjectsBuiltInJava,
                      static_cast<uint64_t>(built.inJava));
    if (returned && built.throughJni > 0)
        counters::add(stream ? Counter::kStreamObjectsBuiltThroughJni : Counter::kMapObjectsBuiltThroughJni,
                      static_cast<uint64_t>(built.throughJni));
    if (built.noChunk) counters::add(Counter::kJniFallbacksForWantOfAChunk);
}

EncodeFn kartexEncoder() { return inUse() ? &encodeKartexObject : nullptr; }

}  // namespace vornimp::builder

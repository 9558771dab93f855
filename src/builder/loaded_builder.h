// The Java builder's class as the library uses it: the class the choice at
// load defined (or adopted) in the server's loader, and its methods. Set at
// load, before any native runs, and forgotten at unload; building
// (object_builder.h) and the stream's batches (stream_batch.h) read it.
#pragma once
#include <jni.h>

#include <atomic>

namespace vornimp::builder {

// ObjectBuilder.FORMAT: what marks a class of the builder's name as the
// library's own builder of this buffer format (change both together).
inline constexpr jlong kBuilderFormat = 0x766F726E62000005LL;

struct LoadedBuilder {
    jclass cls = nullptr;  // weak global reference: the class must not keep its loader alive
    jmethodID kartexObjects = nullptr;
    jmethodID streamKartexObject = nullptr;
    jmethodID streamZentoObject = nullptr;
    jmethodID streamKartexObjects = nullptr;
    jmethodID streamZentoObjects = nullptr;
    jmethodID batchOf = nullptr;    // static Object[] batch(long copy)
    jmethodID dropBatch = nullptr;  // static void dropBatch(long copy)
};

// The builder the conversions use, and whether they use it (the builder's
// path was chosen at load; asked for every object, so inline).
const LoadedBuilder& loadedBuilder();
namespace detail {
extern std::atomic<bool> builderActive;
}
inline bool inUse() { return detail::builderActive.load(std::memory_order_acquire); }

// The builder's methods in `cls`, with a weak reference to it, into `found`.
// False (and `found` empty) when one is missing: an exception is pending then.
bool lookUp(JNIEnv* env, jclass cls, LoadedBuilder& found);

// Makes `found` the builder the conversions use.
void install(const LoadedBuilder& found);

// Deletes the class reference of `found` and empties it.
void release(JNIEnv* env, LoadedBuilder& found);

// Forgets the installed builder: no conversion uses it any more.
void forget(JNIEnv* env);

}  // namespace vornimp::builder

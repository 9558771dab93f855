// Building the map objects and the stream's objects through the Java builder:
// a class of the library's own (ObjectBuilder.java, embedded in the library,
// defined at load in the loader of the server's classes: path_choice.h) that
// builds them from the buffer sink's chunks, one call into Java per chunk
// instead of one NewObjectA per part. When the builder is not in use (the
// choice at load was JNI), every function here gives the JNI path's objects.
//
// The stream's batches of objects built in advance are stream_batch.h's.
#pragma once
#include <jni.h>

#include <cstddef>
#include <cstdint>

#include <vornimp/module_abi.h>

#include "bridge/cached_java_class.h"
#include "builder/loaded_builder.h"

namespace vornimp::builder {

// How one call built its objects, for the library's counters: how many
// through the builder and how many through JNI, and whether it built through
// JNI because no chunk was free.
struct Built {
    int64_t inJava = 0;
    int64_t throughJni = 0;
    bool noChunk = false;
};

// The objects of a map query's answer, as kartexObjectJClass.createObjectArray
// makes them (null for no records, or with an exception pending). Counts them
// by the way they were built, when all were.
jobjectArray createKartexObjects(JNIEnv* env, const KartexObjectRecord* answer, int32_t count);

// One object of the stream, as descriptor.createObject makes it; map and Zento
// objects are built by the builder. How it was built goes into `built` when
// given (nothing for a class the builder never builds).
jobject createObject(JNIEnv* env, CachedJavaClass& descriptor, const void* record, Built* built = nullptr);

// The same two through `with`, installed or not (the check at load tries a
// builder before it is installed), saying how into `built` when given.
jobjectArray buildKartexObjects(JNIEnv* env, const LoadedBuilder& with, const KartexObjectRecord* answer,
                                int32_t count, Built* built = nullptr);
jobject buildStreamObject(JNIEnv* env, const LoadedBuilder& with, CachedJavaClass& descriptor,
                          const KartexObjectRecord& record, Built* built = nullptr);

// Adds what a call that returned its objects built to the counters of map
// objects (`stream` false) or stream objects, and its want of a chunk,
// whether it returned them or not.
void countBuilt(const Built& built, bool returned, bool stream);

// A map object's record converted for the builder ahead of its batch, on any
// thread (no JNI, nothing shared): the bytes a batch would write for it, or
// 0 when they do not fit into `capacity` or the record cannot be converted
// this way. Only what the builder reads can use them: null when the builder
// is not in use (a stream's worker then converts nothing ahead).
using EncodeFn = size_t (*)(const KartexObjectRecord& record, unsigned char* out, size_t capacity);
EncodeFn kartexEncoder();

}  // namespace vornimp::builder

// The Java builder: a class of the library's own (ObjectBuilder.java, embedded
// in the library) that builds the map objects and the stream's objects from
// the buffer sink's chunks, one call into Java per chunk instead of one
// NewObjectA per part.
//
// Whether it is used is decided once, at library load: the system property
// vornimp.objectBuilder=jni keeps the per-object JNI path; otherwise the class
// is defined in the loader of the server's classes, and used when every class
// it builds is reachable from it and a self-check builds a known graph exactly
// as the JNI path does, compared field by field without the classes' own
// equality (graph_compare.h; =java skips the comparison, not the building).
// When it is not used, every conversion takes the JNI path, and the class is
// not defined (unless no trial loader could be made). A loader that already
// holds the library's own builder (an earlier load, before a redeploy) keeps
// it and it is used again.
//
// The decision is published as the system properties
// vornimp.objectBuilder.path (java or jni), .chosenBy (check or property) and
// .reason (one line saying why).
#pragma once
#include <jni.h>

#include <cstdint>

#include <vornimp/module_abi.h>

#include "bridge/cached_java_class.h"

namespace vornimp::builder {

// At library load; `resolved`: every descriptor resolved (otherwise the JNI
// path, and the properties say so). Leaves no exception pending and raises
// nothing: whatever fails means the JNI path, with its reason published.
void setUp(JNIEnv* env, bool resolved);

// At library unload: forgets the builder and frees the chunks.
void tearDown(JNIEnv* env);

// Whether the builder path is in use.
bool inUse();

// The objects of a map query's answer, as kartexObjectJClass.createObjectArray
// makes them (null for no records, or with an exception pending).
jobjectArray createKartexObjects(JNIEnv* env, const KartexObjectRecord* answer, int32_t count);

// One object of the stream, as descriptor.createObject makes it; map and Zento
// objects are built by the builder.
jobject createObject(JNIEnv* env, CachedJavaClass& descriptor, const void* record);

// Batches of the stream's objects: several objects of one class built with one
// call into the builder, handed out one by one. The batch's array is held by
// the builder's class itself (in the loader of the server's classes), not by a
// global reference of the library's: that would keep the loader, and with it
// this library, loaded while a stream is left unfinished. There is one batch
// at a time in the process; its callers serialise their use of it.

// Whether objects of `descriptor` can be built in batches (the builder is in
// use, and it builds them: map objects and Zento objects).
bool batches(const CachedJavaClass& descriptor);

// What buildBatch made: elements [0, built) of the held array are the objects
// of the first `built` records; when built < covered, element `built` is what
// building that object threw (a Throwable), and the batch ends there.
struct Batch {
    int32_t covered = 0;
    int32_t built = 0;
};

// One object of a batch: its record, and the record already converted for a
// map object (encodeKartexObject's bytes), when the stream's worker did so.
struct BatchItem {
    const KartexObjectRecord* record = nullptr;
    const unsigned char* encoded = nullptr;
    size_t encodedBytes = 0;
};

// Builds the objects of `items[0..count)` (consecutive objects of the
// stream), as descriptor.createObject would one by one, into a new array held
// as the batch; an earlier batch is let go. Stops before a record that does
// not fit into one chunk with those before it. covered 0: nothing was built
// (the first record does not fit, no chunk is free, or an exception is
// pending: the failure of the call itself, raised for the first object).
Batch buildBatch(JNIEnv* env, CachedJavaClass& descriptor, const BatchItem* items, int32_t count);

// A map object's record converted for the builder ahead of its batch, on any
// thread (no JNI, nothing shared): the bytes buildBatch would write for it, or
// 0 when they do not fit into `capacity` or the record cannot be converted
// this way. Only what the builder reads can use them: null when the builder
// is not in use (a stream's worker then converts nothing ahead).
using EncodeFn = size_t (*)(const KartexObjectRecord& record, unsigned char* out, size_t capacity);
EncodeFn kartexEncoder();

// Element `index` of the held batch: a local reference (null with an
// exception pending). The element stays in the array, which goes as a whole
// (dropBatch, or the next buildBatch).
jobject takeFromBatch(JNIEnv* env, int32_t index);

// Lets go of the held batch (nothing when there is none).
void dropBatch(JNIEnv* env);

}  // namespace vornimp::builder

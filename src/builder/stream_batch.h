// The stream's batches: when getNextObject finds no object built in advance
// for the current record, it builds that one and the objects after it that the
// worker has already fetched (up to the first failed fetch, at most
// kMaxBatch) with one call into the builder, and later calls hand them out one
// by one. The stream itself is unchanged: takeNext runs once per call as
// before, so each record goes back to the module at the same moment as
// without batches (at the call after the one that returned its object), a
// failed fetch raises at its own call, and the ObjectData getters read the
// current record. A constructor that throws inside a batch ends the batch
// there: the objects before it are handed out, its own call throws what it
// threw, and the call after it starts a new batch.
//
// The batch is tied to its stream (serial number), its first position and its
// class. A call for another class drops it and builds the requested class from
// the record, which is still there; a batch of another stream is dropped by
// the next call. Whatever ends a stream (its end, a new filter, closing the
// interface, releasing the module, unloading the library) drops the batch, so
// that no built object outlives its stream.
//
// The batch is the builder's, not the store's: it holds Java objects, and the
// store knows no JNI. Only readers touch it, under the store's reader lock,
// with no lock of its own; a native that ended the stream on another thread
// drops a batch left of it under that lock too (waiting for it at most
// kDropPatience: a reader that holds it longer drops the batch itself).
//
// The batch's array is held by the builder's class itself (in the loader of
// the server's classes), not by a global reference of the library's: that
// would keep the loader, and with it this library, loaded while a stream is
// left unfinished. The builder keeps one batch for each copy of the library
// that uses it (two applications may share the server's classes, and so the
// builder class).
#pragma once
#include <jni.h>

#include "bridge/cached_java_class.h"
#include "store/object_store.h"

namespace vornimp::builder {

// At library load: reads the test switch vornimp.stream.batch (the most
// objects of one batch, 1 to 50; 1 gives the stream without batches). An
// unknown value is said once on standard error and the default (50) holds.
// Leaves no exception pending.
void readBatchSwitch(JNIEnv* env);

// The object of the stream's current record (`holder`, just taken by
// `reader`, with a record) as `descriptor` builds it: taken from the batch
// built for it, else built with the records after it as a new batch, else
// built alone. Null with an exception pending (what building it threw).
jobject streamObject(JNIEnv* env, ObjectStore::Reader& reader, CachedJavaClass& descriptor,
                     const ObjectHolder& holder);

// After a native that may have ended the stream (its end, a new filter,
// closing the interface, releasing a module): drops the batch of a stream
// that has ended, from any thread. An exception pending is held aside
// meanwhile and stays pending.
void dropStaleBatch(JNIEnv* env);

// At library unload: drops the batch, whatever its stream.
void dropBatchAtUnload(JNIEnv* env);

}  // namespace vornimp::builder

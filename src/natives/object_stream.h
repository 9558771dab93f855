// What the rest of the library needs of the stream's natives: the batches of
// objects built in advance (object_stream.cpp).
#pragma once
#include <jni.h>

namespace vornimp {

// At library load: reads the test switch vornimp.stream.batch (the most
// objects of one batch, 1 to 50; 1 gives the stream without batches). An
// unknown value is said once on standard error and the default (50) holds.
// Says in vornimp.stream.handoff how the reader and the worker hand objects
// over. Leaves no exception pending.
void setUpStreamBatches(JNIEnv* env);

// After a native that may have ended the stream (closing the interface,
// releasing a module): drops the objects built in advance for a stream that
// has ended. With no exception pending only.
void dropEndedStreamBatch(JNIEnv* env);

// At library unload: drops the objects built in advance, whatever their stream.
void dropStreamBatch(JNIEnv* env);

}  // namespace vornimp

// What the stream's natives share: the report of a stream that another thread
// held for the store's whole patience.
#pragma once
#include <jni.h>

#include <chrono>

#include "bridge/native_exception.h"
#include "store/object_store.h"
#include "text/report_sites.h"

namespace vornimp {

// Another thread held the stream's reader lock for the store's whole
// patience (inside the module or a server's constructor): `native` gives up.
inline void reportStreamBusy(JNIEnv* env, const char* native) {
    report(env, sites::kStreamBusy, native,
           static_cast<int>(
               std::chrono::duration_cast<std::chrono::seconds>(ObjectStore::kReaderPatience).count()));
}

}  // namespace vornimp

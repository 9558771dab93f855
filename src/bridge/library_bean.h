// The library's MBean: the counters of counters/counters.h and the texts the
// library gives at load, as read-only attributes of a platform MBean
// (vornimp:type=Library; a second copy of the library loaded at the same
// time by another application is vornimp:type=Library,copy=2, and so on).
//
// Its class (java/vornimp/internal/LibraryCounters.java, Java 8 bytecode
// embedded at build time) is defined in a loader of its own below the
// platform loader, never in the server's: the MBean server keeps the MBean
// for as long as it is registered, and a class of the server's loader would
// keep that loader, and with it this library, loaded after a redeploy. The
// counts go into a direct buffer that Java allocates and the MBean keeps:
// the library holds it (a global reference) while it counts into it, and at
// its unload counts into its own storage again before it lets go, so that
// the buffer never outlives what writes into it, nor the other way round.
#pragma once
#include <jni.h>

#include "counters/counters.h"

namespace vornimp {

// At the library's load, once nothing else can fail it: registers the MBean
// with the texts `texts` (modified UTF-8, in the order of
// counters::kTextAttributes), and counts into its buffer from then on. Says
// in the system property vornimp.mbean.name the name it registered (empty
// when none) and in vornimp.mbean.reason, in one line, that it did or why
// not (a JVM without java.management, a loader or class the JVM refuses, a
// security manager). Registers nothing when an exception is pending (the
// load fails then); raises nothing and leaves no exception pending: whatever
// fails leaves the counts in the library's own storage.
void registerLibraryBean(JNIEnv* env, const char* const (&texts)[counters::kTextCount]);

// At the library's unload: counts into the library's own storage again,
// unregisters the MBean and lets go of it and its buffer. An exception
// pending stays pending.
void unregisterLibraryBean(JNIEnv* env);

}  // namespace vornimp

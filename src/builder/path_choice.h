// The choice at library load between the two ways of building objects: the
// Java builder (object_builder.h) or the per-object JNI path.
//
// The system property vornimp.objectBuilder=jni keeps the JNI path; otherwise
// the builder's class is defined in the loader of the server's classes, and
// used when every class it builds is reachable from it and a self-check
// builds a known graph exactly as the JNI path does, compared field by field
// without the classes' own equality (graph_compare.h; =java skips the
// comparison, not the building). When it is not used, every conversion takes
// the JNI path, and the class is not defined (unless no trial loader could be
// made). A loader that already holds the library's own builder (an earlier
// load, before a redeploy) keeps it and it is used again.
//
// The decision is published as the system properties
// vornimp.objectBuilder.path (java or jni), .chosenBy (check or property) and
// .reason (one line saying why).
#pragma once
#include <jni.h>

namespace vornimp::builder {

// At library load; `resolved`: every descriptor resolved (otherwise the JNI
// path, and the properties say so). Leaves no exception pending and raises
// nothing: whatever fails means the JNI path, with its reason published.
void setUp(JNIEnv* env, bool resolved);

// The choice of the last setUp, as the three properties say it (modified
// UTF-8, valid until the next setUp).
struct PathChoice {
    const char* path;      // java or jni
    const char* chosenBy;  // check or property
    const char* reason;
};
PathChoice chosen();

// At library unload: forgets the builder and frees the chunks.
void tearDown(JNIEnv* env);

}  // namespace vornimp::builder

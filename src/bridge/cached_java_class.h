// Class descriptors: one per Java class the library builds. A descriptor knows
// its class name and constructor signature, caches the class (as a weak global
// reference) and the constructor id, and turns native records into Java
// objects and arrays.
//
// Any number of threads may convert through a descriptor at once: resolution
// is guarded, and the constructor arguments live on each call's stack.
#pragma once
#include <jni.h>

#include <cstdint>
#include <optional>

#include "bridge/lazy_resolution.h"

namespace vornimp {

struct ReportSite;

// The class `className` as a weak global reference (no local one is left).
// Null on failure: a missing class is reported at `missing`, a reference the
// JVM could not make at `outOfMemory`, each with the class name; with null
// sites nothing is reported (the JVM's own error may be pending).
jclass findWeakGlobalClass(JNIEnv* env, const char* className, const ReportSite* missing,
                           const ReportSite* outOfMemory);

class CachedJavaClass {
public:
    static constexpr int kMaxArguments = 16;

    CachedJavaClass(const char* className, const char* constructorSignature);
    CachedJavaClass(const CachedJavaClass&) = delete;
    CachedJavaClass& operator=(const CachedJavaClass&) = delete;

    // Writes the constructor arguments made from one record into `args`, in
    // constructor order. May make strings and nested arrays (local references,
    // deleted by createObject once the object is built).
    virtual void fillArguments(JNIEnv* env, const void* record, jvalue* args) const = 0;

    // Address of element `index` of a native array of this descriptor's
    // records; null for descriptors that never build arrays.
    virtual const void* elementAt(const void* array, int32_t index) const = 0;

    // The descriptor whose class and constructor build the object of `record`:
    // this one, unless the record picks one of several classes.
    virtual CachedJavaClass& constructedBy(const void*) { return *this; }

    // One Java object from one record (local reference), or null.
    jobject createObject(JNIEnv* env, const void* record);

    // Resolves on first use; the cached class afterwards. Null on failure
    // (reported as NativeException, lines 14, 23 and 33).
    jclass getWeakGlobalClassRef(JNIEnv* env);

    // A Java array of this descriptor's class from `count` records at `array`.
    // Null for a count of 0 or less or a null array (never an empty array),
    // and when the work cannot be finished (an exception is then pending).
    jobjectArray createObjectArray(JNIEnv* env, const void* array, int32_t count);

    // Deletes the class reference; the descriptor is unresolved again.
    void releaseClassRef(JNIEnv* env);

    // Builds the object from filled arguments and deletes the argument
    // references. `args` must come from this descriptor's fillArguments.
    jobject construct(JNIEnv* env, jvalue* args);

    const char* className() const { return className_; }
    const char* signature() const { return signature_; }
    int argumentCount() const { return argumentCount_; }
    jmethodID constructor() const { return resolution_.value().constructor; }
    bool isResolved() const { return resolution_.resolved(); }

protected:
    // Not virtual, so that descriptors are trivially destructible: the
    // process-wide ones are never destroyed at exit, when other threads may
    // still convert through them (platform/never_destroyed.h). Nothing
    // deletes a descriptor through this base.
    ~CachedJavaClass() = default;

    // Whether resolution failures are raised as NativeException (the
    // exception's own descriptor must not).
    virtual bool reportsFailures() const { return true; }

private:
    struct Resolved {
        jclass classRef = nullptr;  // weak global reference
        jmethodID constructor = nullptr;
    };

    std::optional<Resolved> resolve(JNIEnv* env);
    void deleteArgumentRefs(JNIEnv* env, jvalue* args) const;

    const char* className_;
    const char* signature_;
    int argumentCount_ = 0;
    uint32_t referenceMask_ = 0;  // bit i: argument i is an object reference
    LazyResolution<Resolved> resolution_;
};

// Element at `index` of an array of records of `stride` bytes.
inline const void* recordAt(const void* array, int32_t index, size_t stride) {
    return static_cast<const unsigned char*>(array) + static_cast<size_t>(index) * stride;
}

}  // namespace vornimp

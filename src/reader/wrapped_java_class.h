// Reads Java boundary objects (vorn/idl/TFlaggedBoundary) into BoundaryRecords.
#pragma once
#include <jni.h>

#include <vornimp/module_abi.h>

namespace vornimp {

class WrappedJavaClass {
public:
    explicit WrappedJavaClass(const char* className) : className_(className) {}
    virtual ~WrappedJavaClass() = default;

    jclass getWeakGlobalClassRef(JNIEnv* env);
    bool readBoundaries(JNIEnv* env, jobjectArray boundaries, BoundaryRecord* records, jsize count);
    // Deletes the shared class reference (library unload).
    static void releaseClassRef(JNIEnv* env);

private:
    const char* className_;
};

}  // namespace vornimp

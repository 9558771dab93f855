// Reads Java boundary objects (vorn/idl/TFlaggedBoundary) into BoundaryRecords.
//
// The boundary class and its five field ids are resolved once per process and
// shared by every instance; resolution is guarded (a LazyResolution: an
// atomic flag checked first, a mutex around the lookup), so any number of
// threads may read boundaries at once. An instance holds only the class name
// and lives for one query.
#pragma once
#include <jni.h>

#include <cstdint>

#include <vornimp/module_abi.h>

namespace vornimp {

class WrappedJavaClass {
public:
    explicit WrappedJavaClass(const char* className) : className_(className) {}
    virtual ~WrappedJavaClass() = default;
    WrappedJavaClass(const WrappedJavaClass&) = delete;
    WrappedJavaClass& operator=(const WrappedJavaClass&) = delete;

    // The shared boundary class, resolved on first use. Null when the class
    // or one of its fields cannot be found: a missing class is reported
    // (lines 21 and 31), a missing field leaves the JVM's own error pending.
    // A failed resolution is tried again by the next call.
    jclass getWeakGlobalClassRef(JNIEnv* env);

    // Writes `count` records from the elements of `boundaries` (the caller
    // gives room for them). False when the reader does not resolve, when
    // `records` is null, or when an element is null (reported, line 47);
    // the module must not be called then. True for a count of 0 or less.
    bool readBoundaries(JNIEnv* env, jobjectArray boundaries, BoundaryRecord* records, jsize count);

    // Deletes the shared class reference (library unload); the reader is
    // unresolved again.
    static void releaseClassRef(JNIEnv* env);

    // The module's flag value for a Java boundary flag: 1 -> 2, 2 -> 8,
    // 4 -> 1, 8 -> 4, anything else (combinations included) -> 0.
    static constexpr int32_t flagBits(jbyte flag) {
        switch (flag) {
            case 1:
                return 2;
            case 2:
                return 8;
            case 4:
                return 1;
            case 8:
                return 4;
            default:
                return 0;
        }
    }

private:
    const char* className_;
};

}  // namespace vornimp

#include "reader/wrapped_java_class.h"

#include <optional>

#include "bridge/cached_java_class.h"
#include "bridge/lazy_resolution.h"
#include "bridge/local_ref.h"
#include "bridge/native_exception.h"

namespace vornimp {
namespace {

// The boundary class and its field ids, shared by every instance.
struct BoundaryClass {
    jclass classRef = nullptr;  // weak global reference
    jfieldID xMin = nullptr;
    jfieldID yMin = nullptr;
    jfieldID xMax = nullptr;
    jfieldID yMax = nullptr;
    jfieldID flag = nullptr;
};

LazyResolution<BoundaryClass> shared;

std::optional<BoundaryClass> resolve(JNIEnv* env, const char* className) {
    jclass weak =
        findWeakGlobalClass(env, className, &sites::kReaderClassMissing, &sites::kReaderClassOutOfMemory);
    if (!weak) return std::nullopt;
    // The first missing field stops the lookup; the JVM's NoSuchFieldError
    // stays pending and the reader stays unresolved.
    BoundaryClass resolved;
    resolved.classRef = weak;
    resolved.xMin = env->GetFieldID(weak, "xMin", "D");
    resolved.yMin = resolved.xMin ? env->GetFieldID(weak, "yMin", "D") : nullptr;
    resolved.xMax = resolved.yMin ? env->GetFieldID(weak, "xMax", "D") : nullptr;
    resolved.yMax = resolved.xMax ? env->GetFieldID(weak, "yMax", "D") : nullptr;
    resolved.flag = resolved.yMax ? env->GetFieldID(weak, "flag", "B") : nullptr;
    if (!resolved.flag) {
        env->DeleteWeakGlobalRef(weak);
        return std::nullopt;
    }
    return resolved;
}

const BoundaryClass* boundaryClass(JNIEnv* env, const char* className) {
    return shared.get([&] { return resolve(env, className); });
}

}  // namespace

jclass WrappedJavaClass::getWeakGlobalClassRef(JNIEnv* env) {
    const BoundaryClass* resolved = boundaryClass(env, className_);
    return resolved ? resolved->classRef : nullptr;
}

bool WrappedJavaClass::readBoundaries(JNIEnv* env, jobjectArray boundaries, BoundaryRecord* records,
                                      jsize count) {
    const BoundaryClass* fields = boundaryClass(env, className_);
    if (!fields) return false;
    if (!records) return false;
    for (jsize i = 0; i < count; ++i) {
        LocalRef<jobject> boundary(env, env->GetObjectArrayElement(boundaries, i));
        if (!boundary) {
            // Nothing sensible can be sent for a missing boundary: the query
            // is refused rather than sent with a made-up rectangle. (An
            // exception from the array access itself is reported the same
            // way, with the JVM's error attached.)
            report(env, sites::kNullBoundary, nullptr, static_cast<int>(i));
            return false;
        }
        BoundaryRecord& record = records[i];
        record.size = static_cast<int32_t>(sizeof(BoundaryRecord));
        record.yMin = env->GetDoubleField(boundary.get(), fields->yMin);
        record.xMin = env->GetDoubleField(boundary.get(), fields->xMin);
        record.yMax = env->GetDoubleField(boundary.get(), fields->yMax);
        record.xMax = env->GetDoubleField(boundary.get(), fields->xMax);
        record.flagBits = flagBits(env->GetByteField(boundary.get(), fields->flag));
    }
    return true;
}

void WrappedJavaClass::releaseClassRef(JNIEnv* env) {
    shared.reset([&](BoundaryClass& resolved) { env->DeleteWeakGlobalRef(resolved.classRef); });
}

}  // namespace vornimp

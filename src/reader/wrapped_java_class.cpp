#include "wrapped_java_class.h"

#include <atomic>
#include <mutex>

#include "../bridge/format.h"
#include "../bridge/local_ref.h"
#include "../bridge/native_exception.h"
#include "../bridge/native_literal.h"

namespace vornimp {
namespace {

constexpr const char* kResolveFunction = "WrappedJavaClass::getWeakGlobalClassRef";
constexpr const char* kReadFunction = "WrappedJavaClass::readBoundaries";

// Shared by every instance. The ids are written under the mutex before
// `resolved` is published, and only read once it is set.
struct SharedBoundaryClass {
    std::atomic<bool> resolved{false};
    std::mutex mutex;
    jclass classRef = nullptr;
    jfieldID xMin = nullptr;
    jfieldID yMin = nullptr;
    jfieldID xMax = nullptr;
    jfieldID yMax = nullptr;
    jfieldID flag = nullptr;
};

SharedBoundaryClass shared;

}  // namespace

jclass WrappedJavaClass::getWeakGlobalClassRef(JNIEnv* env) {
    if (shared.resolved.load(std::memory_order_acquire)) return shared.classRef;
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.resolved.load(std::memory_order_relaxed)) return shared.classRef;

    jclass local = env->FindClass(className_);
    if (!local) {
        report(env, NATIVE("Brak definicji klasy."),
               formatMessage(NATIVE("Nie znaleziono definicji klasy %s."), className_),
               kSourceWrappedJavaClass, kResolveFunction, 21);
        return nullptr;
    }
    jclass weak = static_cast<jclass>(env->NewWeakGlobalRef(local));
    env->DeleteLocalRef(local);
    if (!weak) {
        report(env, NATIVE("Brak pamięci by załadować klasę."),
               formatMessage(NATIVE("Zbyt mało pamięci by załadować klasę %s."), className_),
               kSourceWrappedJavaClass, kResolveFunction, 31);
        return nullptr;
    }
    // The first missing field stops the lookup; the JVM's NoSuchFieldError
    // stays pending and the reader stays unresolved.
    const jfieldID xMin = env->GetFieldID(weak, "xMin", "D");
    const jfieldID yMin = xMin ? env->GetFieldID(weak, "yMin", "D") : nullptr;
    const jfieldID xMax = yMin ? env->GetFieldID(weak, "xMax", "D") : nullptr;
    const jfieldID yMax = xMax ? env->GetFieldID(weak, "yMax", "D") : nullptr;
    const jfieldID flag = yMax ? env->GetFieldID(weak, "flag", "B") : nullptr;
    if (!flag) {
        env->DeleteWeakGlobalRef(weak);
        return nullptr;
    }
    shared.classRef = weak;
    shared.xMin = xMin;
    shared.yMin = yMin;
    shared.xMax = xMax;
    shared.yMax = yMax;
    shared.flag = flag;
    shared.resolved.store(true, std::memory_order_release);
    return weak;
}

bool WrappedJavaClass::readBoundaries(JNIEnv* env, jobjectArray boundaries, BoundaryRecord* records,
                                      jsize count) {
    if (!getWeakGlobalClassRef(env)) return false;
    if (!records) return false;
    for (jsize i = 0; i < count; ++i) {
        LocalRef<jobject> boundary(env, env->GetObjectArrayElement(boundaries, i));
        if (!boundary) {
            // Nothing sensible can be sent for a missing boundary: the query
            // is refused rather than sent with a made-up rectangle. (An
            // exception from the array access itself is reported the same
            // way, with the JVM's error attached.)
            report(env, NATIVE("Nieprawidłowa granica."),
                   formatMessage(NATIVE("Element %d tablicy granic jest równy null."),
                                 static_cast<int>(i)),
                   kSourceWrappedJavaClass, kReadFunction, 47);
            return false;
        }
        BoundaryRecord& record = records[i];
        record.size = static_cast<int32_t>(sizeof(BoundaryRecord));
        record.yMin = env->GetDoubleField(boundary.get(), shared.yMin);
        record.xMin = env->GetDoubleField(boundary.get(), shared.xMin);
        record.yMax = env->GetDoubleField(boundary.get(), shared.yMax);
        record.xMax = env->GetDoubleField(boundary.get(), shared.xMax);
        record.flagBits = flagBits(env->GetByteField(boundary.get(), shared.flag));
    }
    return true;
}

void WrappedJavaClass::releaseClassRef(JNIEnv* env) {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.resolved.store(false, std::memory_order_release);
    if (shared.classRef) env->DeleteWeakGlobalRef(shared.classRef);
    shared.classRef = nullptr;
    shared.xMin = shared.yMin = shared.xMax = shared.yMax = shared.flag = nullptr;
}

}  // namespace vornimp

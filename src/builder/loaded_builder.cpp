#include "builder/loaded_builder.h"

#include <atomic>

namespace vornimp::builder {
namespace {

LoadedBuilder installed;

}  // namespace

std::atomic<bool> detail::builderActive{false};

const LoadedBuilder& loadedBuilder() { return installed; }

bool lookUp(JNIEnv* env, jclass cls, LoadedBuilder& found) {
    constexpr const char* kOne = "(Ljava/nio/ByteBuffer;)Ljava/lang/Object;";
    constexpr const char* kBatch = "(Ljava/nio/ByteBuffer;IJ)I";
    found = LoadedBuilder{};
    const bool all =
        (found.kartexObjects =
             env->GetStaticMethodID(cls, "kartexObjects", "(Ljava/nio/ByteBuffer;[Ljava/lang/Object;II)V")) &&
        (found.streamKartexObject = env->GetStaticMethodID(cls, "streamKartexObject", kOne)) &&
        (found.streamZentoObject = env->GetStaticMethodID(cls, "streamZentoObject", kOne)) &&
        (found.streamKartexObjects = env->GetStaticMethodID(cls, "streamKartexObjects", kBatch)) &&
        (found.streamZentoObjects = env->GetStaticMethodID(cls, "streamZentoObjects", kBatch)) &&
        (found.batchOf = env->GetStaticMethodID(cls, "batch", "(J)[Ljava/lang/Object;")) &&
        (found.dropBatch = env->GetStaticMethodID(cls, "dropBatch", "(J)V")) &&
        (found.cls = static_cast<jclass>(env->NewWeakGlobalRef(cls)));
    if (!all) found = LoadedBuilder{};
    return all;
}

void install(const LoadedBuilder& found) {
    installed = found;
    detail::builderActive.store(found.cls != nullptr, std::memory_order_release);
}

void release(JNIEnv* env, LoadedBuilder& found) {
    if (found.cls) env->DeleteWeakGlobalRef(found.cls);
    found = LoadedBuilder{};
}

void forget(JNIEnv* env) {
    detail::builderActive.store(false, std::memory_order_release);
    release(env, installed);
}

}  // namespace vornimp::builder

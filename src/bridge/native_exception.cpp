#include "bridge/native_exception.h"

#include <cstdlib>

#include "bridge/cached_java_class.h"
#include "bridge/text.h"

namespace vornimp {
namespace {

// The descriptor of the exception class: built anew for every raise.
class JavaExceptionClass final : public CachedJavaClass {
public:
    JavaExceptionClass(const char* className, const ErrorRecord& error)
        : CachedJavaClass(className, kNativeExceptionSignature), error_(error) {}

    void fillArguments(JNIEnv* env, const void*, jvalue* args) const override {
        const char* texts[4] = {error_.shortMessage, error_.detailMessage, error_.sourceFile,
                                error_.functionName};
        for (int i = 0; i < 4; ++i) {
            // After a failed string (its error pending) no further JNI call is made.
            args[i].l = (i == 0 || !env->ExceptionCheck()) ? toJavaString(env, texts[i]) : nullptr;
        }
        args[4].i = error_.lineNumber;
    }
    const void* elementAt(const void*, int32_t) const override { return nullptr; }

    // Reports nothing of its own when the class cannot be resolved.
    bool reportsFailures() const override { return false; }

private:
    const ErrorRecord& error_;
};

}  // namespace

void addSuppressed(JNIEnv* env, jthrowable primary, jthrowable suppressed) {
    if (!primary || !suppressed) return;
    jclass throwable = env->FindClass("java/lang/Throwable");
    if (!throwable) {
        env->ExceptionClear();
        return;
    }
    jmethodID add = env->GetMethodID(throwable, "addSuppressed", "(Ljava/lang/Throwable;)V");
    if (add) env->CallVoidMethod(primary, add, suppressed);
    if (env->ExceptionCheck()) env->ExceptionClear();
    env->DeleteLocalRef(throwable);
}

void raiseJavaError(JNIEnv* env, const char* className, const char* message) noexcept {
    if (env->ExceptionCheck()) return;
    // With memory exhausted the lookup may fail too; the JVM's own
    // OutOfMemoryError is pending then, which says the same.
    jclass cls = env->FindClass(className);
    if (!cls) return;
    env->ThrowNew(cls, message);
    env->DeleteLocalRef(cls);
}

void addSuppressedToPending(JNIEnv* env, const char* className, const char16_t* message, size_t length) {
    if (!env->ExceptionCheck()) return;
    jthrowable primary = env->ExceptionOccurred();
    env->ExceptionClear();
    jthrowable further = nullptr;
    jstring text = env->NewString(reinterpret_cast<const jchar*>(message), static_cast<jsize>(length));
    if (text) {
        jclass cls = env->FindClass(className);
        if (cls) {
            jmethodID constructor = env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V");
            if (constructor) further = static_cast<jthrowable>(env->NewObject(cls, constructor, text));
            env->DeleteLocalRef(cls);
        }
        env->DeleteLocalRef(text);
    }
    if (!further && env->ExceptionCheck()) {
        further = env->ExceptionOccurred();
        env->ExceptionClear();
    }
    if (further) {
        addSuppressed(env, primary, further);
        env->DeleteLocalRef(further);
    }
    env->Throw(primary);
    env->DeleteLocalRef(primary);
}

void PendingException::stash() {
    if (!env_->ExceptionCheck()) return;
    jthrowable now = env_->ExceptionOccurred();
    env_->ExceptionClear();
    if (held_) {
        addSuppressed(env_, now, held_);
        env_->DeleteLocalRef(held_);
    }
    held_ = now;
}

void PendingException::restore() {
    if (!held_) return;
    if (env_->ExceptionCheck()) {
        jthrowable now = env_->ExceptionOccurred();
        env_->ExceptionClear();
        addSuppressed(env_, now, held_);
        env_->Throw(now);
        env_->DeleteLocalRef(now);
    } else {
        env_->Throw(held_);
    }
    env_->DeleteLocalRef(held_);
    held_ = nullptr;
}

void raiseNativeException(const ErrorRecord& error, JNIEnv* env, const char* className) {
    PendingException earlier(env);
    earlier.stash();
    JavaExceptionClass descriptor(className, error);
    jvalue args[5];
    descriptor.fillArguments(env, nullptr, args);
    jobject exception = nullptr;
    if (!env->ExceptionCheck()) {
        jclass cls = descriptor.getWeakGlobalClassRef(env);
        if (cls) exception = env->NewObjectA(cls, descriptor.constructor(), args);
    }
    for (int i = 0; i < 4; ++i)
        if (args[i].l) env->DeleteLocalRef(args[i].l);
    if (exception) {
        env->Throw(static_cast<jthrowable>(exception));
        env->DeleteLocalRef(exception);
    }
    descriptor.releaseClassRef(env);
    // `earlier` puts the older exception back: suppressed by the new one, or
    // thrown again when nothing could be built.
}

void raiseAt(JNIEnv* env, const ReportSite& site, const char* native, const char* detail) {
    const ErrorRecord error{site.shortMessage, detail, site.source, site.function ? site.function : native,
                            site.line};
    raiseNativeException(error, env);
}

}  // namespace vornimp

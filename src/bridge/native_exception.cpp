/*
 * Raises Java exceptions from native code without losing one that is already pending. Most JNI
 * calls are not allowed while an exception is pending, so the code here takes the pending one off,
 * does its work, and then throws again with the other exception attached as suppressed. raiseAt
 * turns a report site into an error record, and raiseNativeException builds the Java object from
 * it through a descriptor that lives only for that call.
 */
#include "bridge/native_exception.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "bridge/cached_java_class.h"
#include "bridge/local_ref.h"
#include "bridge/text.h"
#include "counters/counters.h"

namespace vornimp {
namespace {

// The descriptor of the exception class: built anew for every raise.
class JavaExceptionClass final : public CachedJavaClass {
public:
    JavaExceptionClass(const char* className, const ErrorRecord& error)
        : CachedJavaClass(className, kNativeExceptionSignature), error_(error) {}

    // Fills five slots: four strings, then the line number. A string that was not made leaves null
    // in its slot, which the later deletion of argument references skips.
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
    // Held by reference: the record must outlive the descriptor.
    const ErrorRecord& error_;
};

}  // namespace

bool clearPendingException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

// Needs no exception pending on entry, as it starts with a class lookup. Whatever goes wrong here,
// such as Java refusing to let a throwable suppress itself, is cleared, so the caller can still
// throw the primary one.
void addSuppressed(JNIEnv* env, jthrowable primary, jthrowable suppressed) {
    if (!primary || !suppressed) return;
    LocalRef<jclass> throwable(env, env->FindClass("java/lang/Throwable"));
    jmethodID add =
        throwable ? env->GetMethodID(throwable.get(), "addSuppressed", "(Ljava/lang/Throwable;)V") : nullptr;
    if (add) env->CallVoidMethod(primary, add, suppressed);
    clearPendingException(env);
}

void raiseJavaError(JNIEnv* env, const char* className, const char* message) noexcept {
    // An exception already pending wins; the new message is dropped.
    if (env->ExceptionCheck()) return;
    // With memory exhausted the lookup may fail too; the JVM's own
    // OutOfMemoryError is pending then, which says the same.
    LocalRef<jclass> cls(env, env->FindClass(className));
    if (cls) env->ThrowNew(cls.get(), message);
}

// The pending exception stays the primary one and the new error is only attached to it. The length
// counts UTF-16 units, so the message needs no terminator.
void addSuppressedToPending(JNIEnv* env, const char* className, const char16_t* message, size_t length) {
    if (!env->ExceptionCheck()) return;
    LocalRef<jthrowable> primary(env, env->ExceptionOccurred());
    env->ExceptionClear();
    LocalRef<jthrowable> further(env);
    {
        LocalRef<jstring> text(
            env, env->NewString(reinterpret_cast<const jchar*>(message), static_cast<jsize>(length)));
        LocalRef<jclass> cls(env, text ? env->FindClass(className) : nullptr);
        jmethodID constructor =
            cls ? env->GetMethodID(cls.get(), "<init>", "(Ljava/lang/String;)V") : nullptr;
        if (constructor)
            further.reset(static_cast<jthrowable>(env->NewObject(cls.get(), constructor, text.get())));
    }
    // When the new exception could not be built, the error that prevented it is attached in its
    // place.
    if (!further && env->ExceptionCheck()) {
        further.reset(env->ExceptionOccurred());
        env->ExceptionClear();
    }
    addSuppressed(env, primary.get(), further.get());
    env->Throw(primary.get());
}

void describeThrowable(JNIEnv* env, jthrowable thrown, char* out, size_t size) {
    // Written first, so that each early return below leaves usable text in the buffer.
    std::snprintf(out, size, "an error");
    LocalRef<jclass> objectClass(env, env->FindClass("java/lang/Object"));
    jmethodID toString =
        objectClass ? env->GetMethodID(objectClass.get(), "toString", "()Ljava/lang/String;") : nullptr;
    if (!toString) return void(clearPendingException(env));
    LocalRef<jstring> text(env, static_cast<jstring>(env->CallObjectMethod(thrown, toString)));
    // toString may be overridden and throw, or return null; both keep the default text.
    if (clearPendingException(env) || !text) return;
    // Room for 120 UTF-16 units at up to three bytes each in modified UTF-8, and the terminator:
    // 361 bytes.
    char bytes[120 * 3 + 1];
    modifiedUtf8Prefix(env, text.get(), bytes);
    if (bytes[0]) std::snprintf(out, size, "%s", bytes);
}

void describePendingException(JNIEnv* env, char* out, size_t size) {
    LocalRef<jthrowable> thrown(env, env->ExceptionOccurred());
    if (!thrown) return void(std::snprintf(out, size, "an error"));
    // Cleared before describing, because the description itself makes JNI calls. The local
    // reference keeps the throwable alive meanwhile.
    env->ExceptionClear();
    describeThrowable(env, thrown.get(), out, size);
}

// May be called repeatedly: with A held and B pending, B becomes the held one and carries A as
// suppressed.
void PendingException::stash() {
    if (!env_->ExceptionCheck()) return;
    LocalRef<jthrowable> now(env_, env_->ExceptionOccurred());
    env_->ExceptionClear();
    if (held_) addSuppressed(env_, now.get(), held_.get());
    held_ = std::move(now);
}

// The newer exception is again the one thrown: with A held and B pending, B is rethrown with A
// suppressed. With nothing pending, A itself is thrown.
void PendingException::restore() {
    if (!held_) return;
    if (env_->ExceptionCheck()) {
        LocalRef<jthrowable> now(env_, env_->ExceptionOccurred());
        env_->ExceptionClear();
        addSuppressed(env_, now.get(), held_.get());
        env_->Throw(now.get());
    } else {
        env_->Throw(held_.get());
    }
    // Emptied so that a second call throws nothing twice.
    held_.reset();
}

void raiseNativeException(const ErrorRecord& error, JNIEnv* env, const char* className) {
    PendingException earlier(env);
    // Must come before the arguments are filled: an older exception still pending would stop the
    // strings after the first from being made.
    earlier.stash();
    JavaExceptionClass descriptor(className, error);
    jvalue args[5];
    descriptor.fillArguments(env, nullptr, args);
    // construct() builds the exception (nothing with a string missing) and
    // deletes the argument references.
    LocalRef<jthrowable> exception(env, static_cast<jthrowable>(descriptor.construct(env, args)));
    if (exception) env->Throw(exception.get());
    // The descriptor lives on this stack and its destructor releases nothing, so without this call
    // each raise would leak a weak global reference. JNI allows this deletion while the new
    // exception is pending.
    descriptor.releaseClassRef(env);
    // `earlier` puts the older exception back: suppressed by the new one, or
    // thrown again when nothing could be built.
}

// The site's own function name takes precedence over the caller's `native`. The record only
// borrows these texts, so they must stay valid until the raise returns.
void raiseAt(JNIEnv* env, const ReportSite& site, const char* native, const char* detail) {
    if (sites::isModuleFailure(site)) counters::add(counters::Counter::kModuleCallsFailed);
    const ErrorRecord error{site.shortMessage, detail, site.source, site.function ? site.function : native,
                            site.line};
    raiseNativeException(error, env);
}

}  // namespace vornimp

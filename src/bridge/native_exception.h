// Reporting failures to Java as vorn/eservice/extimp/NativeException.
#pragma once
#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "bridge/local_ref.h"
#include "text/format.h"
#include "text/report_sites.h"

namespace vornimp {

inline constexpr const char* kNativeExceptionClass = "vorn/eservice/extimp/NativeException";
inline constexpr const char* kNativeExceptionSignature =
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V";

struct ErrorRecord {
    const char* shortMessage;   // native text
    const char* detailMessage;  // native text, or null
    const char* sourceFile;
    const char* functionName;
    int32_t lineNumber;
};

// Throws a new exception of `className` built from `error` into the calling
// thread. An exception already pending is taken and cleared first and attached
// to the new one as suppressed, so the caller sees the last failure and loses
// none. When the exception class cannot be resolved or built, whatever the JVM
// left pending stays pending (the earlier exception is thrown again if nothing
// else is).
void raiseNativeException(const ErrorRecord& error, JNIEnv* env,
                          const char* className = kNativeExceptionClass);

// Raises the NativeException of `site` (see report_sites.h) with `detail`
// (native text, may be null). `native` is the name of the reporting native,
// which a site that names no function of its own gives as its function.
void raiseAt(JNIEnv* env, const ReportSite& site, const char* native, const char* detail);

// The same, with the detail formatted from the site's format and `args`
// (native texts for %s, ints for %d).
template <typename... Args>
void report(JNIEnv* env, const ReportSite& site, const char* native, Args... args) {
    static_assert(((std::is_same_v<Args, const char*> || std::is_same_v<Args, char*> ||
                    std::is_same_v<Args, int>)&&...),
                  "a detail takes texts and ints");
    char* detail = nullptr;
    if (!site.detailFormat) {
        // A site whose detail is given whole has no format to fill.
    } else if constexpr (sizeof...(Args) == 0) {
        detail = formatMessage("%s", site.detailFormat);
    } else {
        detail = formatMessage(site.detailFormat, args...);
    }
    raiseAt(env, site, native, detail);
    std::free(detail);
}

// Throws a new `className` (a Throwable with a String constructor) with the
// ASCII `message`, unless an exception is pending already: that one stays.
void raiseJavaError(JNIEnv* env, const char* className, const char* message) noexcept;

// java.lang.OutOfMemoryError, the error of every native allocation that fails.
inline void raiseOutOfMemory(JNIEnv* env, const char* message) noexcept {
    raiseJavaError(env, "java/lang/OutOfMemoryError", message);
}

// Holds a pending exception aside while further JNI work is done, and puts it
// back afterwards: if a newer exception is pending by then, the held one is
// attached to it as suppressed; otherwise the held one is thrown again.
class PendingException {
public:
    explicit PendingException(JNIEnv* env) : env_(env), held_(env) {}
    ~PendingException() { restore(); }
    PendingException(const PendingException&) = delete;
    PendingException& operator=(const PendingException&) = delete;
    // Takes the pending exception (if any) and clears it; merges with one held already.
    void stash();
    // Puts the held exception back as described above.
    void restore();
    bool holding() const { return static_cast<bool>(held_); }

private:
    JNIEnv* env_;
    LocalRef<jthrowable> held_;
};

// Clears the pending exception, if any: whether there was one.
bool clearPendingException(JNIEnv* env);

// What `thrown` says of itself (its toString, at most 120 units, as modified
// UTF-8), or "an error" when it cannot say. Needs no exception pending and
// leaves none.
void describeThrowable(JNIEnv* env, jthrowable thrown, char* out, size_t size);

// The pending exception, taken, cleared and described as above.
void describePendingException(JNIEnv* env, char* out, size_t size);

// Gives the pending exception a further one that says more about its cause:
// a new `className` built with its String constructor from `message` (UTF-16,
// `length` units), attached with addSuppressed; the pending exception stays
// pending. Nothing is done when none is pending. When the further exception
// cannot be built, what the JVM raised while building it is attached instead,
// so nothing is lost.
void addSuppressedToPending(JNIEnv* env, const char* className, const char16_t* message, size_t length);

// Attaches `suppressed` to `primary` with Throwable.addSuppressed. Needs no
// exception pending; leaves none pending.
void addSuppressed(JNIEnv* env, jthrowable primary, jthrowable suppressed);

}  // namespace vornimp

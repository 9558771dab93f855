/*
 * Converts texts between the native code page and Java strings. Both directions measure the result
 * first, get a buffer for that size, convert, and release what they borrowed; a failure gives null
 * with a Java exception pending. The bounded modified UTF-8 copy at the end stands apart: it
 * bypasses the code page and clears its own exception instead of leaving it to the caller.
 */
#include "bridge/text.h"

#include <cstdlib>
#include <cstring>

#include "bridge/native_exception.h"
#include "platform/codepage.h"

namespace vornimp {
namespace {

// Texts of up to this many units are decoded on the stack, without a malloc.
constexpr size_t kStackUnits = 256;

constexpr detail::Decoder kCodePage{platform::decodedLength, platform::decode};

}  // namespace

jstring detail::decodeToJava(JNIEnv* env, const char* bytes, size_t n, const Decoder& decoder) {
    if (n == 0) return env->NewStringUTF("");
    const size_t m = decoder.decodedLength(bytes, n);
    // The input is not empty here, so a length of 0 means failure. The upper bound is the largest
    // jsize; beyond it the cast for NewString would not keep the value.
    if (m == 0 || m > 0x7FFFFFFF) {
        raiseOutOfMemory(env, "native text too long for a Java string");
        return nullptr;
    }
    char16_t stackBuffer[kStackUnits];
    char16_t* buffer = stackBuffer;
    if (m > kStackUnits) {
        buffer = static_cast<char16_t*>(std::malloc(2 * m + 1));
        if (!buffer) {
            raiseOutOfMemory(env, "native memory exhausted converting a native text");
            return nullptr;
        }
    }
    jstring result = nullptr;
    const size_t written = decoder.decode(bytes, n, buffer, m);
    if (written > 0)
        result = env->NewString(reinterpret_cast<const jchar*>(buffer), static_cast<jsize>(written));
    else
        raiseOutOfMemory(env, "native text could not be decoded in the native code page");
    // NewString has copied the units by now, and only a buffer from malloc may be freed.
    if (buffer != stackBuffer) std::free(buffer);
    return result;
}

jstring toJavaString(JNIEnv* env, const char* text) {
    if (!text) return nullptr;
    return detail::decodeToJava(env, text, std::strlen(text), kCodePage);
}

jstring toJavaString(JNIEnv* env, const char* field, size_t width) {
    if (!field) return nullptr;
    return detail::decodeToJava(env, field, fieldLength(field, width), kCodePage);
}

char* toNativeText(JNIEnv* env, jstring string) {
    if (!string) {
        char* empty = static_cast<char*>(std::malloc(1));
        if (!empty) {
            raiseOutOfMemory(env, "native memory exhausted converting a Java string");
            return nullptr;
        }
        *empty = 0;
        return empty;
    }
    const jsize n = env->GetStringLength(string);
    const jchar* chars = nullptr;
    if (n > 0) {
        chars = env->GetStringChars(string, nullptr);
        if (!chars) {
            // The JVM could not copy the characters; it may leave no error of
            // its own pending for that.
            raiseOutOfMemory(env, "native memory exhausted converting a Java string");
            return nullptr;
        }
    }
    const auto* units = reinterpret_cast<const char16_t*>(chars);
    // Sized by the code page itself: in a multi-byte code page one unit may
    // take several bytes.
    const size_t room = n > 0 ? platform::encodedLength(units, static_cast<size_t>(n)) : 0;
    // A room of 0 for a string with units is a failed measurement and skips the malloc, so the
    // check further down catches it together with a failed malloc or encoding. The empty string
    // has n = 0 and room = 0: it gets one byte, which takes the terminator.
    char* result = (n == 0 || room > 0) ? static_cast<char*>(std::malloc(room + 1)) : nullptr;
    size_t k = 0;
    if (result && n > 0) k = platform::encode(units, static_cast<size_t>(n), result, room);
    // Released before the result is checked, so the failure path gives the characters back too.
    if (chars) env->ReleaseStringChars(string, chars);
    if (!result || (n > 0 && k == 0)) {
        std::free(result);
        raiseOutOfMemory(env, "native memory exhausted converting a Java string");
        return nullptr;
    }
    result[k] = 0;
    return result;
}

NativeText::~NativeText() { reset(); }

void NativeText::reset() {
    std::free(text_);
    text_ = nullptr;
}

bool modifiedUtf8Prefix(JNIEnv* env, jstring s, jsize maxUnits, char* out, size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    // For 85 units the buffer must hold 256 bytes; a smaller one is refused, since
    // GetStringUTFRegion is given no buffer size.
    if (!s || maxUnits < 0 || size < static_cast<size_t>(maxUnits) * 3 + 1) return false;
    const jsize length = env->GetStringLength(s);
    const jsize shown = length < maxUnits ? length : maxUnits;
    // Terminated whether or not the JVM terminates what it writes.
    std::memset(out, 0, size);
    env->GetStringUTFRegion(s, 0, shown, out);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        out[0] = '\0';
    }
    return shown < length;
}

}  // namespace vornimp

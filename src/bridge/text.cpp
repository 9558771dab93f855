#include "text.h"

#include <cstdlib>
#include <cstring>

#include "../platform/codepage.h"

namespace vornimp {
namespace {

constexpr size_t kStackUnits = 256;

jstring decodeToJava(JNIEnv* env, const char* bytes, size_t n) {
    if (n == 0) return env->NewStringUTF("");
    const size_t m = platform::decodedLength(bytes, n);
    if (m == 0 || m > 0x7FFFFFFF) return nullptr;
    char16_t stackBuffer[kStackUnits];
    char16_t* buffer = stackBuffer;
    if (m > kStackUnits) {
        buffer = static_cast<char16_t*>(std::malloc(2 * m + 1));
        if (!buffer) return nullptr;
    }
    jstring result = nullptr;
    const size_t written = platform::decode(bytes, n, buffer, m);
    if (written > 0)
        result = env->NewString(reinterpret_cast<const jchar*>(buffer), static_cast<jsize>(written));
    if (buffer != stackBuffer) std::free(buffer);
    return result;
}

}  // namespace

jstring toJavaString(JNIEnv* env, const char* text) {
    if (!text) return nullptr;
    return decodeToJava(env, text, std::strlen(text));
}

jstring toJavaString(JNIEnv* env, const char* field, size_t width) {
    if (!field) return nullptr;
    return decodeToJava(env, field, fieldLength(field, width));
}

char* toNativeText(JNIEnv* env, jstring string) {
    if (!string) {
        char* empty = static_cast<char*>(std::malloc(1));
        if (empty) *empty = 0;
        return empty;
    }
    const jsize n = env->GetStringLength(string);
    const size_t room = 2 * static_cast<size_t>(n) + 1;
    char* result = static_cast<char*>(std::malloc(room));
    if (!result) return nullptr;
    size_t k = 0;
    if (n > 0) {
        const jchar* chars = env->GetStringChars(string, nullptr);
        if (!chars) {
            // The JVM could not give the characters; its error is pending.
            std::free(result);
            return nullptr;
        }
        k = platform::encode(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(n), result,
                             room);
        env->ReleaseStringChars(string, chars);
    }
    result[k] = 0;
    return result;
}

jstring utfFieldToJava(JNIEnv* env, const char* field, size_t width) {
    if (!field) return nullptr;
    const size_t n = fieldLength(field, width);
    if (!isModifiedUtf8(field, n)) return decodeToJava(env, field, n);
    if (n < width) return env->NewStringUTF(field);
    // Unterminated field: terminate a copy.
    char stackCopy[256];
    char* copy = n < sizeof stackCopy ? stackCopy : static_cast<char*>(std::malloc(n + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, field, n);
    copy[n] = 0;
    jstring result = env->NewStringUTF(copy);
    if (copy != stackCopy) std::free(copy);
    return result;
}

NativeText::~NativeText() { reset(); }

void NativeText::reset() {
    std::free(text_);
    text_ = nullptr;
}

}  // namespace vornimp

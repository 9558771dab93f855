// Native text <-> Java strings.
#pragma once
#include <jni.h>

#include <cstddef>

#include "text/format.h"

namespace vornimp {

// Native text (up to its terminator) -> Java string, decoded through the
// native code page. Null for a null text, or when the string could not be
// made: an OutOfMemoryError (memory exhausted, a text too long for a Java
// string, or one the code page could not decode) or the JVM's own error is
// then pending. The empty text gives "".
jstring toJavaString(JNIEnv* env, const char* text);

// The same for a fixed-width text field: never reads past `width` bytes.
jstring toJavaString(JNIEnv* env, const char* field, size_t width);

template <size_t N>
inline jstring fieldToJava(JNIEnv* env, const char (&field)[N]) {
    return toJavaString(env, field, N);
}

namespace detail {
// The code page's two decoding steps, as toJavaString uses them; a test gives
// its own to make them fail.
struct Decoder {
    size_t (*decodedLength)(const char* bytes, size_t n);
    size_t (*decode)(const char* bytes, size_t n, char16_t* out, size_t room);
};
// `n` native bytes -> Java string through `decoder`; null only with an
// exception pending.
jstring decodeToJava(JNIEnv* env, const char* bytes, size_t n, const Decoder& decoder);
}  // namespace detail

// Java string -> new native text (malloc'd, the caller frees it). A null Java
// string gives the empty text. Null only with an exception pending: an
// OutOfMemoryError when memory is exhausted, or the JVM's own error when it
// could not give the characters. A caller never goes on with another text.
char* toNativeText(JNIEnv* env, jstring string);

// The first `maxUnits` UTF-16 units of `s` as modified UTF-8, terminated, in
// `out` (3 bytes a unit at most: `size` must hold 3 * maxUnits + 1). Whether
// `s` had more units than that. `out` is empty when the characters cannot be
// had. Needs no exception pending and leaves none. Such a text goes back into
// a Java string (NewStringUTF) as it is.
bool modifiedUtf8Prefix(JNIEnv* env, jstring s, jsize maxUnits, char* out, size_t size);

template <size_t N>
inline bool modifiedUtf8Prefix(JNIEnv* env, jstring s, char (&out)[N]) {
    static_assert(N > 3, "room for one unit at least");
    return modifiedUtf8Prefix(env, s, static_cast<jsize>((N - 1) / 3), out, N);
}

// Owns a malloc'd native text.
class NativeText {
public:
    NativeText() = default;
    NativeText(JNIEnv* env, jstring s) : text_(toNativeText(env, s)) {}
    explicit NativeText(char* owned) : text_(owned) {}
    ~NativeText();
    NativeText(const NativeText&) = delete;
    NativeText& operator=(const NativeText&) = delete;
    NativeText(NativeText&& o) noexcept : text_(o.text_) { o.text_ = nullptr; }
    NativeText& operator=(NativeText&& o) noexcept {
        if (this != &o) {
            reset();
            text_ = o.text_;
            o.text_ = nullptr;
        }
        return *this;
    }
    void reset();
    const char* get() const { return text_; }
    const char* orEmpty() const { return text_ ? text_ : ""; }
    explicit operator bool() const { return text_ != nullptr; }

private:
    char* text_ = nullptr;
};

}  // namespace vornimp

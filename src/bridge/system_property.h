// Java system properties from native code: the switches the library reads at
// load and what it says about itself then.
#pragma once
#include <jni.h>

#include <cstddef>

namespace vornimp {

// System.setProperty(key, value). Raises nothing: a failure (out of memory)
// leaves the property as it was and no exception pending.
void setSystemProperty(JNIEnv* env, const char* key, const char* value);

// System.getProperty(key) as modified UTF-8 (at most (size - 1) / 3 units) in
// `out`: false when the property is unset or cannot be read. Needs no
// exception pending and leaves none.
bool getSystemProperty(JNIEnv* env, const char* key, char* out, size_t size);

template <size_t N>
inline bool getSystemProperty(JNIEnv* env, const char* key, char (&out)[N]) {
    return getSystemProperty(env, key, out, N);
}

}  // namespace vornimp

// Setting a Java system property from native code (what the library says
// about itself at load).
#pragma once
#include <jni.h>

namespace vornimp {

// System.setProperty(key, value). Raises nothing: a failure (out of memory)
// leaves the property as it was and no exception pending.
void setSystemProperty(JNIEnv* env, const char* key, const char* value);

}  // namespace vornimp

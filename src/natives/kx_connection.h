// KXConnection's natives' bodies, which openInterface and closeInterface use too.
#pragma once
#include <jni.h>

namespace vornimp {

// KXConnection.connect: the connection handle sign-extended, 0 after a
// failure (reported, line 190, or an OutOfMemoryError).
jlong connect(JNIEnv* env, jstring login);

// KXConnection.disconnect (a module error text is reported, line 216).
void disconnect(JNIEnv* env, jlong connection);

}  // namespace vornimp

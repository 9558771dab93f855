/*
 * Reads and writes one Java system property at a time by calling the static methods of
 * java.lang.System, each call made only if the step before it gave a result, so that one check at
 * the end clears whatever failed.
 */
#include "bridge/system_property.h"

#include "bridge/local_ref.h"
#include "bridge/native_exception.h"
#include "bridge/text.h"

namespace vornimp {

void setSystemProperty(JNIEnv* env, const char* key, const char* value) {
    LocalRef<jclass> system(env, env->FindClass("java/lang/System"));
    jmethodID set = system
                        ? env->GetStaticMethodID(system.get(), "setProperty",
                                                 "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;")
                        : nullptr;
    LocalRef<jstring> k(env, set ? env->NewStringUTF(key) : nullptr);
    LocalRef<jstring> v(env, k ? env->NewStringUTF(value) : nullptr);
    if (v) LocalRef<jobject> previous(env, env->CallStaticObjectMethod(system.get(), set, k.get(), v.get()));
    if (env->ExceptionCheck()) env->ExceptionClear();
}

bool getSystemProperty(JNIEnv* env, const char* key, char* out, size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    LocalRef<jclass> system(env, env->FindClass("java/lang/System"));
    jmethodID get =
        system ? env->GetStaticMethodID(system.get(), "getProperty", "(Ljava/lang/String;)Ljava/lang/String;")
               : nullptr;
    LocalRef<jstring> k(env, get ? env->NewStringUTF(key) : nullptr);
    LocalRef<jstring> value(
        env, k ? static_cast<jstring>(env->CallStaticObjectMethod(system.get(), get, k.get())) : nullptr);
    // The clearing comes first in the condition, so it runs even when the value is null.
    if (clearPendingException(env) || !value) return false;
    // A unit takes at most three bytes: a buffer of 256 gives 85 units, and 85 * 3 + 1 is 256
    // again. A longer value is cut and still counts as read.
    modifiedUtf8Prefix(env, value.get(), static_cast<jsize>((size - 1) / 3), out, size);
    return true;
}

}  // namespace vornimp

/*
 * Calls System.setProperty through JNI as a chain: each step runs only if the one before it gave a
 * result, so a failure falls through to the end without another lookup or call.
 */
#include "bridge/system_property.h"

#include "bridge/local_ref.h"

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
    // A throw from setProperty itself ends here too.
    if (env->ExceptionCheck()) env->ExceptionClear();
}

}  // namespace vornimp

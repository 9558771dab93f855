// Defining a native method: VORNIMP_NATIVE(jobjectArray, ImportFramework, getConfigs)(JNIEnv* env, jclass)
// declares Java_vorn_admin_extimp_ImportFramework_getConfigs with C linkage,
// exported, in the JNI calling convention. Inside it, __func__ is that name:
// the function a report of the native names (capture it as `self = __func__`
// in the lambda that guarded() runs).
#pragma once
#include <jni.h>

// The Java package of each class with natives, as JNI spells it.
#define VORNIMP_PACKAGE_ImportFramework vorn_admin_extimp
#define VORNIMP_PACKAGE_ObjectStore vorn_admin_extimp
#define VORNIMP_PACKAGE_ZentoObjectStore vorn_admin_extimp
#define VORNIMP_PACKAGE_KartexObjectStore vorn_admin_extimp
#define VORNIMP_PACKAGE_ObjectData vorn_admin_extimp
#define VORNIMP_PACKAGE_KXPool vorn_server_kxgraphics
#define VORNIMP_PACKAGE_KXConnection vorn_server_kxgraphics
#define VORNIMP_PACKAGE_KXFunctions vorn_server_kxgraphics

#define VORNIMP_JNI_NAME_(package, cls, method) Java_##package##_##cls##_##method
#define VORNIMP_JNI_NAME(package, cls, method) VORNIMP_JNI_NAME_(package, cls, method)

#define VORNIMP_NATIVE(Ret, cls, method) \
    extern "C" JNIEXPORT Ret JNICALL VORNIMP_JNI_NAME(VORNIMP_PACKAGE_##cls, cls, method)

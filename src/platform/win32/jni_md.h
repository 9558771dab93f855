/*
 * Machine-dependent JNI definitions for 32-bit (and 64-bit) Windows, used with
 * the JDK's platform-neutral jni.h when cross-building with MinGW-w64.
 *
 * Native methods and the JNI entry points are exported from the DLL and use
 * the standard-call convention of the Windows JVM.
 */
#ifndef _JAVASOFT_JNI_MD_H_
#define _JAVASOFT_JNI_MD_H_

#ifndef JNIEXPORT
#define JNIEXPORT __declspec(dllexport)
#endif
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

/* 32 bits on every Windows target. `int` rather than `long` (the same size
 * and calling convention there) so that jint is the same C++ type as on the
 * other targets of the library. */
typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif /* !_JAVASOFT_JNI_MD_H_ */

// Defining a native method: VORNIMP_NATIVE(jobjectArray, ImportFramework, getConfigs)(JNIEnv* env, jclass)
// declares Java_vorn_admin_extimp_ImportFramework_getConfigs with C linkage,
// exported, in the JNI calling convention. Inside it, __func__ is that name:
// the function a report of the native names (capture it as `self = __func__`
// in the lambda that guarded() runs).
//
// Every native has its row in native_table.h, and this header declares each
// from its row: a definition whose result or arguments differ from the row's
// does not compile. Each row's C++ types are held to its JNI signature here,
// at compile time.
#pragma once
#include <jni.h>

#include <cstddef>
#include <string_view>
#include <type_traits>

#include "natives/native_table.h"

#define VORNIMP_JNI_NAME_(package, cls, method) Java_##package##_##cls##_##method
#define VORNIMP_JNI_NAME(package, cls, method) VORNIMP_JNI_NAME_(package, cls, method)

#define VORNIMP_NATIVE(Ret, cls, method) \
    extern "C" JNIEXPORT Ret JNICALL VORNIMP_JNI_NAME(VORNIMP_PACKAGE_##cls, cls, method)

namespace vornimp::natives {

// The end of the field descriptor that starts at `at` in `s` (npos when
// there is none).
constexpr size_t descriptorEnd(std::string_view s, size_t at) {
    while (at < s.size() && s[at] == '[') ++at;
    if (at >= s.size()) return std::string_view::npos;
    if (s[at] != 'L')
        return std::string_view("ZBCSIJFDV").find(s[at]) == std::string_view::npos ? std::string_view::npos
                                                                                   : at + 1;
    const size_t semicolon = s.find(';', at);
    return semicolon == std::string_view::npos ? semicolon : semicolon + 1;
}

// Whether the C++ JNI type T stands for the field descriptor `d`.
template <typename T>
constexpr bool stands(std::string_view d) {
    constexpr std::string_view kString = "Ljava/lang/String;";
    if constexpr (std::is_same_v<T, jboolean>)
        return d == "Z";
    else if constexpr (std::is_same_v<T, jbyte>)
        return d == "B";
    else if constexpr (std::is_same_v<T, jchar>)
        return d == "C";
    else if constexpr (std::is_same_v<T, jshort>)
        return d == "S";
    else if constexpr (std::is_same_v<T, jint>)
        return d == "I";
    else if constexpr (std::is_same_v<T, jlong>)
        return d == "J";
    else if constexpr (std::is_same_v<T, jfloat>)
        return d == "F";
    else if constexpr (std::is_same_v<T, jdouble>)
        return d == "D";
    else if constexpr (std::is_same_v<T, void>)
        return d == "V";
    else if constexpr (std::is_same_v<T, jstring>)
        return d == kString;
    else if constexpr (std::is_same_v<T, jclass>)
        return d == "Ljava/lang/Class;";
    else if constexpr (std::is_same_v<T, jobjectArray>)
        return d.size() > 1 && d[0] == '[' && (d[1] == 'L' || d[1] == '[');
    else if constexpr (std::is_same_v<T, jobject>)
        return d.size() > 1 && d[0] == 'L' && d != kString;
    else
        return false;
}

// Whether a native of result R and arguments A... fits `signature` (the
// receiver is not part of it). A jint result fits a Java boolean too.
template <typename R, typename... A>
constexpr bool fits(std::string_view signature) {
    if (signature.empty() || signature[0] != '(') return false;
    size_t at = 1;
    bool ok = true;
    (
        [&] {
            const size_t end = ok ? descriptorEnd(signature, at) : std::string_view::npos;
            ok = end != std::string_view::npos && stands<A>(signature.substr(at, end - at));
            if (ok) at = end;
        }(),
        ...);
    if (!ok || at >= signature.size() || signature[at] != ')') return false;
    const std::string_view result = signature.substr(at + 1);
    if (descriptorEnd(result, 0) != result.size()) return false;
    if constexpr (std::is_same_v<R, jint>)
        return result == "I" || result == "Z";
    else
        return stands<R>(result);
}

// A receiver is the class (a static method) or the object; jobject fits both.
template <typename Receiver>
inline constexpr bool kReceiver = std::is_same_v<Receiver, jobject> || std::is_same_v<Receiver, jclass>;

}  // namespace vornimp::natives

#define VORNIMP_DECLARE_NATIVE(cls, method, signature, Ret, Receiver, ...)                            \
    static_assert(vornimp::natives::kReceiver<Receiver>,                                              \
                  #cls "." #method ": a receiver is jobject or jclass");                              \
    static_assert(vornimp::natives::fits<Ret __VA_OPT__(, ) __VA_ARGS__>(signature),                  \
                  #cls "." #method ": the C++ types of its row do not fit its signature " signature); \
    extern "C" JNIEXPORT Ret JNICALL VORNIMP_JNI_NAME(VORNIMP_PACKAGE_##cls, cls, method)(            \
        JNIEnv*, Receiver __VA_OPT__(, ) __VA_ARGS__);
VORNIMP_NATIVE_TABLE(VORNIMP_DECLARE_NATIVE)
#undef VORNIMP_DECLARE_NATIVE

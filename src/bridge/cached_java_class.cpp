#include "bridge/cached_java_class.h"

#include "text/format.h"
#include "bridge/local_ref.h"
#include "bridge/native_exception.h"
#include "text/native_literal.h"

namespace vornimp {
namespace {

constexpr const char* kResolveFunction = "CachedJavaClass::getWeakGlobalClassRef";

}  // namespace

CachedJavaClass::CachedJavaClass(const char* className, const char* constructorSignature)
    : className_(className), signature_(constructorSignature) {
    // Count the parameters of the signature and note which are references.
    const char* p = constructorSignature;
    if (*p == '(') ++p;
    while (*p && *p != ')') {
        const bool reference = (*p == 'L' || *p == '[');
        while (*p == '[') ++p;
        if (*p == 'L') {
            while (*p && *p != ';') ++p;
        }
        if (*p) ++p;
        if (reference && argumentCount_ < 32) referenceMask_ |= 1u << argumentCount_;
        ++argumentCount_;
    }
}

jclass CachedJavaClass::getWeakGlobalClassRef(JNIEnv* env) {
    const Resolved* resolved = resolution_.get([&] { return resolve(env); });
    return resolved ? resolved->classRef : nullptr;
}

std::optional<CachedJavaClass::Resolved> CachedJavaClass::resolve(JNIEnv* env) {
    jclass local = env->FindClass(className_);
    if (!local) {
        if (reportsFailures())
            report(env, NATIVE("Brak definicji klasy."),
                   formatMessage(NATIVE("Nie znaleziono definicji klasy %s."), className_),
                   kSourceCachedJavaClass, kResolveFunction, 14);
        return std::nullopt;
    }
    jclass weak = static_cast<jclass>(env->NewWeakGlobalRef(local));
    env->DeleteLocalRef(local);
    if (!weak) {
        if (reportsFailures())
            report(env, NATIVE("Brak pamięci by załadować klasę."),
                   formatMessage(NATIVE("Zbyt mało pamięci by załadować klasę %s."), className_),
                   kSourceCachedJavaClass, kResolveFunction, 23);
        return std::nullopt;
    }
    jmethodID ctor = env->GetMethodID(weak, "<init>", signature_);
    if (!ctor) {
        env->DeleteWeakGlobalRef(weak);
        if (reportsFailures())
            report(env, NATIVE("Zły deskryptor construktora dla klasy."),
                   formatMessage(NATIVE("Nie znaleziono konstruktora o deskryptorze %s dla klasy %s."),
                                 signature_, className_),
                   kSourceCachedJavaClass, kResolveFunction, 33);
        return std::nullopt;
    }
    return Resolved{weak, ctor};
}

void CachedJavaClass::releaseClassRef(JNIEnv* env) {
    resolution_.reset([&](Resolved& resolved) { env->DeleteWeakGlobalRef(resolved.classRef); });
}

void CachedJavaClass::deleteArgumentRefs(JNIEnv* env, jvalue* args) const {
    for (uint32_t mask = referenceMask_, i = 0; mask; mask >>= 1, ++i)
        if ((mask & 1u) && args[i].l) env->DeleteLocalRef(args[i].l);
}

jobject CachedJavaClass::construct(JNIEnv* env, jvalue* args) {
    jobject object = nullptr;
    // A nested conversion that failed leaves an exception pending: build
    // nothing more then.
    if (referenceMask_ == 0 || !env->ExceptionCheck()) {
        jclass cls = getWeakGlobalClassRef(env);
        if (cls) object = env->NewObjectA(cls, constructor(), args);
    }
    deleteArgumentRefs(env, args);
    return object;
}

jobject CachedJavaClass::createObject(JNIEnv* env, const void* record) {
    if (!record) return nullptr;
    CachedJavaClass& descriptor = constructedBy(record);
    jvalue args[kMaxArguments];
    descriptor.fillArguments(env, record, args);
    return descriptor.construct(env, args);
}

jobjectArray CachedJavaClass::createObjectArray(JNIEnv* env, const void* array, int32_t count) {
    if (count <= 0 || !array) return nullptr;
    jclass cls = getWeakGlobalClassRef(env);
    if (!cls) return nullptr;
    jobjectArray result = env->NewObjectArray(count, cls, nullptr);
    if (!result) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        jobject element = createObject(env, elementAt(array, i));
        if (element) {
            env->SetObjectArrayElement(result, i, element);
            env->DeleteLocalRef(element);
        } else if (env->ExceptionCheck()) {
            // The caller can no longer receive the array.
            env->DeleteLocalRef(result);
            return nullptr;
        }
    }
    return result;
}

}  // namespace vornimp

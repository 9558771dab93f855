/*
 * Looks up a Java class and its constructor once, then turns native records into Java objects and
 * arrays with them. An array is built by createObject for one element after another; createObject
 * fills the arguments on its own stack and passes them to construct, which resolves the class
 * before it reads the constructor id. Argument references are deleted whether or not an object
 * came out.
 */
#include "bridge/cached_java_class.h"

#include "bridge/local_ref.h"
#include "bridge/native_exception.h"

namespace vornimp {

jclass findWeakGlobalClass(JNIEnv* env, const char* className, const ReportSite* missing,
                           const ReportSite* outOfMemory) {
    LocalRef<jclass> local(env, env->FindClass(className));
    if (!local) {
        if (missing) report(env, *missing, nullptr, className);
        return nullptr;
    }
    jclass weak = static_cast<jclass>(env->NewWeakGlobalRef(local.get()));
    local.reset();
    if (!weak && outOfMemory) report(env, *outOfMemory, nullptr, className);
    return weak;
}

// For "(Ljava/lang/String;I[J)V" the scan counts three arguments and sets bits 0 and 2, a mask of
// 5: the string and the array are references, the int is not.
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
        // Steps over the ';' or the primitive's letter; the test keeps an unterminated signature
        // from being read past its end.
        if (*p) ++p;
        // Shifting a 32-bit value by 32 or more is undefined, so later arguments are counted but
        // not marked.
        if (reference && argumentCount_ < 32) referenceMask_ |= 1u << argumentCount_;
        ++argumentCount_;
    }
}

jclass CachedJavaClass::getWeakGlobalClassRef(JNIEnv* env) {
    const Resolved* resolved = resolution_.get([&] { return resolve(env); });
    return resolved ? resolved->classRef : nullptr;
}

std::optional<CachedJavaClass::Resolved> CachedJavaClass::resolve(JNIEnv* env) {
    const bool reports = reportsFailures();
    jclass weak = findWeakGlobalClass(env, className_, reports ? &sites::kClassMissing : nullptr,
                                      reports ? &sites::kClassOutOfMemory : nullptr);
    if (!weak) return std::nullopt;
    jmethodID ctor = env->GetMethodID(weak, "<init>", signature_);
    if (!ctor) {
        // Nothing owns the weak reference until it is returned in a Resolved, so this path must
        // delete it.
        env->DeleteWeakGlobalRef(weak);
        if (reportsFailures()) report(env, sites::kConstructorMissing, nullptr, signature_, className_);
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
        // constructor() reads the cached value without locking, which is valid only because the
        // class lookup above succeeded on this thread.
        if (cls) object = env->NewObjectA(cls, constructor(), args);
    }
    deleteArgumentRefs(env, args);
    return object;
}

jobject CachedJavaClass::createObject(JNIEnv* env, const void* record) {
    if (!record) return nullptr;
    // Filling and constructing must use the same descriptor, since its mask and signature describe
    // these arguments.
    CachedJavaClass& descriptor = constructedBy(record);
    jvalue args[kMaxArguments];
    descriptor.fillArguments(env, record, args);
    return descriptor.construct(env, args);
}

jobjectArray CachedJavaClass::createObjectArray(JNIEnv* env, const void* array, int32_t count) {
    if (count <= 0 || !array) return nullptr;
    jclass cls = getWeakGlobalClassRef(env);
    if (!cls) return nullptr;
    LocalRef<jobjectArray> result(env, env->NewObjectArray(count, cls, nullptr));
    if (!result) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        // Released on every pass, so a long array does not pile up local references. A null
        // element with nothing pending just leaves its slot null.
        LocalRef<jobject> element(env, createObject(env, elementAt(array, i)));
        if (element)
            env->SetObjectArrayElement(result.get(), i, element.get());
        else if (env->ExceptionCheck())
            return nullptr;  // the caller can no longer receive the array
    }
    return result.release();
}

}  // namespace vornimp

// Natives of vorn.testkit.LocalRefs: each calls one native method of the
// library (found with dlsym in the library the JVM has already loaded) with a
// CountingEnv, returns what it returns, and keeps the call's Summary for
// LocalRefs.last() on the calling thread.
#include <dlfcn.h>
#include <jni.h>

#include <string>
#include <type_traits>

#include "counting_env.h"

using localrefs::CountingEnv;
using localrefs::Summary;
using localrefs::Tally;

namespace {

// Set by nBind. While it is null, exported() finds nothing and probes of the library throw
// UnsatisfiedLinkError; selfCheck does not need it.
void* library = nullptr;
// Written by counted() when a native returns, read by nLast and nLastDetail. It is kept per
// thread, so fetch the numbers on the thread that ran the probe, before its next probe overwrites
// them.
thread_local Summary lastSummary;

// Leaves the error pending and returns normally, so the caller must still find its own way back to
// Java. If the error class cannot be found, the exception raised by FindClass stays pending
// instead.
void throwError(JNIEnv* env, const char* className, const std::string& message) {
    jclass cls = env->FindClass(className);
    if (cls) env->ThrowNew(cls, message.c_str());
}

// The library's export, or null with UnsatisfiedLinkError thrown.
void* exported(JNIEnv* env, const char* symbol) {
    void* address = library ? dlsym(library, symbol) : nullptr;
    if (!address)
        throwError(env, "java/lang/UnsatisfiedLinkError",
                   std::string(library ? "not exported by the library: " : "LocalRefs not bound: ") + symbol);
    return address;
}

// "vorn_admin_extimp_ImportFramework" -> "vorn/admin/extimp/ImportFramework"
// (the owners' names have no '_' of their own).
std::string classPath(const char* mangled) {
    std::string path(mangled);
    for (char& c : path)
        if (c == '_') c = '/';
    return path;
}

// Picks out results that are references, for Tally::summary. A jstring or jobjectArray converts to
// jobject and passes through; a jint does not convert and gives null, meaning there is no
// reference to report.
template <typename R>
jobject asObject(R value) {
    if constexpr (std::is_convertible_v<R, jobject>)
        return value;
    else
        return nullptr;
}

// Calls native(counting env, self, args...) and records its Summary.
template <typename R, typename Self, typename... A>
R counted(JNIEnv* env, R(JNICALL* native)(JNIEnv*, Self, A...), Self self, A... args) {
    // A null table means a Java error is already pending, so the native must not run. lastSummary
    // then keeps the values of the call before.
    const JNINativeInterface_* table = CountingEnv::table(env);
    if (!table) return R();
    Tally tally;
    CountingEnv counting(env, table, &tally);
    if constexpr (std::is_void_v<R>) {
        native(counting.env(), self, args...);
        lastSummary = tally.summary(nullptr);
    } else {
        R result = native(counting.env(), self, args...);
        // summary() needs the result to tell the returned reference from those left behind. The
        // Summary is stored by value because the tally ends with this call.
        lastSummary = tally.summary(asObject(result));
        return result;
    }
}

// Gives the bare address from dlsym its type. The signature is built from R, Self and the argument
// types as passed, and nothing checks it against the library. The parameter lists given to the LR_
// macros must therefore match the real natives: a jint where the native takes a jlong would still
// compile.
template <typename R, typename Self, typename... A>
R counted(JNIEnv* env, void* address, Self self, A... args) {
    using Native = R(JNICALL*)(JNIEnv*, Self, A...);
    // The typed pointer selects the other overload, so this call does not recurse.
    return counted(env, reinterpret_cast<Native>(address), self, args...);
}

// A static native: the library gets its owner class, as from the JVM.
template <typename R, typename... A>
R probeStatic(JNIEnv* env, const char* owner, const char* symbol, A... args) {
    // Looked up before the class, so that a missing export returns with no local reference to
    // release.
    void* address = exported(env, symbol);
    if (!address) return R();
    // The class is found and released through the real environment, so its reference does not
    // count against the native.
    jclass cls = env->FindClass(classPath(owner).c_str());
    if (!cls) return R();
    // A void result cannot be held across the DeleteLocalRef, hence two branches.
    if constexpr (std::is_void_v<R>) {
        counted<R>(env, address, cls, args...);
        env->DeleteLocalRef(cls);
    } else {
        R result = counted<R>(env, address, cls, args...);
        env->DeleteLocalRef(cls);  // allowed with an exception pending
        return result;
    }
}

// The object comes from the Java caller and takes the place of the class argument, so unlike
// probeStatic this has nothing to find or release.
template <typename R, typename... A>
R probeInstance(JNIEnv* env, const char* symbol, jobject self, A... args) {
    void* address = exported(env, symbol);
    if (!address) return R();
    return counted<R>(env, address, self, args...);
}

// Known work for the probe's own check: `made` strings of which `kept` are
// never deleted, three more in a local frame whose last one survives the
// pop (the result), and an object made through the variadic NewObject.
// At most kept + 3 references are alive at once.
jstring JNICALL exercise(JNIEnv* env, jclass, jint made, jint kept) {
    // With made 5 and kept 2, strings 0 and 1 stay while 2, 3 and 4 are each deleted at once, so
    // the loop holds at most 3 references.
    for (jint i = 0; i < made; ++i) {
        jstring s = env->NewStringUTF("x");
        if (i >= kept) env->DeleteLocalRef(s);
    }
    // Nonzero means no frame was pushed, so the pop below must not happen.
    if (env->PushLocalFrame(4) != 0) return nullptr;
    jobject last = nullptr;
    for (int i = 0; i < 3; ++i) last = env->NewStringUTF("frame");
    // The pop frees all three strings and returns a new reference, in the outer frame, to the last
    // one. The old value of `last` must not be used afterwards.
    auto result = static_cast<jstring>(env->PopLocalFrame(last));
    jclass object = env->FindClass("java/lang/Object");
    if (!object) return nullptr;
    jmethodID init = env->GetMethodID(object, "<init>", "()V");
    if (!init) return nullptr;
    // Goes through the function table because the C++ wrapper env->NewObject calls NewObjectV,
    // which would leave the variadic entry unexercised.
    jobject o = env->functions->NewObject(env, object, init);
    env->DeleteLocalRef(o);
    env->DeleteLocalRef(object);
    return result;
}

}  // namespace

// LocalRefs.<name>(args) calls <owner>.<name>(args).
#define LR_STATIC(R, owner, name, params, ...)                                                   \
    JNIEXPORT R JNICALL Java_vorn_testkit_LocalRefs_##name params {                              \
        return probeStatic<R>(env, #owner, "Java_" #owner "_" #name __VA_OPT__(, ) __VA_ARGS__); \
    }

// LocalRefs.<name>(self) calls self.<method>() of the instance native `symbol`.
#define LR_INSTANCE(R, name, symbol)                                                            \
    JNIEXPORT R JNICALL Java_vorn_testkit_LocalRefs_##name(JNIEnv* env, jclass, jobject self) { \
        return probeInstance<R>(env, symbol, self);                                             \
    }

extern "C" {

JNIEXPORT void JNICALL Java_vorn_testkit_LocalRefs_nBind(JNIEnv* env, jclass, jstring path) {
    const char* file = env->GetStringUTFChars(path, nullptr);
    // Null comes with an OutOfMemoryError pending; the library bound so far stays in place.
    if (!file) return;
    // The JVM has mapped it already (System.load): the same object, not a second copy.
    library = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    // Copied because `file` is invalid once released, and the error text below still needs the
    // path.
    const std::string name(file);
    env->ReleaseStringUTFChars(path, file);
    // With RTLD_NOLOAD, dlopen returns null for a library that is not resident instead of loading
    // it. The null is stored, so a failed bind also ends an earlier one.
    if (!library) throwError(env, "java/lang/UnsatisfiedLinkError", "the library is not loaded: " + name);
}

// Sends exercise through the same counted() as the library's natives, so known values of made and
// kept can be compared with what nLast reports.
JNIEXPORT jstring JNICALL Java_vorn_testkit_LocalRefs_selfCheck(JNIEnv* env, jclass cls, jint made,
                                                                jint kept) {
    return counted(env, exercise, cls, made, kept);
}

JNIEXPORT jlongArray JNICALL Java_vorn_testkit_LocalRefs_nLast(JNIEnv* env, jclass) {
    const Summary& s = lastSummary;
    // Position is the only label these numbers have: the high-water mark is at index 0, the
    // unbalanced pops at 8. Inserting or reordering changes the meaning of what follows.
    const jlong values[] = {s.highWater,   s.live,           s.resultIsLocal ? 1 : 0,
                            s.created,     s.deleted,        s.foreignDeletes,
                            s.globalsMade, s.globalsDeleted, s.unbalancedPops};
    const jsize n = static_cast<jsize>(sizeof values / sizeof values[0]);
    jlongArray out = env->NewLongArray(n);
    if (out) env->SetLongArrayRegion(out, 0, n, values);
    return out;
}

// The text part of the summary travels separately because the jlong array cannot hold it. The
// thread rule of nLast applies here too.
JNIEXPORT jstring JNICALL Java_vorn_testkit_LocalRefs_nLastDetail(JNIEnv* env, jclass) {
    return env->NewStringUTF(lastSummary.detail.c_str());
}

// ---- vorn.admin.extimp.ImportFramework -------------------------------------------

LR_STATIC(jobjectArray, vorn_admin_extimp_ImportFramework, getConfigs, (JNIEnv * env, jclass))
LR_STATIC(jobjectArray, vorn_admin_extimp_ImportFramework, getCodeInfos, (JNIEnv * env, jclass))
LR_STATIC(jobjectArray, vorn_admin_extimp_ImportFramework, getCodesDef,
          (JNIEnv * env, jclass, jobjectArray codes), codes)
LR_STATIC(void, vorn_admin_extimp_ImportFramework, setParams, (JNIEnv * env, jclass, jobjectArray parameters),
          parameters)
LR_STATIC(void, vorn_admin_extimp_ImportFramework, setExportParam,
          (JNIEnv * env, jclass, jstring a, jstring b, jstring c), a, b, c)
LR_STATIC(jobjectArray, vorn_admin_extimp_ImportFramework, crossCheck,
          (JNIEnv * env, jclass, jobjectArray objects), objects)
LR_STATIC(jobjectArray, vorn_admin_extimp_ImportFramework, getDeleteObjects,
          (JNIEnv * env, jclass, jstring selector), selector)
LR_STATIC(void, vorn_admin_extimp_ImportFramework, endImport,
          (JNIEnv * env, jclass, jstring a, jstring b, jstring c), a, b, c)
LR_STATIC(void, vorn_admin_extimp_ImportFramework, deleteExport,
          (JNIEnv * env, jclass, jstring a, jstring b, jstring c), a, b, c)
LR_STATIC(jobject, vorn_admin_extimp_ImportFramework, filterKartexObjects,
          (JNIEnv * env, jclass, jstring territory, jstring code, jboolean flag, jint parameter), territory,
          code, flag, parameter)

// ---- vorn.server.kxgraphics.KXFunctions ------------------------------------------

LR_STATIC(jobjectArray, vorn_server_kxgraphics_KXFunctions, getObjects,
          (JNIEnv * env, jclass, jstring query, jint mode, jobjectArray codes, jobjectArray boundaries,
           jlong connection),
          query, mode, codes, boundaries, connection)
LR_STATIC(jobjectArray, vorn_server_kxgraphics_KXFunctions, getObjectsWithStatistics,
          (JNIEnv * env, jclass, jstring query, jint mode, jobjectArray codes, jobjectArray boundaries,
           jlong connection, jobject statistics),
          query, mode, codes, boundaries, connection, statistics)

// ---- the stores and ObjectData ------------------------------------------------------

LR_INSTANCE(jobject, getNextObjectKartex, "Java_vorn_admin_extimp_KartexObjectStore_getNextObject")
LR_INSTANCE(jobject, getNextObjectZento, "Java_vorn_admin_extimp_ZentoObjectStore_getNextObject")
LR_INSTANCE(jobject, getNextObjectData, "Java_vorn_admin_extimp_ObjectStore_getNextObject")
LR_INSTANCE(jobjectArray, getAttributes, "Java_vorn_admin_extimp_ObjectData_getAttributes")
LR_INSTANCE(jobjectArray, getVertices, "Java_vorn_admin_extimp_ObjectData_getVertices")
LR_INSTANCE(jobjectArray, getRelations, "Java_vorn_admin_extimp_ObjectData_getRelations")
LR_INSTANCE(jobjectArray, getDocuments, "Java_vorn_admin_extimp_ObjectData_getDocuments")
LR_INSTANCE(jobjectArray, getEdges, "Java_vorn_admin_extimp_ObjectData_getEdges")
LR_INSTANCE(jobjectArray, getHatches, "Java_vorn_admin_extimp_ObjectData_getHatches")
LR_INSTANCE(jobjectArray, getSymbols, "Java_vorn_admin_extimp_ObjectData_getSymbols")
LR_INSTANCE(jobjectArray, getTexts, "Java_vorn_admin_extimp_ObjectData_getTexts")

}  // extern "C"

#include "bridge/library_bean.h"

#include <cstdint>

#include "bridge/library_counters_class.h"
#include "bridge/local_ref.h"
#include "bridge/native_exception.h"
#include "bridge/system_property.h"
#include "bridge/text.h"
#include "text/format.h"

namespace vornimp {
namespace {

// The registered MBean and the buffer it shows (global references; null
// while none is registered). Set at load, let go of at unload.
jobject bean = nullptr;
jobject buffer = nullptr;

constexpr const char* kNameProperty = "vornimp.mbean.name";
constexpr const char* kReasonProperty = "vornimp.mbean.reason";

// What the registration came to, as the two properties say it.
struct Outcome : Reason<512> {
    char name[256] = "";

    // The reason `what`, and what the pending exception says of itself (which
    // is cleared); false, for the caller to return.
    bool sayPending(JNIEnv* env, const char* what) {
        char thrown[300];
        describePendingException(env, thrown, sizeof thrown);
        say("%s: %s", what, thrown);
        return false;
    }
};

// The platform loader, or null for the bootstrap loader on a JVM without
// one (Java 8, where the bootstrap loader holds javax.management).
// False with the reason said.
bool platformLoader(JNIEnv* env, LocalRef<jobject>& out, Outcome& outcome) {
    LocalRef<jclass> loaderClass(env, env->FindClass("java/lang/ClassLoader"));
    if (!loaderClass) return outcome.sayPending(env, "the class java.lang.ClassLoader cannot be found");
    jmethodID get =
        env->GetStaticMethodID(loaderClass.get(), "getPlatformClassLoader", "()Ljava/lang/ClassLoader;");
    if (!get) {
        clearPendingException(env);
        return true;
    }
    out.reset(env->CallStaticObjectMethod(loaderClass.get(), get));
    if (env->ExceptionCheck()) return outcome.sayPending(env, "the platform class loader cannot be had");
    return true;
}

// A new loader below `parent` that holds nothing else: a SecureClassLoader
// keeps no access context (a URLClassLoader would keep that of its maker,
// whose protection domains hold the server's loader).
jobject ownLoader(JNIEnv* env, jobject parent, Outcome& outcome) {
    LocalRef<jclass> cls(env, env->FindClass("java/security/SecureClassLoader"));
    jmethodID init = cls ? env->GetMethodID(cls.get(), "<init>", "(Ljava/lang/ClassLoader;)V") : nullptr;
    jobject loader = init ? env->NewObject(cls.get(), init, parent) : nullptr;
    if (!loader) outcome.sayPending(env, "no class loader for the MBean's class can be made");
    return loader;
}

// A String[] of `texts` (modified UTF-8); null with an exception pending.
jobjectArray strings(JNIEnv* env, jclass stringClass, const char* const* texts, size_t count) {
    LocalRef<jobjectArray> array(env, env->NewObjectArray(static_cast<jsize>(count), stringClass, nullptr));
    if (!array) return nullptr;
    for (size_t i = 0; i < count; ++i) {
        LocalRef<jstring> text(env, env->NewStringUTF(texts[i] ? texts[i] : ""));
        if (!text) return nullptr;
        env->SetObjectArrayElement(array.get(), static_cast<jsize>(i), text.get());
        if (env->ExceptionCheck()) return nullptr;
    }
    return array.release();
}

// Names and descriptions of `rows`, for the MBean's constructor.
template <size_t N>
bool attributeArrays(JNIEnv* env, jclass stringClass, const counters::Attribute (&rows)[N],
                     LocalRef<jobjectArray>& names, LocalRef<jobjectArray>& descriptions) {
    const char* nameTexts[N];
    const char* descriptionTexts[N];
    for (size_t i = 0; i < N; ++i) {
        nameTexts[i] = rows[i].name;
        descriptionTexts[i] = rows[i].description;
    }
    names.reset(strings(env, stringClass, nameTexts, N));
    if (names) descriptions.reset(strings(env, stringClass, descriptionTexts, N));
    return static_cast<bool>(descriptions);
}

// Registers the MBean into `bean` and `buffer`; false with the reason said.
// Leaves no exception pending.
bool registerBean(JNIEnv* env, const char* const (&texts)[counters::kTextCount], Outcome& outcome) {
    // Where there is no java.management (a JVM limited to fewer modules)
    // there is no platform MBean server.
    {
        LocalRef<jclass> management(env, env->FindClass("java/lang/management/ManagementFactory"));
        if (!management) return outcome.sayPending(env, "the JVM has no platform MBean server");
    }
    LocalRef<jobject> parent(env);
    if (!platformLoader(env, parent, outcome)) return false;
    LocalRef<jobject> loader(env, ownLoader(env, parent.get(), outcome));
    if (!loader) return false;
    LocalRef<jclass> cls(env, env->DefineClass(kLibraryCountersClassName, loader.get(),
                                               reinterpret_cast<const jbyte*>(kLibraryCountersClass),
                                               static_cast<jsize>(kLibraryCountersClassSize)));
    if (!cls) return outcome.sayPending(env, "the MBean's class cannot be defined");
    jmethodID init = env->GetMethodID(cls.get(), "<init>",
                                      "(Ljava/nio/ByteBuffer;I[Ljava/lang/String;[Ljava/lang/String;"
                                      "[Ljava/lang/String;[Ljava/lang/String;[Ljava/lang/String;)V");
    jmethodID registerMethod =
        init ? env->GetMethodID(cls.get(), "register", "()Ljava/lang/String;") : nullptr;
    if (!registerMethod) return outcome.sayPending(env, "the MBean's class lacks its methods");

    // The counters, 8-byte words from the first multiple of 8 in the buffer.
    constexpr jint kWords = static_cast<jint>(counters::kCounterCount);
    LocalRef<jobject> counts(env);
    {
        LocalRef<jclass> byteBuffer(env, env->FindClass("java/nio/ByteBuffer"));
        jmethodID allocate = byteBuffer ? env->GetStaticMethodID(byteBuffer.get(), "allocateDirect",
                                                                 "(I)Ljava/nio/ByteBuffer;")
                                        : nullptr;
        if (allocate) counts.reset(env->CallStaticObjectMethod(byteBuffer.get(), allocate, 8 * kWords + 7));
        if (!counts || env->ExceptionCheck()) return outcome.sayPending(env, "no buffer for the counters");
    }
    auto* base = static_cast<unsigned char*>(env->GetDirectBufferAddress(counts.get()));
    if (!base) return outcome.say("the JVM gives no address of a direct buffer"), false;
    const jint offset = static_cast<jint>((8 - reinterpret_cast<uintptr_t>(base) % 8) % 8);

    LocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
    if (!stringClass) return outcome.sayPending(env, "the class java.lang.String cannot be found");
    LocalRef<jobjectArray> counterNames(env), counterDescriptions(env), textNames(env), textDescriptions(env);
    const bool attributes =
        attributeArrays(env, stringClass.get(), counters::kCounterAttributes, counterNames,
                        counterDescriptions) &&
        attributeArrays(env, stringClass.get(), counters::kTextAttributes, textNames, textDescriptions);
    LocalRef<jobjectArray> textValues(
        env, attributes ? strings(env, stringClass.get(), texts, counters::kTextCount) : nullptr);
    if (!textValues) return outcome.sayPending(env, "the MBean's attributes cannot be made");
    LocalRef<jobject> made(env, env->NewObject(cls.get(), init, counts.get(), offset, counterNames.get(),
                                               counterDescriptions.get(), textNames.get(),
                                               textDescriptions.get(), textValues.get()));
    if (!made) return outcome.sayPending(env, "the MBean cannot be made");
    LocalRef<jstring> name(env, static_cast<jstring>(env->CallObjectMethod(made.get(), registerMethod)));
    if (env->ExceptionCheck() || !name)
        return outcome.sayPending(env, "the MBean cannot be registered with the platform MBean server");
    modifiedUtf8Prefix(env, name.get(), outcome.name);

    bean = env->NewGlobalRef(made.get());
    buffer = bean ? env->NewGlobalRef(counts.get()) : nullptr;
    if (!buffer) {
        // No room for a reference: the MBean goes again.
        clearPendingException(env);
        unregisterLibraryBean(env);
        outcome.name[0] = '\0';
        return outcome.say("no global reference to the MBean can be made"), false;
    }
    counters::keepIn(reinterpret_cast<uint64_t*>(base + offset));
    outcome.say("registered with the platform MBean server");
    return true;
}

}  // namespace

void registerLibraryBean(JNIEnv* env, const char* const (&texts)[counters::kTextCount]) {
    Outcome outcome;
    // The load's failure stays pending for System.load to throw.
    const bool failed = env->ExceptionCheck();
    PendingException loadFailure(env);
    loadFailure.stash();
    if (failed)
        outcome.say("the library's load failed");
    else
        registerBean(env, texts, outcome);
    clearPendingException(env);
    setSystemProperty(env, kNameProperty, outcome.name);
    setSystemProperty(env, kReasonProperty, outcome.reason);
}

void unregisterLibraryBean(JNIEnv* env) {
    // Nothing counts any more (the unload, or a load that failed): the counts
    // go where they did before the MBean was registered.
    counters::keepIn(nullptr);
    if (!bean && !buffer) return;
    PendingException pending(env);
    pending.stash();
    if (bean) {
        LocalRef<jclass> cls(env, env->GetObjectClass(bean));
        jmethodID unregister = cls ? env->GetMethodID(cls.get(), "unregister", "()V") : nullptr;
        if (unregister) env->CallVoidMethod(bean, unregister);
        clearPendingException(env);
        env->DeleteGlobalRef(bean);
        bean = nullptr;
    }
    if (buffer) env->DeleteGlobalRef(buffer);
    buffer = nullptr;
}

}  // namespace vornimp

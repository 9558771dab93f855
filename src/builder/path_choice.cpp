#include "builder/path_choice.h"

#include <cstdio>
#include <cstring>

#include "bridge/local_ref.h"
#include "bridge/native_exception.h"
#include "bridge/system_property.h"
#include "builder/chunk_pool.h"
#include "builder/graph_compare.h"
#include "builder/known_graph.h"
#include "builder/loaded_builder.h"
#include "builder/object_builder.h"
#include "builder/object_builder_class.h"
#include "descriptors/registry.h"
#include "text/format.h"

namespace vornimp::builder {
namespace {

enum class Choice { kLibrary, kJni, kJava };

// What the load decided, as the system properties vornimp.objectBuilder.*
// publish it.
struct Decision : Reason<600> {
    bool java = false;
    bool byProperty = false;
};

// "vorn/x/Y$Z" as Java names it, "vorn.x.Y$Z".
void javaName(const char* internal, char* out, size_t size) {
    std::snprintf(out, size, "%s", internal);
    for (char* c = out; *c; ++c)
        if (*c == '/') *c = '.';
}

constexpr const char* kSwitch = "vornimp.objectBuilder";

// The switch; an unknown value is said once on standard error and means the
// library chooses.
Choice readChoice(JNIEnv* env) {
    char value[64 * 3 + 1];
    if (!getSystemProperty(env, kSwitch, value)) return Choice::kLibrary;
    if (std::strcmp(value, "jni") == 0) return Choice::kJni;
    if (std::strcmp(value, "java") == 0) return Choice::kJava;
    std::fprintf(stderr,
                 "vornimp: ignoring -D%s=%s: valid values are jni and java (unset: the library chooses)\n",
                 kSwitch, value);
    return Choice::kLibrary;
}

// Every class the builder constructs: the table's BUILDER rows.
constexpr auto& kBuilt = builtByBuilder;

// Whether bytecode in another package may construct them: public classes
// with public constructors (JNI itself ignores access). When not, says which.
bool reachable(JNIEnv* env, Decision& decision) {
    constexpr jint kPublic = 1;
    LocalRef<jclass> classClass(env, env->FindClass("java/lang/Class"));
    LocalRef<jclass> constructorClass(env, env->FindClass("java/lang/reflect/Constructor"));
    if (!classClass || !constructorClass) return false;
    jmethodID classModifiers = env->GetMethodID(classClass.get(), "getModifiers", "()I");
    jmethodID constructorModifiers = env->GetMethodID(constructorClass.get(), "getModifiers", "()I");
    if (!classModifiers || !constructorModifiers) return false;
    char name[200];
    jclass textBase = textJClass.getWeakGlobalClassRef(env);
    if (!textBase || !(env->CallIntMethod(textBase, classModifiers) & kPublic) || env->ExceptionCheck()) {
        javaName(textJClass.className(), name, sizeof name);
        decision.say("class %s is not public", name);
        return false;
    }
    for (CachedJavaClass* descriptor : kBuilt) {
        javaName(descriptor->className(), name, sizeof name);
        jclass cls = descriptor->getWeakGlobalClassRef(env);
        if (!cls) return decision.say("class %s cannot be resolved", name), false;
        const jint modifiers = env->CallIntMethod(cls, classModifiers);
        if (env->ExceptionCheck() || !(modifiers & kPublic))
            return decision.say("class %s is not public", name), false;
        LocalRef<jobject> constructor(env, env->ToReflectedMethod(cls, descriptor->constructor(), JNI_FALSE));
        if (!constructor) return decision.say("the constructor of class %s cannot be reflected", name), false;
        const jint constructorFlags = env->CallIntMethod(constructor.get(), constructorModifiers);
        if (env->ExceptionCheck() || !(constructorFlags & kPublic))
            return decision.say("the constructor %s of class %s is not public", descriptor->signature(),
                                name),
                   false;
    }
    return true;
}

enum class Verdict { kSame, kDifferent, kFailed };

// The known objects as the JNI path builds them: the map objects, and the
// first as the stream's Zento object.
struct KnownThroughJni {
    explicit KnownThroughJni(JNIEnv* e) : env_(e), objects(e), zento(e) {}
    // False with an exception pending.
    bool build(const KartexObjectRecord* known) {
        objects.reset(kartexObjectJClass.createObjectArray(env_, known, kKnownObjectCount));
        if (objects && !env_->ExceptionCheck()) zento.reset(zentoObjectJClass.createObject(env_, &known[0]));
        return zento && !env_->ExceptionCheck();
    }
    JNIEnv* env_;
    LocalRef<jobjectArray> objects;
    LocalRef<jobject> zento;
};

// The known objects through JNI, through the builder, and through JNI again:
// fields in which the two JNI builds differ (a counter, a time stamp) are not
// compared, and the builder's objects, made between the two, are compared
// with the first. kDifferent also when the comparison reached its bound
// before the end (the reason says so): what it did not see is not the same.
// kFailed: the builder could not build them (a class or
// constructor it cannot link, a constructor that throws); the reason says why.
// `compare` false (=java): built, not compared.
Verdict selfCheck(JNIEnv* env, const LoadedBuilder& candidate, GraphComparison* compare, Decision& decision) {
    const KartexObjectRecord* known = knownObjects();
    char thrown[300] = "an error";
    KnownThroughJni first(env), second(env);
    if (!first.build(known)) {
        describePendingException(env, thrown, sizeof thrown);
        decision.say("JNI could not build the known objects: %s", thrown);
        return Verdict::kFailed;
    }
    LocalRef<jobjectArray> built(env, buildKartexObjects(env, candidate, known, kKnownObjectCount));
    const bool builtAll = built && !env->ExceptionCheck();
    LocalRef<jobject> kartex(
        env, builtAll ? buildStreamObject(env, candidate, kartexObjectJClass, known[0]) : nullptr);
    const bool builtKartex = kartex && !env->ExceptionCheck();
    LocalRef<jobject> zento(
        env, builtKartex ? buildStreamObject(env, candidate, zentoObjectJClass, known[0]) : nullptr);
    if (!zento || env->ExceptionCheck()) {
        describePendingException(env, thrown, sizeof thrown);
        decision.say("the builder could not build the known objects: %s", thrown);
        return Verdict::kFailed;
    }
    if (!compare) return Verdict::kSame;
    if (!second.build(known)) {
        describePendingException(env, thrown, sizeof thrown);
        decision.say("JNI could not build the known objects: %s", thrown);
        return Verdict::kFailed;
    }
    if (!compare->learnUnstable(first.objects.get(), second.objects.get()) ||
        !compare->learnUnstable(first.zento.get(), second.zento.get())) {
        decision.say("%s", compare->reason());
        return Verdict::kDifferent;
    }
    LocalRef<jobject> firstKartex(env, env->GetObjectArrayElement(first.objects.get(), 0));
    if (clearPendingException(env)) return Verdict::kFailed;
    if (!compare->same(built.get(), first.objects.get(), "the known map objects") ||
        !compare->same(kartex.get(), firstKartex.get(), "the stream's map object") ||
        !compare->same(zento.get(), first.zento.get(), "the stream's Zento object")) {
        decision.say("%s", compare->reason());
        return Verdict::kDifferent;
    }
    return Verdict::kSame;
}

enum class Defined { kYes, kDuplicate, kNo };

// The builder's class defined in `loader`, its methods looked up. kDuplicate:
// the loader holds a class of that name already; kNo: the reason says why.
// Leaves no exception pending.
Defined define(JNIEnv* env, jobject loader, LoadedBuilder& found, Decision& decision) {
    LocalRef<jclass> defined(
        env, env->DefineClass(kBuilderClassName, loader, reinterpret_cast<const jbyte*>(kBuilderClass),
                              static_cast<jsize>(kBuilderClassSize)));
    char thrown[300] = "an error";
    if (!defined) {
        LocalRef<jthrowable> error(env, env->ExceptionOccurred());
        env->ExceptionClear();
        // A duplicate definition raises LinkageError itself, never one of its
        // subclasses (a class file the JVM refuses, a missing class).
        LocalRef<jclass> linkage(env, error ? env->FindClass("java/lang/LinkageError") : nullptr);
        LocalRef<jclass> raised(env, linkage ? env->GetObjectClass(error.get()) : nullptr);
        const bool duplicate = raised && env->IsSameObject(raised.get(), linkage.get());
        clearPendingException(env);
        if (duplicate) return Defined::kDuplicate;
        if (error) describeThrowable(env, error.get(), thrown, sizeof thrown);
        decision.say("the builder cannot be defined in the server's loader: %s", thrown);
        return Defined::kNo;
    }
    if (lookUp(env, defined.get(), found)) return Defined::kYes;
    describePendingException(env, thrown, sizeof thrown);
    decision.say("the builder's methods cannot be found: %s", thrown);
    return Defined::kNo;
}

// The class of the builder's name that `loader` holds, when it is the
// library's own builder of this format (left by an earlier load of the
// library, as after a redeploy): its methods looked up. Leaves no exception
// pending.
bool adopt(JNIEnv* env, jobject loader, LoadedBuilder& found) {
    LocalRef<jclass> classClass(env, env->FindClass("java/lang/Class"));
    jmethodID forName =
        classClass ? env->GetStaticMethodID(classClass.get(), "forName",
                                            "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;")
                   : nullptr;
    LocalRef<jstring> name(env, forName ? env->NewStringUTF(kBuilderJavaName) : nullptr);
    LocalRef<jclass> held(env, name ? static_cast<jclass>(env->CallStaticObjectMethod(
                                          classClass.get(), forName, name.get(), JNI_FALSE, loader))
                                    : nullptr);
    if (clearPendingException(env) || !held) return false;
    jmethodID format = env->GetStaticMethodID(held.get(), "format", "()J");
    if (clearPendingException(env) || !format) return false;
    const jlong marker = env->CallStaticLongMethod(held.get(), format);
    if (clearPendingException(env) || marker != kBuilderFormat) return false;
    if (lookUp(env, held.get(), found)) return true;
    clearPendingException(env);
    return false;
}

// A loader of its own below `parent`, in which the builder can be tried
// without leaving its class behind in the server's loader; null when none can
// be made (a security manager may refuse it).
jobject trialLoader(JNIEnv* env, jobject parent) {
    LocalRef<jclass> urlClass(env, env->FindClass("java/net/URL"));
    if (!urlClass) return nullptr;
    LocalRef<jobjectArray> noUrls(env, env->NewObjectArray(0, urlClass.get(), nullptr));
    if (!noUrls) return nullptr;
    LocalRef<jclass> loaderClass(env, env->FindClass("java/net/URLClassLoader"));
    if (!loaderClass) return nullptr;
    jmethodID init =
        env->GetMethodID(loaderClass.get(), "<init>", "([Ljava/net/URL;Ljava/lang/ClassLoader;)V");
    if (!init) return nullptr;
    return env->NewObject(loaderClass.get(), init, noUrls.get(), parent);
}

// Runs the self-check with `candidate` as the builder.
Verdict tryBuilder(JNIEnv* env, const LoadedBuilder& candidate, GraphComparison* compare,
                   Decision& decision) {
    const Verdict verdict = selfCheck(env, candidate, compare, decision);
    clearPendingException(env);
    return verdict;
}

// Whether the builder may serve: `verdict` from the self-check, under the switch.
bool acceptable(Verdict verdict) { return verdict == Verdict::kSame; }

// The builder chosen into `found` (decision.java), or the reason why not.
void decide(JNIEnv* env, bool resolved, LoadedBuilder& found, Decision& decision) {
    const Choice choice = readChoice(env);
    if (!resolved) return decision.say("not every class the library builds could be resolved at load");
    if (choice == Choice::kJni) {
        decision.byProperty = true;
        return decision.say("the property %s is jni", kSwitch);
    }
    if (!reachable(env, decision)) return void(clearPendingException(env));
    {
        unsigned char probe[8];
        LocalRef<jobject> buffer(env, env->NewDirectByteBuffer(probe, sizeof probe));
        if (!buffer) return clearPendingException(env), decision.say("the JVM offers no direct buffers");
    }
    GraphComparison comparison(env);
    GraphComparison* compare = nullptr;
    if (choice == Choice::kLibrary) {
        if (!comparison.ready())
            return decision.say("the JVM offers no reflection to compare the builder's objects");
        compare = &comparison;
    }

    // Defined in the loader of the server's classes, so that it links to them.
    LocalRef<jclass> classClass(env, env->FindClass("java/lang/Class"));
    jmethodID getClassLoader =
        classClass ? env->GetMethodID(classClass.get(), "getClassLoader", "()Ljava/lang/ClassLoader;")
                   : nullptr;
    if (!getClassLoader)
        return clearPendingException(env), decision.say("the server's loader cannot be found");
    LocalRef<jobject> loader(
        env, env->CallObjectMethod(kartexObjectJClass.getWeakGlobalClassRef(env), getClassLoader));
    if (clearPendingException(env)) return decision.say("the server's loader cannot be found");

    // Tried first in a loader of its own that delegates to the server's, so
    // that a builder that fails leaves no class behind: the class is defined
    // in the server's loader exactly when the builder is used. Where no such
    // loader can be made it is tried where it is defined.
    LocalRef<jobject> trial(env, trialLoader(env, loader.get()));
    if (!trial) clearPendingException(env);
    if (trial) {
        LoadedBuilder candidate;
        Decision trialDecision;
        if (define(env, trial.get(), candidate, trialDecision) != Defined::kYes)
            return std::snprintf(decision.reason, sizeof decision.reason, "%s", trialDecision.reason), void();
        const Verdict verdict = tryBuilder(env, candidate, compare, decision);
        release(env, candidate);
        if (!acceptable(verdict)) return;
    }
    switch (define(env, loader.get(), found, decision)) {
        case Defined::kYes:
            break;
        case Defined::kNo:
            return;
        case Defined::kDuplicate:
            // The library's own builder, left by an earlier load, is used again.
            if (!adopt(env, loader.get(), found))
                return decision.say(
                    "a class named vornimp.internal.ObjectBuilder that is not the library's is already "
                    "in the server's loader");
            break;
    }
    if (!trial) {
        const Verdict verdict = tryBuilder(env, found, compare, decision);
        if (!acceptable(verdict)) return release(env, found);
    }
    decision.java = true;
    if (choice == Choice::kJava) {
        decision.byProperty = true;
        return decision.say("the property %s is java", kSwitch);
    }
    if (comparison.ignoredFields() > 0)
        return decision.say(
            "the builder built the known objects exactly as JNI does (%d fields that differ between "
            "two JNI builds not compared)",
            comparison.ignoredFields());
    decision.say("the builder built the known objects exactly as JNI does");
}

// The choice of the last load, as chosen() gives it.
Decision published;

}  // namespace

void setUp(JNIEnv* env, bool resolved) {
    forget(env);
    Decision& decision = published;
    decision = Decision{};
    LoadedBuilder found;
    decide(env, resolved, found, decision);
    clearPendingException(env);
    if (decision.java)
        install(found);
    else
        release(env, found);
    if (!decision.reason[0]) decision.say("no reason was found");
    const PathChoice choice = chosen();
    setSystemProperty(env, "vornimp.objectBuilder.path", choice.path);
    setSystemProperty(env, "vornimp.objectBuilder.chosenBy", choice.chosenBy);
    setSystemProperty(env, "vornimp.objectBuilder.reason", choice.reason);
}

PathChoice chosen() {
    return PathChoice{published.java ? "java" : "jni", published.byProperty ? "property" : "check",
                      published.reason};
}

void tearDown(JNIEnv* env) {
    forget(env);
    freeChunks();
}

}  // namespace vornimp::builder

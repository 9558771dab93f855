#include "builder/object_builder.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "bridge/local_ref.h"
#include "bridge/native_exception.h"
#include "bridge/system_property.h"
#include "builder/buffer_sink.h"
#include "builder/chunk_pool.h"
#include "builder/graph_compare.h"
#include "builder/known_graph.h"
#include "builder/object_builder_class.h"
#include "descriptors/import_records.h"
#include "descriptors/map_objects.h"
#include "descriptors/registry.h"

namespace vornimp::builder {
namespace {

// ObjectBuilder.FORMAT: what marks a class of the builder's name as the
// library's own builder of this buffer format (change both together).
constexpr jlong kBuilderFormat = 0x766F726E62000005LL;

enum class Choice { kLibrary, kJni, kJava };

// Set at load, before any native runs, and cleared at unload.
struct Builder {
    jclass cls = nullptr;  // weak global reference: the class must not keep its loader alive
    jmethodID kartexObjects = nullptr;
    jmethodID streamKartexObject = nullptr;
    jmethodID streamZentoObject = nullptr;
    jmethodID streamKartexObjects = nullptr;
    jmethodID streamZentoObjects = nullptr;
    jmethodID batchOf = nullptr;    // static Object[] batch(long copy)
    jmethodID dropBatch = nullptr;  // static void dropBatch(long copy)
};
Builder builder;

// This copy of the library, as the builder's batches know it: another copy
// (of another application, over server classes in a loader both share) uses
// the same builder class, and must never see this copy's batch. Two copies
// mapped at once have their statics at different addresses.
jlong copyKey() { return static_cast<jlong>(reinterpret_cast<intptr_t>(&builder)); }

// The array of the batch being handed out, as the builder's static field
// holds it: a weak reference, so that it keeps no loader alive. The field
// holds the array until dropBatch, so the reference is never cleared while
// it is set (callers serialise their use of the batch).
jweak heldBatch = nullptr;
std::atomic<bool> active{false};

bool cleared(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

// Cuts a trailing sequence that snprintf left incomplete, so that the text
// stays modified UTF-8.
void trimUtf8(char* text) {
    const size_t n = std::strlen(text);
    size_t lead = n;
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = static_cast<unsigned char>(text[n - back]);
        if ((c & 0xC0) != 0x80) {
            lead = n - back;
            break;
        }
    }
    if (lead == n) return;
    const unsigned char c = static_cast<unsigned char>(text[lead]);
    const size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    if (lead + length > n) text[lead] = '\0';
}

// What the load decided, as the system properties vornimp.objectBuilder.*
// publish it.
struct Decision {
    bool java = false;
    bool byProperty = false;
    char reason[600] = "";

    void say(const char* format, ...) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(reason, sizeof reason, format, args);
        va_end(args);
        trimUtf8(reason);
    }
};

// What `thrown` says of itself (toString(), at most `size` bytes); "an
// error" when it cannot say. Needs no exception pending.
void describe(JNIEnv* env, jthrowable thrown, char* out, size_t size) {
    std::snprintf(out, size, "an error");
    LocalRef<jclass> objectClass(env, env->FindClass("java/lang/Object"));
    jmethodID toString =
        objectClass ? env->GetMethodID(objectClass.get(), "toString", "()Ljava/lang/String;") : nullptr;
    if (!toString) return void(cleared(env));
    LocalRef<jstring> text(env, static_cast<jstring>(env->CallObjectMethod(thrown, toString)));
    if (cleared(env) || !text) return;
    const jsize length = env->GetStringLength(text.get());
    const jsize shown = length < 120 ? length : 120;
    char bytes[120 * 3 + 1] = "";
    env->GetStringUTFRegion(text.get(), 0, shown, bytes);
    if (cleared(env)) return;
    std::snprintf(out, size, "%s", bytes);
}

// The pending exception, taken and cleared, described.
void takeException(JNIEnv* env, char* out, size_t size) {
    LocalRef<jthrowable> thrown(env, env->ExceptionOccurred());
    if (!thrown) return void(std::snprintf(out, size, "an error"));
    env->ExceptionClear();
    describe(env, thrown.get(), out, size);
}

// "vorn/x/Y$Z" as Java names it, "vorn.x.Y$Z".
void javaName(const char* internal, char* out, size_t size) {
    std::snprintf(out, size, "%s", internal);
    for (char* c = out; *c; ++c)
        if (*c == '/') *c = '.';
}

// ---- Building -----------------------------------------------------------------

// Element `index` of `result` through the JNI path. False with an exception pending.
bool storeThroughJni(JNIEnv* env, jobjectArray result, int32_t index, const KartexObjectRecord* record) {
    LocalRef<jobject> element(env, kartexObjectJClass.createObject(env, record));
    if (env->ExceptionCheck()) return false;
    if (element) env->SetObjectArrayElement(result, index, element.get());
    return true;
}

// Hands the chunk of objects [from, to) to the builder, which stores them into
// `result`, and empties the sink. False with an exception pending.
bool flush(JNIEnv* env, BufferSink& sink, jobjectArray result, int32_t from, int32_t to,
           const KartexObjectRecord* answer) {
    LocalRef<jobject> buffer(env, env->NewDirectByteBuffer(sink.begin(), static_cast<jlong>(sink.used())));
    sink.rewind(0);
    if (!buffer) {
        if (env->ExceptionCheck()) return false;
        // A JVM without direct buffers: these objects the other way.
        for (int32_t i = from; i < to; ++i)
            if (!storeThroughJni(env, result, i, &answer[i])) return false;
        return true;
    }
    env->CallStaticVoidMethod(builder.cls, builder.kartexObjects, buffer.get(), result, from, to);
    return !env->ExceptionCheck();
}

// As kartexObjectJClass.createObjectArray, through the builder.
jobjectArray buildKartexObjects(JNIEnv* env, const KartexObjectRecord* answer, int32_t count) {
    if (count <= 0 || !answer) return nullptr;
    ChunkLease lease;
    if (!lease) return kartexObjectJClass.createObjectArray(env, answer, count);
    jclass cls = kartexObjectJClass.getWeakGlobalClassRef(env);
    if (!cls) return nullptr;
    LocalRef<jobjectArray> result(env, env->NewObjectArray(count, cls, nullptr));
    if (!result) return nullptr;
    BufferSink sink(lease.bytes(), kChunkBytes);
    int32_t first = 0;  // the chunk's first object
    for (int32_t i = 0; i < count;) {
        const size_t mark = sink.used();
        KartexObjectJClass::write(sink, answer[i]);
        if (!sink.failed()) {
            ++i;
            continue;
        }
        sink.rewind(mark);
        if (i > first) {
            // The chunk is full: the object starts the next one.
            if (!flush(env, sink, result.get(), first, i, answer)) return nullptr;
            first = i;
            continue;
        }
        // Larger than a chunk, a count that cannot be real, or a text the
        // code page cannot decode: this object through JNI, which raises
        // what it raises.
        if (!storeThroughJni(env, result.get(), i, &answer[i])) return nullptr;
        first = ++i;
    }
    if (count > first && !flush(env, sink, result.get(), first, count, answer)) return nullptr;
    return result.release();
}

// As descriptor.createObject, through the builder.
template <typename Descriptor>
jobject buildOne(JNIEnv* env, Descriptor& descriptor, jmethodID method,
                 const typename Descriptor::Record& record) {
    ChunkLease lease;
    if (lease) {
        BufferSink sink(lease.bytes(), kChunkBytes);
        Descriptor::write(sink, record);
        if (!sink.failed()) {
            LocalRef<jobject> buffer(env,
                                     env->NewDirectByteBuffer(sink.begin(), static_cast<jlong>(sink.used())));
            if (buffer) return env->CallStaticObjectMethod(builder.cls, method, buffer.get());
            if (env->ExceptionCheck()) return nullptr;
        }
    }
    return descriptor.createObject(env, &record);
}

// ---- Choosing the path at load ----------------------------------------------------

constexpr const char* kSwitch = "vornimp.objectBuilder";

// The switch; an unknown value is said once on standard error and means the
// library chooses.
Choice readChoice(JNIEnv* env) {
    LocalRef<jclass> system(env, env->FindClass("java/lang/System"));
    if (!system) return cleared(env), Choice::kLibrary;
    jmethodID getProperty =
        env->GetStaticMethodID(system.get(), "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
    if (!getProperty) return cleared(env), Choice::kLibrary;
    LocalRef<jstring> key(env, env->NewStringUTF(kSwitch));
    if (!key) return cleared(env), Choice::kLibrary;
    LocalRef<jstring> value(
        env, static_cast<jstring>(env->CallStaticObjectMethod(system.get(), getProperty, key.get())));
    if (cleared(env) || !value) return Choice::kLibrary;
    const char* chars = env->GetStringUTFChars(value.get(), nullptr);
    if (!chars) return cleared(env), Choice::kLibrary;
    Choice choice = Choice::kLibrary;
    if (std::strcmp(chars, "jni") == 0)
        choice = Choice::kJni;
    else if (std::strcmp(chars, "java") == 0)
        choice = Choice::kJava;
    else
        std::fprintf(
            stderr, "vornimp: ignoring -D%s=%s: valid values are jni and java (unset: the library chooses)\n",
            kSwitch, chars);
    env->ReleaseStringUTFChars(value.get(), chars);
    return choice;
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

// The known objects through JNI, through the builder, and through JNI again:
// fields in which the two JNI builds differ (a counter, a time stamp) are not
// compared, and the builder's objects, made between the two, are compared
// with the first. kDifferent also when the comparison reached its bound
// before the end (the reason says so): what it did not see is not the same.
// kFailed: the builder could not build them (a class or
// constructor it cannot link, a constructor that throws); the reason says why.
// `compare` false (=java): built, not compared.
Verdict selfCheck(JNIEnv* env, GraphComparison* compare, Decision& decision) {
    const KartexObjectRecord* known = knownObjects();
    char thrown[300] = "an error";
    LocalRef<jobjectArray> first(env, kartexObjectJClass.createObjectArray(env, known, kKnownObjectCount));
    LocalRef<jobject> firstZento(
        env, first && !env->ExceptionCheck() ? zentoObjectJClass.createObject(env, &known[0]) : nullptr);
    if (!firstZento || env->ExceptionCheck()) {
        takeException(env, thrown, sizeof thrown);
        decision.say("JNI could not build the known objects: %s", thrown);
        return Verdict::kFailed;
    }
    LocalRef<jobjectArray> built(env, buildKartexObjects(env, known, kKnownObjectCount));
    const bool builtAll = built && !env->ExceptionCheck();
    LocalRef<jobject> kartex(
        env, builtAll ? buildOne(env, kartexObjectJClass, builder.streamKartexObject, known[0]) : nullptr);
    const bool builtKartex = kartex && !env->ExceptionCheck();
    LocalRef<jobject> zento(
        env, builtKartex ? buildOne(env, zentoObjectJClass, builder.streamZentoObject, known[0]) : nullptr);
    if (!zento || env->ExceptionCheck()) {
        takeException(env, thrown, sizeof thrown);
        decision.say("the builder could not build the known objects: %s", thrown);
        return Verdict::kFailed;
    }
    if (!compare) return Verdict::kSame;
    LocalRef<jobjectArray> second(env, kartexObjectJClass.createObjectArray(env, known, kKnownObjectCount));
    LocalRef<jobject> secondZento(
        env, second && !env->ExceptionCheck() ? zentoObjectJClass.createObject(env, &known[0]) : nullptr);
    if (!secondZento || env->ExceptionCheck()) {
        takeException(env, thrown, sizeof thrown);
        decision.say("JNI could not build the known objects: %s", thrown);
        return Verdict::kFailed;
    }
    if (!compare->learnUnstable(first.get(), second.get()) ||
        !compare->learnUnstable(firstZento.get(), secondZento.get())) {
        decision.say("%s", compare->reason());
        return Verdict::kDifferent;
    }
    LocalRef<jobject> firstKartex(env, env->GetObjectArrayElement(first.get(), 0));
    if (cleared(env)) return Verdict::kFailed;
    if (!compare->same(built.get(), first.get(), "the known map objects") ||
        !compare->same(kartex.get(), firstKartex.get(), "the stream's map object") ||
        !compare->same(zento.get(), firstZento.get(), "the stream's Zento object")) {
        decision.say("%s", compare->reason());
        return Verdict::kDifferent;
    }
    return Verdict::kSame;
}

void forget(JNIEnv* env) {
    active.store(false, std::memory_order_release);
    if (builder.cls) env->DeleteWeakGlobalRef(builder.cls);
    builder = Builder{};
}

// The builder's methods in `cls`. False with nothing found, or with an
// exception pending.
bool lookUp(JNIEnv* env, jclass cls, Builder& found) {
    constexpr const char* kOne = "(Ljava/nio/ByteBuffer;)Ljava/lang/Object;";
    found.kartexObjects =
        env->GetStaticMethodID(cls, "kartexObjects", "(Ljava/nio/ByteBuffer;[Ljava/lang/Object;II)V");
    if (!found.kartexObjects) return false;
    found.streamKartexObject = env->GetStaticMethodID(cls, "streamKartexObject", kOne);
    if (!found.streamKartexObject) return false;
    found.streamZentoObject = env->GetStaticMethodID(cls, "streamZentoObject", kOne);
    if (!found.streamZentoObject) return false;
    constexpr const char* kBatch = "(Ljava/nio/ByteBuffer;IJ)I";
    found.streamKartexObjects = env->GetStaticMethodID(cls, "streamKartexObjects", kBatch);
    if (!found.streamKartexObjects) return false;
    found.streamZentoObjects = env->GetStaticMethodID(cls, "streamZentoObjects", kBatch);
    if (!found.streamZentoObjects) return false;
    found.batchOf = env->GetStaticMethodID(cls, "batch", "(J)[Ljava/lang/Object;");
    if (!found.batchOf) return false;
    found.dropBatch = env->GetStaticMethodID(cls, "dropBatch", "(J)V");
    if (!found.dropBatch) return false;
    found.cls = static_cast<jclass>(env->NewWeakGlobalRef(cls));
    return found.cls != nullptr;
}

enum class Defined { kYes, kDuplicate, kNo };

// The builder's class defined in `loader`, its methods looked up. kDuplicate:
// the loader holds a class of that name already; kNo: the reason says why.
// Leaves no exception pending.
Defined define(JNIEnv* env, jobject loader, Builder& found, Decision& decision) {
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
        cleared(env);
        if (duplicate) return Defined::kDuplicate;
        if (error) describe(env, error.get(), thrown, sizeof thrown);
        decision.say("the builder cannot be defined in the server's loader: %s", thrown);
        return Defined::kNo;
    }
    if (lookUp(env, defined.get(), found)) return Defined::kYes;
    takeException(env, thrown, sizeof thrown);
    decision.say("the builder's methods cannot be found: %s", thrown);
    if (found.cls) env->DeleteWeakGlobalRef(found.cls);
    found = Builder{};
    return Defined::kNo;
}

// The class of the builder's name that `loader` holds, when it is the
// library's own builder of this format (left by an earlier load of the
// library, as after a redeploy): its methods looked up. Leaves no exception
// pending.
bool adopt(JNIEnv* env, jobject loader, Builder& found) {
    LocalRef<jclass> classClass(env, env->FindClass("java/lang/Class"));
    jmethodID forName =
        classClass ? env->GetStaticMethodID(classClass.get(), "forName",
                                            "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;")
                   : nullptr;
    LocalRef<jstring> name(env, forName ? env->NewStringUTF("vornimp.internal.ObjectBuilder") : nullptr);
    LocalRef<jclass> held(env, name ? static_cast<jclass>(env->CallStaticObjectMethod(
                                          classClass.get(), forName, name.get(), JNI_FALSE, loader))
                                    : nullptr);
    if (cleared(env) || !held) return false;
    jmethodID format = env->GetStaticMethodID(held.get(), "format", "()J");
    if (cleared(env) || !format) return false;
    const jlong marker = env->CallStaticLongMethod(held.get(), format);
    if (cleared(env) || marker != kBuilderFormat) return false;
    if (lookUp(env, held.get(), found)) return true;
    cleared(env);
    if (found.cls) env->DeleteWeakGlobalRef(found.cls);
    found = Builder{};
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

// Runs the self-check with `candidate` as the builder; leaves it unused.
Verdict tryBuilder(JNIEnv* env, const Builder& candidate, GraphComparison* compare, Decision& decision) {
    builder = candidate;
    active.store(false, std::memory_order_release);
    const Verdict verdict = selfCheck(env, compare, decision);
    cleared(env);
    return verdict;
}

// Whether the builder may serve: `verdict` from the self-check, under the switch.
bool acceptable(Verdict verdict) { return verdict == Verdict::kSame; }

void decide(JNIEnv* env, bool resolved, Decision& decision) {
    const Choice choice = readChoice(env);
    if (!resolved) return decision.say("not every class the library builds could be resolved at load");
    if (choice == Choice::kJni) {
        decision.byProperty = true;
        return decision.say("the property %s is jni", kSwitch);
    }
    if (!reachable(env, decision)) return void(cleared(env));
    {
        unsigned char probe[8];
        LocalRef<jobject> buffer(env, env->NewDirectByteBuffer(probe, sizeof probe));
        if (!buffer) return cleared(env), decision.say("the JVM offers no direct buffers");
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
    if (!getClassLoader) return cleared(env), decision.say("the server's loader cannot be found");
    LocalRef<jobject> loader(
        env, env->CallObjectMethod(kartexObjectJClass.getWeakGlobalClassRef(env), getClassLoader));
    if (cleared(env)) return decision.say("the server's loader cannot be found");

    // Tried first in a loader of its own that delegates to the server's, so
    // that a builder that fails leaves no class behind: the class is defined
    // in the server's loader exactly when the builder is used. Where no such
    // loader can be made it is tried where it is defined.
    LocalRef<jobject> trial(env, trialLoader(env, loader.get()));
    if (!trial) cleared(env);
    if (trial) {
        Builder candidate;
        Decision trialDecision;
        if (define(env, trial.get(), candidate, trialDecision) != Defined::kYes)
            return std::snprintf(decision.reason, sizeof decision.reason, "%s", trialDecision.reason), void();
        const Verdict verdict = tryBuilder(env, candidate, compare, decision);
        forget(env);
        if (!acceptable(verdict)) return;
    }
    Builder found;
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
        if (!acceptable(verdict)) return forget(env);
    }
    builder = found;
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

}  // namespace

void setUp(JNIEnv* env, bool resolved) {
    forget(env);
    Decision decision;
    decide(env, resolved, decision);
    cleared(env);
    if (!decision.java) forget(env);
    active.store(decision.java, std::memory_order_release);
    setSystemProperty(env, "vornimp.objectBuilder.path", decision.java ? "java" : "jni");
    setSystemProperty(env, "vornimp.objectBuilder.chosenBy", decision.byProperty ? "property" : "check");
    setSystemProperty(env, "vornimp.objectBuilder.reason",
                      decision.reason[0] ? decision.reason : "no reason was found");
}

void tearDown(JNIEnv* env) {
    forget(env);
    freeChunks();
}

bool inUse() { return active.load(std::memory_order_acquire); }

jobjectArray createKartexObjects(JNIEnv* env, const KartexObjectRecord* answer, int32_t count) {
    if (!inUse()) return kartexObjectJClass.createObjectArray(env, answer, count);
    return buildKartexObjects(env, answer, count);
}

jobject createObject(JNIEnv* env, CachedJavaClass& descriptor, const void* record) {
    if (record && inUse()) {
        if (&descriptor == &kartexObjectJClass)
            return buildOne(env, kartexObjectJClass, builder.streamKartexObject,
                            *static_cast<const KartexObjectRecord*>(record));
        if (&descriptor == &zentoObjectJClass)
            return buildOne(env, zentoObjectJClass, builder.streamZentoObject,
                            *static_cast<const KartexObjectRecord*>(record));
    }
    return descriptor.createObject(env, record);
}

bool batches(const CachedJavaClass& descriptor) {
    return inUse() && (&descriptor == &kartexObjectJClass || &descriptor == &zentoObjectJClass);
}

namespace {

size_t encodeKartexObject(const KartexObjectRecord& record, unsigned char* out, size_t capacity) {
    BufferSink sink(out, capacity);
    KartexObjectJClass::write(sink, record);
    return sink.failed() ? 0 : sink.used();
}

}  // namespace

EncodeFn kartexEncoder() { return inUse() && batches(kartexObjectJClass) ? &encodeKartexObject : nullptr; }

Batch buildBatch(JNIEnv* env, CachedJavaClass& descriptor, const BatchItem* items, int32_t count) {
    Batch made;
    if (!batches(descriptor) || count <= 0) return made;
    const bool zento = &descriptor == &zentoObjectJClass;
    ChunkLease lease;
    if (!lease) return made;
    BufferSink sink(lease.bytes(), kChunkBytes);
    int32_t written = 0;
    for (; written < count; ++written) {
        const size_t mark = sink.used();
        const BatchItem& item = items[written];
        if (zento)
            ZentoObjectJClass::write(sink, *item.record);
        else if (item.encoded)
            sink.copy(item.encoded, item.encodedBytes);
        else
            KartexObjectJClass::write(sink, *item.record);
        if (sink.failed()) {
            // Not with these: it starts a batch of its own, or goes alone.
            sink.rewind(mark);
            break;
        }
    }
    if (written == 0) return made;
    LocalRef<jobject> buffer(env, env->NewDirectByteBuffer(sink.begin(), static_cast<jlong>(sink.used())));
    // A JVM without direct buffers: one by one, the other way.
    if (!buffer) return made;
    const jint built = env->CallStaticIntMethod(
        builder.cls, zento ? builder.streamZentoObjects : builder.streamKartexObjects, buffer.get(),
        static_cast<jint>(written), copyKey());
    if (env->ExceptionCheck()) return made;
    // The array the builder made this copy's batch, looked up once for all its objects.
    if (heldBatch) env->DeleteWeakGlobalRef(heldBatch);
    heldBatch = nullptr;
    {
        LocalRef<jobject> array(env, env->CallStaticObjectMethod(builder.cls, builder.batchOf, copyKey()));
        if (env->ExceptionCheck()) return made;
        if (array) heldBatch = env->NewWeakGlobalRef(array.get());
    }
    if (!heldBatch) return made;
    made.built = built < 0 ? 0 : built > written ? written : built;
    made.covered = made.built < written ? made.built + 1 : written;
    return made;
}

jobject takeFromBatch(JNIEnv* env, int32_t index) {
    // The element stays in the array until the batch goes as a whole.
    return heldBatch ? env->GetObjectArrayElement(static_cast<jobjectArray>(heldBatch), index) : nullptr;
}

void dropBatch(JNIEnv* env) {
    if (heldBatch) env->DeleteWeakGlobalRef(heldBatch);
    heldBatch = nullptr;
    // At unload the builder's class may be gone already, and its batch with it.
    if (!builder.dropBatch) return;
    // What is pending stays pending; the builder's class is called without it.
    PendingException pending(env);
    pending.stash();
    LocalRef<jclass> cls(env, static_cast<jclass>(env->NewLocalRef(builder.cls)));
    if (cls) env->CallStaticVoidMethod(cls.get(), builder.dropBatch, copyKey());
    cleared(env);
}

}  // namespace vornimp::builder

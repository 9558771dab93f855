#include "builder/object_builder.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "bridge/local_ref.h"
#include "builder/buffer_sink.h"
#include "builder/known_graph.h"
#include "builder/object_builder_class.h"
#include "descriptors/import_records.h"
#include "descriptors/map_objects.h"
#include "descriptors/registry.h"

namespace vornimp::builder {
namespace {

// A chunk: some hundreds of typical map objects, small enough to stay in the
// caches, and allocated once per thread, so that native memory stays the same
// for any answer size.
constexpr size_t kChunkBytes = size_t{1} << 20;

enum class Choice { kLibrary, kJni, kJava };

// Set at load, before any native runs, and cleared at unload.
struct Builder {
    jclass cls = nullptr;  // weak global reference: the class must not keep its loader alive
    jmethodID kartexObjects = nullptr;
    jmethodID streamKartexObject = nullptr;
    jmethodID streamZentoObject = nullptr;
};
Builder builder;
std::atomic<bool> active{false};

struct ThreadBuffer {
    std::unique_ptr<unsigned char[]> bytes;
    bool busy = false;  // a constructor that calls back into the library finds it taken
};
thread_local ThreadBuffer threadBuffer;

// The calling thread's chunk buffer, if it has one and it is free.
class Lease {
public:
    Lease() {
        ThreadBuffer& own = threadBuffer;
        if (own.busy) return;
        if (!own.bytes) own.bytes.reset(new (std::nothrow) unsigned char[kChunkBytes]);
        if (!own.bytes) return;
        own.busy = true;
        bytes_ = own.bytes.get();
    }
    ~Lease() {
        if (bytes_) threadBuffer.busy = false;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    explicit operator bool() const { return bytes_ != nullptr; }
    unsigned char* bytes() const { return bytes_; }

private:
    unsigned char* bytes_ = nullptr;
};

bool cleared(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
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
    Lease lease;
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
        // Larger than a chunk, or a text the code page cannot decode: this
        // object through JNI, which raises what it raises.
        if (!storeThroughJni(env, result.get(), i, &answer[i])) return nullptr;
        first = ++i;
    }
    if (count > first && !flush(env, sink, result.get(), first, count, answer)) return nullptr;
    return result.release();
}

// As descriptor.createObject, through the builder.
template <typename Descriptor>
jobject buildOne(JNIEnv* env, Descriptor& descriptor, jmethodID method, const typename Descriptor::Record& record) {
    Lease lease;
    if (lease) {
        BufferSink sink(lease.bytes(), kChunkBytes);
        Descriptor::write(sink, record);
        if (!sink.failed()) {
            LocalRef<jobject> buffer(env, env->NewDirectByteBuffer(sink.begin(), static_cast<jlong>(sink.used())));
            if (buffer) return env->CallStaticObjectMethod(builder.cls, method, buffer.get());
            if (env->ExceptionCheck()) return nullptr;
        }
    }
    return descriptor.createObject(env, &record);
}

// ---- Choosing the path at load ----------------------------------------------------

Choice readChoice(JNIEnv* env) {
    LocalRef<jclass> system(env, env->FindClass("java/lang/System"));
    if (!system) return cleared(env), Choice::kLibrary;
    jmethodID getProperty =
        env->GetStaticMethodID(system.get(), "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
    if (!getProperty) return cleared(env), Choice::kLibrary;
    LocalRef<jstring> key(env, env->NewStringUTF("vornimp.objectBuilder"));
    if (!key) return cleared(env), Choice::kLibrary;
    LocalRef<jstring> value(env, static_cast<jstring>(env->CallStaticObjectMethod(system.get(), getProperty, key.get())));
    if (cleared(env) || !value) return Choice::kLibrary;
    const char* chars = env->GetStringUTFChars(value.get(), nullptr);
    if (!chars) return cleared(env), Choice::kLibrary;
    Choice choice = Choice::kLibrary;
    if (std::strcmp(chars, "jni") == 0) choice = Choice::kJni;
    if (std::strcmp(chars, "java") == 0) choice = Choice::kJava;
    env->ReleaseStringUTFChars(value.get(), chars);
    return choice;
}

// Every class the builder constructs, and the element class of text arrays.
CachedJavaClass* const kBuilt[] = {
    &kartexObjectJClass, &zentoAttrDataJClass, &relDataJClass, &impexpDocumentJClass, &pointExt2DJClass,
    &edgeJClass, &hatchJClass, &symbolJClass, &zentoObjectJClass, &vertexJClass, &descriptionJClass,
    &textVariants[0], &textVariants[1], &textVariants[2], &textVariants[3], &textVariants[4],
    &textVariants[5], &textVariants[6], &textVariants[7]};

// Whether bytecode in another package may construct them: public classes
// with public constructors (JNI itself ignores access).
bool reachable(JNIEnv* env) {
    constexpr jint kPublic = 1;
    LocalRef<jclass> classClass(env, env->FindClass("java/lang/Class"));
    LocalRef<jclass> constructorClass(env, env->FindClass("java/lang/reflect/Constructor"));
    if (!classClass || !constructorClass) return false;
    jmethodID classModifiers = env->GetMethodID(classClass.get(), "getModifiers", "()I");
    jmethodID constructorModifiers = env->GetMethodID(constructorClass.get(), "getModifiers", "()I");
    if (!classModifiers || !constructorModifiers) return false;
    jclass textBase = textJClass.getWeakGlobalClassRef(env);
    if (!textBase || !(env->CallIntMethod(textBase, classModifiers) & kPublic) || env->ExceptionCheck())
        return false;
    for (CachedJavaClass* descriptor : kBuilt) {
        jclass cls = descriptor->getWeakGlobalClassRef(env);
        if (!cls) return false;
        const jint modifiers = env->CallIntMethod(cls, classModifiers);
        if (env->ExceptionCheck() || !(modifiers & kPublic)) return false;
        LocalRef<jobject> constructor(env, env->ToReflectedMethod(cls, descriptor->constructor(), JNI_FALSE));
        if (!constructor) return false;
        const jint constructorFlags = env->CallIntMethod(constructor.get(), constructorModifiers);
        if (env->ExceptionCheck() || !(constructorFlags & kPublic)) return false;
    }
    return true;
}

bool same(JNIEnv* env, jmethodID equals, jobject a, jobject b) {
    if (!a || !b) return false;
    const jboolean equal = env->CallBooleanMethod(a, equals, b);
    return !env->ExceptionCheck() && equal == JNI_TRUE;
}

// A JNI-built object of `record`, null with an exception pending.
jobject throughJni(JNIEnv* env, CachedJavaClass& descriptor, const KartexObjectRecord& record) {
    if (env->ExceptionCheck()) return nullptr;
    return descriptor.createObject(env, &record);
}

// Whether equality of the server's objects tells a correct build from a wrong
// one: two builds of one record are equal, builds of different records not.
bool comparable(JNIEnv* env, jmethodID equals) {
    const KartexObjectRecord* known = knownObjects();
    LocalRef<jobject> a(env, throughJni(env, kartexObjectJClass, known[0]));
    LocalRef<jobject> b(env, throughJni(env, kartexObjectJClass, known[0]));
    LocalRef<jobject> other(env, throughJni(env, kartexObjectJClass, known[1]));
    LocalRef<jobject> za(env, throughJni(env, zentoObjectJClass, known[0]));
    LocalRef<jobject> zb(env, throughJni(env, zentoObjectJClass, known[0]));
    if (env->ExceptionCheck() || !zb) return false;
    if (!same(env, equals, a.get(), b.get()) || !same(env, equals, za.get(), zb.get())) return false;
    return !same(env, equals, a.get(), other.get()) && !env->ExceptionCheck();
}

enum class Verdict { kSame, kDifferent, kFailed };

// The known objects through the builder and through JNI, compared. kFailed:
// the builder could not build them (a class or constructor it cannot link).
Verdict selfCheck(JNIEnv* env, jmethodID equals) {
    const KartexObjectRecord* known = knownObjects();
    LocalRef<jobjectArray> built(env, buildKartexObjects(env, known, kKnownObjectCount));
    if (!built) return Verdict::kFailed;
    LocalRef<jobject> kartex(env, buildOne(env, kartexObjectJClass, builder.streamKartexObject, known[0]));
    if (!kartex || env->ExceptionCheck()) return Verdict::kFailed;
    LocalRef<jobject> zento(env, buildOne(env, zentoObjectJClass, builder.streamZentoObject, known[0]));
    if (!zento || env->ExceptionCheck()) return Verdict::kFailed;
    LocalRef<jobjectArray> expected(env, kartexObjectJClass.createObjectArray(env, known, kKnownObjectCount));
    if (!expected) return Verdict::kFailed;
    LocalRef<jobject> expectedZento(env, throughJni(env, zentoObjectJClass, known[0]));
    if (!expectedZento) return Verdict::kFailed;
    bool equal = same(env, equals, zento.get(), expectedZento.get());
    for (jsize i = 0; equal && i < kKnownObjectCount; ++i) {
        LocalRef<jobject> x(env, env->GetObjectArrayElement(built.get(), i));
        if (env->ExceptionCheck()) break;
        LocalRef<jobject> y(env, env->GetObjectArrayElement(expected.get(), i));
        if (env->ExceptionCheck()) break;
        equal = same(env, equals, x.get(), y.get()) && (i > 0 || same(env, equals, kartex.get(), y.get()));
    }
    if (env->ExceptionCheck()) return Verdict::kFailed;
    return equal ? Verdict::kSame : Verdict::kDifferent;
}

void forget(JNIEnv* env) {
    active.store(false, std::memory_order_release);
    if (builder.cls) env->DeleteWeakGlobalRef(builder.cls);
    builder = Builder{};
}

// The builder's class defined in `loader`, its methods looked up. False with
// nothing defined, or with an exception pending.
bool define(JNIEnv* env, jobject loader, Builder& found) {
    LocalRef<jclass> defined(env, env->DefineClass(kBuilderClassName, loader,
                                                   reinterpret_cast<const jbyte*>(kBuilderClass),
                                                   static_cast<jsize>(kBuilderClassSize)));
    if (!defined) return false;
    constexpr const char* kOne = "(Ljava/nio/ByteBuffer;)Ljava/lang/Object;";
    found.kartexObjects =
        env->GetStaticMethodID(defined.get(), "kartexObjects", "(Ljava/nio/ByteBuffer;[Ljava/lang/Object;II)V");
    if (!found.kartexObjects) return false;
    found.streamKartexObject = env->GetStaticMethodID(defined.get(), "streamKartexObject", kOne);
    if (!found.streamKartexObject) return false;
    found.streamZentoObject = env->GetStaticMethodID(defined.get(), "streamZentoObject", kOne);
    if (!found.streamZentoObject) return false;
    found.cls = static_cast<jclass>(env->NewWeakGlobalRef(defined.get()));
    return found.cls != nullptr;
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
    jmethodID init = env->GetMethodID(loaderClass.get(), "<init>", "([Ljava/net/URL;Ljava/lang/ClassLoader;)V");
    if (!init) return nullptr;
    return env->NewObject(loaderClass.get(), init, noUrls.get(), parent);
}

// Whether the builder, defined in `loader`, passes the self-check (for =java:
// builds the known objects at all).
bool passes(JNIEnv* env, jobject loader, Choice choice, jmethodID equals) {
    Builder trial;
    const bool defined = define(env, loader, trial);
    if (!defined) {
        if (trial.cls) env->DeleteWeakGlobalRef(trial.cls);
        return false;
    }
    builder = trial;
    const Verdict verdict = selfCheck(env, equals);
    forget(env);
    if (env->ExceptionCheck()) return false;
    return verdict == Verdict::kSame || (verdict == Verdict::kDifferent && choice == Choice::kJava);
}

}  // namespace

void setUp(JNIEnv* env) {
    forget(env);
    const Choice choice = readChoice(env);
    if (choice == Choice::kJni) return;
    LocalRef<jclass> objectClass(env, env->FindClass("java/lang/Object"));
    jmethodID equals = objectClass ? env->GetMethodID(objectClass.get(), "equals", "(Ljava/lang/Object;)Z") : nullptr;
    if (!equals || !reachable(env) || cleared(env)) return void(cleared(env));
    if (choice == Choice::kLibrary && (!comparable(env, equals) || cleared(env))) return void(cleared(env));

    // Defined in the loader of the server's classes, so that it links to them.
    LocalRef<jclass> classClass(env, env->FindClass("java/lang/Class"));
    jmethodID getClassLoader =
        classClass ? env->GetMethodID(classClass.get(), "getClassLoader", "()Ljava/lang/ClassLoader;") : nullptr;
    if (!getClassLoader) return void(cleared(env));
    LocalRef<jobject> loader(env, env->CallObjectMethod(kartexObjectJClass.getWeakGlobalClassRef(env), getClassLoader));
    if (cleared(env)) return;

    // Tried first in a loader of its own that delegates to the server's, so
    // that a builder that fails leaves no class behind: the class is defined
    // in the server's loader exactly when the builder is used. Where no such
    // loader can be made it is tried where it is defined.
    LocalRef<jobject> trial(env, trialLoader(env, loader.get()));
    if (!trial) cleared(env);
    if (trial && !passes(env, trial.get(), choice, equals)) return void(cleared(env));
    Builder found;
    if (!define(env, loader.get(), found)) {
        if (found.cls) env->DeleteWeakGlobalRef(found.cls);
        return void(cleared(env));
    }
    builder = found;
    if (!trial) {
        const Verdict verdict = selfCheck(env, equals);
        if (cleared(env) || verdict == Verdict::kFailed ||
            (verdict == Verdict::kDifferent && choice != Choice::kJava)) {
            forget(env);
            return;
        }
    }
    active.store(true, std::memory_order_release);
}

void tearDown(JNIEnv* env) { forget(env); }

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

}  // namespace vornimp::builder

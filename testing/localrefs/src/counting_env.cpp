/*
 * Stands between native code and a real JNI environment and counts the references that pass
 * through. CountingEnv::table() builds one function table in which every function is replaced by a
 * forwarder. A forwarder finds the real environment through self(), calls it there and tells the
 * Tally what was made or freed. The Tally maps each live local handle to its creator and frame,
 * and keeps the running and highest counts, which summary() turns into figures and text. The
 * X-macro lists produce the creator enum, its names and most table entries, so the list a function
 * stands in decides how it is counted.
 */
#include "counting_env.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace localrefs {
namespace {

// ---- The functions of the table, by what they do with references -------------

// clang-format off
#define LR_PRIMITIVES(X) \
    X(Boolean) X(Byte) X(Char) X(Short) X(Int) X(Long) X(Float) X(Double)

// Call<T>Method{V,A} in its three forms, for a type that is no reference.
#define LR_PLAIN_CALLS(X, T)                                                          \
    X(Call##T##MethodV) X(Call##T##MethodA) X(CallNonvirtual##T##MethodV)             \
    X(CallNonvirtual##T##MethodA) X(CallStatic##T##MethodV) X(CallStatic##T##MethodA)

// Array elements and regions reach native code as pointers or copies, not as references, so these
// functions need no counting.
#define LR_PRIMITIVE_ACCESS(X, T)                                                     \
    X(Get##T##Field) X(Set##T##Field) X(GetStatic##T##Field) X(SetStatic##T##Field)   \
    X(Get##T##ArrayElements) X(Release##T##ArrayElements) X(Get##T##ArrayRegion)      \
    X(Set##T##ArrayRegion)

#define LR_PASS_PRIMITIVE(X, T) LR_PLAIN_CALLS(X, T) LR_PRIMITIVE_ACCESS(X, T)

// Functions that neither make nor free a local reference.
#define LR_PASSING(X)                                                                       \
    X(GetVersion) X(FromReflectedMethod) X(FromReflectedField) X(IsAssignableFrom) X(Throw)   \
    X(ThrowNew) X(ExceptionDescribe) X(ExceptionClear) X(FatalError) X(IsSameObject)          \
    X(EnsureLocalCapacity) X(IsInstanceOf) X(GetMethodID) X(GetFieldID) X(SetObjectField)     \
    X(GetStaticMethodID) X(GetStaticFieldID) X(SetStaticObjectField) X(GetStringLength)       \
    X(GetStringChars) X(ReleaseStringChars) X(GetStringUTFLength) X(GetStringUTFChars)        \
    X(ReleaseStringUTFChars) X(GetArrayLength) X(SetObjectArrayElement) X(RegisterNatives)    \
    X(UnregisterNatives) X(MonitorEnter) X(MonitorExit) X(GetJavaVM) X(GetStringRegion)       \
    X(GetStringUTFRegion) X(GetPrimitiveArrayCritical) X(ReleasePrimitiveArrayCritical)       \
    X(GetStringCritical) X(ReleaseStringCritical) X(ExceptionCheck) X(GetDirectBufferAddress) \
    X(GetDirectBufferCapacity) X(GetObjectRefType)                                            \
    LR_PLAIN_CALLS(X, Void)                                                                   \
    LR_PASS_PRIMITIVE(X, Boolean) LR_PASS_PRIMITIVE(X, Byte) LR_PASS_PRIMITIVE(X, Char)       \
    LR_PASS_PRIMITIVE(X, Short) LR_PASS_PRIMITIVE(X, Int) LR_PASS_PRIMITIVE(X, Long)          \
    LR_PASS_PRIMITIVE(X, Float) LR_PASS_PRIMITIVE(X, Double)

// Functions with a fixed argument list that return a new local reference
// (or null).
#define LR_MAKING(X)                                                                           \
    X(DefineClass) X(FindClass) X(ToReflectedMethod) X(GetSuperclass) X(ToReflectedField)       \
    X(ExceptionOccurred) X(NewLocalRef) X(AllocObject) X(NewObjectV) X(NewObjectA)              \
    X(GetObjectClass) X(CallObjectMethodV) X(CallObjectMethodA) X(CallNonvirtualObjectMethodV)  \
    X(CallNonvirtualObjectMethodA) X(GetObjectField) X(CallStaticObjectMethodV)                 \
    X(CallStaticObjectMethodA) X(GetStaticObjectField) X(NewString) X(NewStringUTF)             \
    X(NewObjectArray) X(GetObjectArrayElement) X(NewBooleanArray) X(NewByteArray)               \
    X(NewCharArray) X(NewShortArray) X(NewIntArray) X(NewLongArray) X(NewFloatArray)            \
    X(NewDoubleArray) X(NewDirectByteBuffer) X(GetModule)

// Variadic functions that return a new local reference; they forward to
// their va_list forms.
#define LR_MAKING_VARIADIC(X) \
    X(NewObject) X(CallObjectMethod) X(CallNonvirtualObjectMethod) X(CallStaticObjectMethod)

// Variadic calls of methods that return no reference.
#define LR_PASSING_VARIADIC(X) LR_PRIMITIVES(X) X(Void)

// clang-format on
// Every function that makes local references, as the tally names them.
#define LR_CREATOR_ENUM(name) k##name,
// The values index the Tally's per-creator vectors, and kCreators is their size. PopLocalFrame is
// added by hand because its forwarder is written by hand.
enum Creator : int {
    LR_MAKING(LR_CREATOR_ENUM) LR_MAKING_VARIADIC(LR_CREATOR_ENUM) kPopLocalFrame,
    kCreators
};
#undef LR_CREATOR_ENUM

// Made from the same lists in the same order as the enum, so kCreatorNames[kFindClass] is
// "FindClass". An entry added by hand to one must go to the same place in the other.
#define LR_CREATOR_NAME(name) #name,
constexpr const char* kCreatorNames[kCreators] = {LR_MAKING(LR_CREATOR_NAME)
                                                      LR_MAKING_VARIADIC(LR_CREATOR_NAME) "PopLocalFrame"};
#undef LR_CREATOR_NAME

// The 4 reserved words and the 230 functions of a JDK 17 jni.h. A header
// with more functions needs them added above.
constexpr size_t kReserved = 4;
constexpr size_t kFunctions = 230;
// The table holds nothing but pointers, 4 + 230 = 234 of them, or 1872 bytes where a pointer takes
// 8. build() copies both tables into arrays of this length, so the sizes have to agree.
static_assert(sizeof(JNINativeInterface_) == (kReserved + kFunctions) * sizeof(void*),
              "jni.h has JNI functions this table does not wrap");

// ---- Forwarders ---------------------------------------------------------------

CountingEnv& self(JNIEnv* env) { return *reinterpret_cast<CountingEnv*>(env); }

// Left undefined, so that only members matching the specialization below can be used; anything
// else stops the compile.
template <typename Member, Member M>
struct Slot;

// Takes the return and parameter types from the table member itself, so one body serves every
// function with a fixed argument list. Functions ending in "..." do not match this pattern and
// have their own forwarders further down.
template <typename R, typename... A, R (JNICALL* JNINativeInterface_::*M)(JNIEnv*, A...)>
struct Slot<R (JNICALL* JNINativeInterface_::*)(JNIEnv*, A...), M> {
    // The env that arrives is the counting one. It must be swapped for the real one both to find
    // the function and as its first argument, or the JVM would be handed an environment it did not
    // create.
    static R JNICALL pass(JNIEnv* env, A... args) {
        JNIEnv* real = self(env).real;
        return (real->functions->*M)(real, args...);
    }

    template <int C>
    static R JNICALL make(JNIEnv* env, A... args) {
        CountingEnv& e = self(env);
        R made = (e.real->functions->*M)(e.real, args...);
        // A null result is passed on too; Tally::made() ignores it, so a failed call counts
        // nothing.
        e.tally->made(made, C);
        return made;
    }
};

// Names the member twice, once for its type and once as the value, because Slot needs both.
#define LR_SLOT(name) Slot<decltype(&JNINativeInterface_::name), &JNINativeInterface_::name>

jint JNICALL wPushLocalFrame(JNIEnv* env, jint capacity) {
    CountingEnv& e = self(env);
    const jint result = e.real->PushLocalFrame(capacity);
    // A failed push opens no frame and is not followed by a pop, so counting it would leave the
    // frame number one too high.
    if (result == 0) e.tally->pushedFrame();
    return result;
}

jobject JNICALL wPopLocalFrame(JNIEnv* env, jobject result) {
    CountingEnv& e = self(env);
    jobject moved = e.real->PopLocalFrame(result);
    // The order matters: first every handle of the closing frame is dropped, then the surviving
    // result is entered under the outer frame. The other way round, the result would be dropped
    // with the frame. Popping a frame of 3 references while keeping one lowers the live count by 3
    // and raises it by 1.
    e.tally->poppedFrame();
    e.tally->made(moved, kPopLocalFrame);
    return moved;
}

void JNICALL wDeleteLocalRef(JNIEnv* env, jobject ref) {
    CountingEnv& e = self(env);
    e.real->DeleteLocalRef(ref);
    // The handle is already freed here and serves only as a key for the map.
    e.tally->deleted(ref);
}

jobject JNICALL wNewGlobalRef(JNIEnv* env, jobject ref) {
    CountingEnv& e = self(env);
    jobject global = e.real->NewGlobalRef(ref);
    // Reported through madeGlobal() and not made(), since a global reference outlives the local
    // frames that poppedFrame() clears.
    e.tally->madeGlobal(global);
    return global;
}

void JNICALL wDeleteGlobalRef(JNIEnv* env, jobject ref) {
    CountingEnv& e = self(env);
    e.real->DeleteGlobalRef(ref);
    e.tally->deletedGlobal(ref);
}

jweak JNICALL wNewWeakGlobalRef(JNIEnv* env, jobject ref) {
    CountingEnv& e = self(env);
    jweak weak = e.real->NewWeakGlobalRef(ref);
    // Weak globals use the same pair of calls as strong ones, so the tally is not told which kind
    // it was.
    e.tally->madeGlobal(weak);
    return weak;
}

void JNICALL wDeleteWeakGlobalRef(JNIEnv* env, jweak ref) {
    CountingEnv& e = self(env);
    e.real->DeleteWeakGlobalRef(ref);
    e.tally->deletedGlobal(ref);
}

// Variadic forms: the real environment's va_list form does the work.
jobject JNICALL wNewObject(JNIEnv* env, jclass cls, jmethodID id, ...) {
    va_list ap;
    va_start(ap, id);
    CountingEnv& e = self(env);
    // Goes straight to the real table's NewObjectV, not to our own forwarder for it, so the object
    // is counted once, under NewObject.
    jobject made = e.real->functions->NewObjectV(e.real, cls, id, ap);
    va_end(ap);
    e.tally->made(made, kNewObject);
    return made;
}

template <typename R>
R note(JNIEnv* env, R value, int creator) {
    // Only jobject results are counted. For the primitive types this line is dropped at compile
    // time, which lets one macro serve both kinds.
    if constexpr (std::is_same_v<R, jobject>) self(env).tally->made(value, creator);
    return value;
}

// Defines the three variadic forwarders of one type: T is the name part, R the return type, C1 to
// C3 the creators. Variable arguments cannot be passed on as they are, only as a va_list, hence
// the V forms. The real environment makes the call, while note() gets the counting one, from which
// it finds the tally.
#define LR_VARIADIC_CALLS(T, R, C1, C2, C3)                                                     \
    R JNICALL wCall##T##Method(JNIEnv* env, jobject o, jmethodID id, ...) {                     \
        va_list ap;                                                                             \
        va_start(ap, id);                                                                       \
        JNIEnv* real = self(env).real;                                                          \
        R value = real->functions->Call##T##MethodV(real, o, id, ap);                           \
        va_end(ap);                                                                             \
        return note(env, value, C1);                                                            \
    }                                                                                           \
    R JNICALL wCallNonvirtual##T##Method(JNIEnv* env, jobject o, jclass c, jmethodID id, ...) { \
        va_list ap;                                                                             \
        va_start(ap, id);                                                                       \
        JNIEnv* real = self(env).real;                                                          \
        R value = real->functions->CallNonvirtual##T##MethodV(real, o, c, id, ap);              \
        va_end(ap);                                                                             \
        return note(env, value, C2);                                                            \
    }                                                                                           \
    R JNICALL wCallStatic##T##Method(JNIEnv* env, jclass c, jmethodID id, ...) {                \
        va_list ap;                                                                             \
        va_start(ap, id);                                                                       \
        JNIEnv* real = self(env).real;                                                          \
        R value = real->functions->CallStatic##T##MethodV(real, c, id, ap);                     \
        va_end(ap);                                                                             \
        return note(env, value, C3);                                                            \
    }

// Only this row needs true creators; note() does not read the 0 of the rows below.
LR_VARIADIC_CALLS(Object, jobject, kCallObjectMethod, kCallNonvirtualObjectMethod, kCallStaticObjectMethod)
LR_VARIADIC_CALLS(Boolean, jboolean, 0, 0, 0)
LR_VARIADIC_CALLS(Byte, jbyte, 0, 0, 0)
LR_VARIADIC_CALLS(Char, jchar, 0, 0, 0)
LR_VARIADIC_CALLS(Short, jshort, 0, 0, 0)
LR_VARIADIC_CALLS(Int, jint, 0, 0, 0)
LR_VARIADIC_CALLS(Long, jlong, 0, 0, 0)
LR_VARIADIC_CALLS(Float, jfloat, 0, 0, 0)
LR_VARIADIC_CALLS(Double, jdouble, 0, 0, 0)

void JNICALL wCallVoidMethod(JNIEnv* env, jobject o, jmethodID id, ...) {
    // The void calls are written out because the macro keeps the result in a variable, which void
    // does not allow.
    va_list ap;
    va_start(ap, id);
    JNIEnv* real = self(env).real;
    real->functions->CallVoidMethodV(real, o, id, ap);
    va_end(ap);
}

void JNICALL wCallNonvirtualVoidMethod(JNIEnv* env, jobject o, jclass c, jmethodID id, ...) {
    va_list ap;
    va_start(ap, id);
    JNIEnv* real = self(env).real;
    real->functions->CallNonvirtualVoidMethodV(real, o, c, id, ap);
    va_end(ap);
}

void JNICALL wCallStaticVoidMethod(JNIEnv* env, jclass c, jmethodID id, ...) {
    va_list ap;
    va_start(ap, id);
    JNIEnv* real = self(env).real;
    real->functions->CallStaticVoidMethodV(real, c, id, ap);
    va_end(ap);
}

// The table: the real one's reserved words, every function replaced. Returns
// the index of the first function left unreplaced, or -1.
int build(const JNINativeInterface_& real, JNINativeInterface_& t) {
    // Copying first brings over the reserved words, and leaves any function not replaced below
    // equal to the real one, which is what the final check looks for.
    t = real;
#define LR_SET_PASS(name) t.name = LR_SLOT(name)::pass;
// Slot and creator come from the same name, so GetObjectClass is counted under kGetObjectClass.
#define LR_SET_MAKE(name) t.name = LR_SLOT(name)::template make<k##name>;
#define LR_SET_VARIADIC(name) t.name = w##name;
#define LR_SET_CALLS(T)                                       \
    t.Call##T##Method = wCall##T##Method;                     \
    t.CallNonvirtual##T##Method = wCallNonvirtual##T##Method; \
    t.CallStatic##T##Method = wCallStatic##T##Method;
    // A function belongs in one list only, or is set by hand below: a later assignment would
    // silently replace an earlier one.
    LR_PASSING(LR_SET_PASS)
    LR_MAKING(LR_SET_MAKE)
    LR_MAKING_VARIADIC(LR_SET_VARIADIC)
    LR_PASSING_VARIADIC(LR_SET_CALLS)
    t.PushLocalFrame = wPushLocalFrame;
    t.PopLocalFrame = wPopLocalFrame;
    t.DeleteLocalRef = wDeleteLocalRef;
    t.NewGlobalRef = wNewGlobalRef;
    t.DeleteGlobalRef = wDeleteGlobalRef;
    t.NewWeakGlobalRef = wNewWeakGlobalRef;
    t.DeleteWeakGlobalRef = wDeleteWeakGlobalRef;
#undef LR_SET_PASS
#undef LR_SET_MAKE
#undef LR_SET_VARIADIC
#undef LR_SET_CALLS

    // A function still shared with the real table would get the counting
    // environment as its first argument.
    void* ours[kReserved + kFunctions];
    void* theirs[kReserved + kFunctions];
    // Copied into plain pointer arrays so that the entries can be compared by index.
    std::memcpy(ours, &t, sizeof ours);
    std::memcpy(theirs, &real, sizeof theirs);
    // Starts after the reserved words, which are meant to be equal. The index returned includes
    // them, so the first function is number 4.
    for (size_t i = kReserved; i < kReserved + kFunctions; ++i)
        if (ours[i] == theirs[i]) return static_cast<int>(i);
    return -1;
}

}  // namespace

// The table is built on the first call and shared by all later ones; this is possible because the
// forwarders take the real environment from the CountingEnv and not from the table. Returns null
// with a Java exception pending when a function was left unwrapped, and does so again on each
// later call, since the result of the build is kept.
const JNINativeInterface_* CountingEnv::table(JNIEnv* real) {
    static JNINativeInterface_ counting;
    static const int unwrapped = build(*real->functions, counting);
    if (unwrapped < 0) return &counting;
    char message[96];
    std::snprintf(message, sizeof message, "JNI function %d of the table is not wrapped", unwrapped);
    // If the class is not found, FindClass has already left its own exception pending, so the
    // caller sees one either way.
    jclass error = real->FindClass("java/lang/IllegalStateException");
    if (error) real->ThrowNew(error, message);
    return nullptr;
}

// ---- The tally -------------------------------------------------------------------

Tally::Tally() : liveBy_(kCreators), createdBy_(kCreators), atHighWater_(kCreators) {}

// Enters a new local reference under its creator and the current frame. The creator must be below
// kCreators, as it indexes the vectors unchecked.
void Tally::made(jobject ref, int creator) {
    if (!ref) return;
    ++created_;
    ++createdBy_[creator];
    auto [it, fresh] = refs_.try_emplace(ref, Origin{creator, frame_});
    if (!fresh) {
        // The same handle again: the earlier one was freed without our seeing it.
        --liveBy_[it->second.creator];
        it->second = Origin{creator, frame_};
    } else {
        ++live_;
    }
    ++liveBy_[creator];
    // Strictly greater, so the breakdown kept is that of the first time the peak was reached: with
    // live counts 5, 3, 5 it is the first 5.
    if (live_ > highWater_) {
        highWater_ = live_;
        atHighWater_ = liveBy_;
    }
}

// Shared by single deletes and frame pops, so deleted_ includes references freed by a pop. The
// iterator must be valid and is not usable afterwards.
void Tally::forget(std::unordered_map<jobject, Origin>::iterator it) {
    --liveBy_[it->second.creator];
    --live_;
    ++deleted_;
    refs_.erase(it);
}

void Tally::deleted(jobject ref) {
    if (!ref) return;
    auto it = refs_.find(ref);
    // A handle the tally does not hold, such as an argument the JVM passed in or one already
    // deleted. It was never part of the live count, so it is only noted apart.
    if (it == refs_.end()) {
        ++foreignDeletes_;
        return;
    }
    forget(it);
}

// frame_ is the nesting depth; 0 means that no pushed frame is open.
void Tally::pushedFrame() { ++frame_; }

void Tally::poppedFrame() {
    // A pop without a push is only counted; the references of the base level stay.
    if (frame_ == 0) {
        ++unbalancedPops_;
        return;
    }
    for (auto it = refs_.begin(); it != refs_.end();) {
        // Fetched first because forget() erases the entry; erasing from an unordered_map leaves
        // iterators to other entries valid.
        auto next = std::next(it);
        // Only the innermost frame is cleared: at depth 2, entries of frames 1, 2 and 2 leave the
        // one of frame 1.
        if (it->second.frame == frame_) forget(it);
        it = next;
    }
    --frame_;
}

namespace {

// Lists the creators with a nonzero count in enum order, as in "FindClass 2, NewStringUTF 1", or
// gives "none".
std::string listed(const std::vector<int64_t>& counts) {
    std::string out;
    for (int i = 0; i < kCreators; ++i) {
        if (counts[static_cast<size_t>(i)] == 0) continue;
        if (!out.empty()) out += ", ";
        out += kCreatorNames[i];
        out += ' ';
        out += std::to_string(counts[static_cast<size_t>(i)]);
    }
    return out.empty() ? "none" : out;
}

}  // namespace

Summary Tally::summary(jobject result) const {
    Summary s;
    s.highWater = highWater_;
    s.live = live_;
    // A result still in the map is also part of live, so this flag tells a reference handed back
    // from one left behind.
    s.resultIsLocal = result && refs_.count(result) != 0;
    s.created = created_;
    s.deleted = deleted_;
    s.foreignDeletes = foreignDeletes_;
    s.globalsMade = globalsMade_;
    s.globalsDeleted = globalsDeleted_;
    s.unbalancedPops = unbalancedPops_;
    s.detail = "alive at the high-water mark: " + listed(atHighWater_) +
               "; alive at return: " + listed(liveBy_) + "; made: " + listed(createdBy_);
    return s;
}

}  // namespace localrefs

// The JNI function table, checked on every call as -Xcheck:jni checks, and
// more strictly where the JNI specification is stricter than HotSpot:
//
//  - a JNIEnv used on a thread other than its own, or on no Java thread;
//  - any function but the exception-safe ones (ExceptionOccurred,
//    ExceptionDescribe, ExceptionClear, ExceptionCheck, the Release...
//    functions, DeleteLocalRef, DeleteGlobalRef, DeleteWeakGlobalRef,
//    MonitorExit, PushLocalFrame, PopLocalFrame) while an exception is pending;
//  - any function but those after a Call...Method without an exception check
//    in between;
//  - a reference that is no reference of this JVM, used after DeleteLocalRef,
//    DeleteGlobalRef or DeleteWeakGlobalRef, after its frame ended (the
//    native's return, PopLocalFrame), or a local reference of another thread;
//  - more live local references in a frame than its capacity (16, or what
//    EnsureLocalCapacity or PushLocalFrame asked for);
//  - an argument of a constructor or method whose type does not match its
//    descriptor, a boolean other than JNI_TRUE and JNI_FALSE, a method or field
//    id of another class, a Call...Method of the wrong result type;
//  - text that is no modified UTF-8 given to NewStringUTF, ThrowNew, FindClass;
//  - a Release... without its Get... (or of another string).
//
// Each is a violation: recorded with the JNI function and the native method
// that called it, and the function then returns its neutral value. Failures
// that Java itself reports (a missing class, method or field, an index out of
// bounds) become the exceptions a JVM throws.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <algorithm>

#include "vm/mutf8.h"
#include "vm/vm.h"

namespace winhost {
namespace {

// Leads to the JVM where no thread can: the invocation functions get only a JavaVM, and Entry
// falls back on it to report a JNIEnv it does not recognise. It is null until registerVm runs, so
// its readers test it before use.
Vm* lastVm = nullptr;

// kExceptionAllowed switches off two checks in Entry, the one for a pending exception and the one
// for a missing exception check after a Java call. The checks of the JNIEnv and its thread run
// under either policy.
enum class Policy { kChecked, kExceptionAllowed };

// Entering a JNI function: finds the thread, checks the env and the
// exception state; leaving it: checks the frame's capacity.
class Entry {
public:
    // Tests go from the least to the most trusting: first the magic, then the lock, then the
    // detached flag, then the running thread. Any of these that fails returns with t_ still null,
    // so the Entry converts to false and the JNI function must give up. The two exception checks
    // come last and only record: t_ is set by then, so the function carries on with its work.
    Entry(JNIEnv* env, const char* fn, Policy policy = Policy::kChecked) : fn_(fn) {
        // The cast holds only while the JNIEnv sits at the very start of HostEnv, because the
        // library is given the address of that inner JNIEnv.
        auto* host = reinterpret_cast<HostEnv*>(env);
        if (!host || host->magic != kEnvMagic) {
            // Without a recognised env there is no thread to reach the JVM through, so the
            // registered one takes the report. If none is registered, vm_ stays null and nothing
            // is recorded.
            vm_ = lastVm;
            if (vm_) vm_->violation(vm_->currentIfAttached(), fn, "a JNIEnv that this JVM never gave out");
            return;
        }
        vm_ = host->thread->vm;
        // The mutex is recursive because a Java method run from a Call function can lead back into
        // a JNI function on the same thread, while the outer Entry still holds the lock. The lock
        // lasts as long as the Entry, which lets the functions below touch references, strings and
        // arrays without locking for themselves.
        lock_ = std::unique_lock<std::recursive_mutex>(vm_->mutex);
        Thread* owner = host->thread;
        Thread* running = vm_->currentIfAttached();
        // This test comes before the comparison of threads, so a stale env is reported as detached
        // whichever thread uses it. It needs the Thread object to outlive its detaching.
        if (owner->detached) {
            vm_->violation(running, fn, "the JNIEnv of a thread that has detached");
            return;
        }
        // running is null when the current thread is not attached at all, which gives the second
        // wording of the message.
        if (running != owner) {
            vm_->violation(owner, fn,
                           running ? "the JNIEnv of thread \"" + owner->name + "\" used on thread \"" +
                                         running->name + "\" (a JNIEnv is valid only on its own thread)"
                                   : "the JNIEnv of thread \"" + owner->name +
                                         "\" used on a thread that is not attached to the JVM");
            return;
        }
        // From here on the Entry counts as entered. Findings below this line are recorded, but
        // they do not stop the function.
        t_ = owner;
        if (policy == Policy::kChecked) {
            if (t_->pending)
                vm_->violation(t_, fn,
                               "called with an exception pending (" + vm_->describe(t_->pending) + ")");
            if (!t_->uncheckedAfter.empty()) {
                vm_->violation(t_, fn,
                               "called without checking for an exception after " + t_->uncheckedAfter);
                // The mark is cleared once reported, so one forgotten check gives one violation
                // and not one for each later call. The pending exception, by contrast, is left in
                // place and is reported again by the next checked function.
                t_->uncheckedAfter.clear();
            }
        }
    }
    // The capacity is tested on leaving, when the references made by this call have been counted.
    // It looks at the frame that is innermost now, which after PushLocalFrame or PopLocalFrame is
    // not the one the call began in. With a capacity of 16, the call that brings the live count to
    // 17 is the one reported.
    ~Entry() {
        // t_ is null for a refused call, and then there is no frame to judge.
        if (!t_ || t_->frames.empty()) return;
        Frame& f = t_->frames.back();
        if (f.live > f.capacity && !f.warned) {
            // One report per frame: without the flag each further JNI call in an overfull frame
            // would add the same violation. The mutex is still held here, since lock_ is destroyed
            // only after this body has run.
            f.warned = true;
            vm_->violation(t_, fn_,
                           std::to_string(f.live) +
                               " local references live in the frame, more than its capacity of " +
                               std::to_string(f.capacity) +
                               " (16 unless EnsureLocalCapacity or PushLocalFrame asked for more)");
        }
    }
    // The object owns a lock and reports when it is destroyed, so a copy would report twice.
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // True only when the env was accepted. vm(), t(), obj(), local() and raise() use their
    // pointers without a test, so call them only after this has been checked.
    explicit operator bool() const { return t_ != nullptr; }
    Vm& vm() { return *vm_; }
    Thread& t() { return *t_; }
    const char* fn() const { return fn_; }

    // Records a violation and returns normally, so the caller has to leave by itself if it cannot
    // go on. It also works on a refused Entry, where t_ is null, which lets the functions that are
    // not offered call it without testing the Entry first.
    void fail(const std::string& what) {
        if (vm_) vm_->violation(t_, fn_, what);
    }
    // A null result has two meanings: the reference was null, or it could not be resolved. Callers
    // that do not accept null tell them apart by testing the reference itself, and add their own
    // message only in the first case.
    Object* obj(jobject ref) { return vm_->deref(*t_, ref, fn_); }
    // Each call makes a new local reference that counts towards the frame's capacity, which the
    // destructor then tests.
    jobject local(Object* o) { return vm_->newLocal(*t_, o); }
    // Raises a Java exception, as opposed to fail, which records a violation. Use this where a
    // correct program could meet the same error in a JVM.
    void raise(const char* cls, const std::string& message) { vm_->raise(*t_, cls, message); }

    // A jclass argument: a live reference to a class object.
    Class* cls(jclass ref, const char* role = "class") {
        if (!ref) {
            fail(std::string("a null ") + role);
            return nullptr;
        }
        Object* o = obj(ref);
        if (!o) return nullptr;
        // mirrorOf links a class object to its Class and is null on ordinary objects, so a jobject
        // cast to jclass is caught here.
        if (!o->mirrorOf) {
            fail(std::string("a ") + role + " argument that is no class (an object of " + o->cls->javaName() +
                 ")");
            return nullptr;
        }
        return o->mirrorOf;
    }
    Method* method(jmethodID id) {
        // The id is looked up as a bare value before the cast, so an invented pointer is refused
        // without being followed.
        if (!vm_->isMethod(id)) {
            fail("a jmethodID that this JVM never gave out");
            return nullptr;
        }
        return reinterpret_cast<Method*>(id);
    }
    Field* field(jfieldID id) {
        // Same order as for methods: the JVM must know the id before anything reads through it.
        if (!vm_->isField(id)) {
            fail("a jfieldID that this JVM never gave out");
            return nullptr;
        }
        return reinterpret_cast<Field*>(id);
    }
    // Gives back the String object, or null after a null, unusable or wrongly typed reference, so
    // callers need only test the result.
    Object* string(jstring ref) {
        Object* o = obj(ref);
        if (!o) {
            if (!ref) fail("a null string");
            return nullptr;
        }
        if (o->cls->name != "java/lang/String") {
            fail("a string argument that is an object of " + o->cls->javaName());
            return nullptr;
        }
        return o;
    }
    // The two filters combine as follows: objects asks for an array of references, a letter in
    // primitive asks for exactly that element type, and false with 0 takes any array, as
    // GetArrayLength does. A jintArray holding a long[] is thus refused when the letter is 'I'.
    Object* array(jarray ref, bool objects, char primitive = 0) {
        Object* o = obj(ref);
        if (!o) {
            if (!ref) fail("a null array");
            return nullptr;
        }
        // component is read just below and belongs to array classes, so this test has to come
        // first.
        if (!o->cls->isArray()) {
            fail("an array argument that is an object of " + o->cls->javaName());
            return nullptr;
        }
        const bool primitives = o->cls->component->isPrimitive();
        if (objects && primitives) {
            fail("an array of references expected, a " + o->cls->javaName() + " given");
            return nullptr;
        }
        if (primitive && (!primitives || o->cls->component->primitive != primitive)) {
            fail(std::string("an array of ") + primitive + " expected, a " + o->cls->javaName() + " given");
            return nullptr;
        }
        return o;
    }

private:
    // Three states are possible: both pointers null (unknown env and no registered JVM), only vm_
    // set (a refused call that can still be reported), or both set (an accepted call).
    Vm* vm_ = nullptr;
    Thread* t_ = nullptr;
    const char* fn_;
    // Stays empty when the env was not recognised. As the last member it is the first to be
    // destroyed, but still after the destructor's body, so the capacity report is made under the
    // lock.
    std::unique_lock<std::recursive_mutex> lock_;
};

// Shows at most max bytes, separated by blanks. The bytes 41 C3 28 give "41 C3 28"; with max 2
// they give "41 C3 ...", where the blank before the dots stays because the string no longer ends
// in one.
std::string hexDump(const char* bytes, size_t max) {
    std::string out;
    const size_t n = std::strlen(bytes);
    for (size_t i = 0; i < n && i < max; ++i) {
        // Two digits, a blank and the closing zero fill the four bytes exactly. The cast to
        // unsigned char keeps a byte such as C3 from being widened to a negative int, which would
        // print as eight digits.
        char b[4];
        std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned char>(bytes[i]));
        out += b;
    }
    if (n > max) out += "...";
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Modified UTF-8 from the library: a violation when it is not.
void checkModifiedUtf8(Entry& e, const char* bytes, const char* what) {
    // An empty reason means the text is valid. Bad text is only recorded: this returns nothing,
    // and the callers go on to use the text.
    const std::string why = invalidModifiedUtf8(bytes);
    if (!why.empty())
        e.fail(std::string(what) + " is no modified UTF-8 (" + why + "): " + hexDump(bytes, 24));
}

// Gives, for example, "a.b.C.run(I)V": owner, name and descriptor, so overloads can be told apart
// in a report.
std::string methodName(const Method& m) { return m.owner->javaName() + "." + m.name + m.sig; }

// One argument of `m` given as a reference: a live reference of an instance
// of the parameter's type, or null.
Value referenceArgument(Entry& e, const Method& m, size_t index, jobject ref) {
    // Null passes for any reference type. A reference that cannot be resolved also becomes null
    // here, and the call goes on with it.
    Object* o = e.obj(ref);
    if (o) {
        Class* declared = e.vm().classOfDescriptor(m.params[index]);
        // A parameter type that the JVM cannot resolve counts as a mismatch as well. In both cases
        // the object is still passed on; the violation is the only effect.
        if (!declared || !e.vm().isInstance(o, declared))
            e.fail("argument " + std::to_string(index + 1) + " of " + methodName(m) + " is an object of " +
                   o->cls->javaName() + " where " + m.params[index] + " is declared");
    }
    return Value::ref(o);
}

void checkBoolean(Entry& e, const Method& m, size_t index, int value) {
    // The caller turns any nonzero value into true afterwards, so 2 is reported and then passed as
    // true.
    if (value != 0 && value != 1)
        e.fail("argument " + std::to_string(index + 1) + " of " + methodName(m) + " is the boolean " +
               std::to_string(value) + " (a JNI boolean is JNI_TRUE or JNI_FALSE)");
}

// Reads the variadic arguments in the order of the descriptor. Nothing in a va_list tells its
// types or its length, so the parameter list of m is the only guide, and reading one with the
// wrong type would put all the later ones out of step.
std::vector<Value> argumentsFrom(Entry& e, const Method& m, va_list ap) {
    std::vector<Value> args;
    for (size_t k = 0; k < m.params.size(); ++k) {
        switch (m.params[k][0]) {
            case 'Z': {
                // C widens types smaller than int when they pass through "...", so these are read
                // as int and cut back afterwards. For a boolean the full int is checked: 256 is
                // reported here, although its low byte is 0.
                const int v = va_arg(ap, int);
                checkBoolean(e, m, k, v);
                args.push_back(Value::z(v != 0));
                break;
            }
            case 'B':
                args.push_back(Value::b(static_cast<int8_t>(va_arg(ap, int))));
                break;
            case 'C':
                args.push_back(Value::c(static_cast<uint16_t>(va_arg(ap, int))));
                break;
            case 'S':
                args.push_back(Value::s(static_cast<int16_t>(va_arg(ap, int))));
                break;
            case 'I':
                args.push_back(Value::i32(va_arg(ap, jint)));
                break;
            case 'J':
                args.push_back(Value::i64(va_arg(ap, jlong)));
                break;
            case 'F':
                // A float passed through "..." arrives as a double, so va_arg must ask for double;
                // asking for float would be undefined.
                args.push_back(Value::f32(static_cast<float>(va_arg(ap, double))));
                break;
            case 'D':
                args.push_back(Value::f64(va_arg(ap, double)));
                break;
            // The letters left over are 'L' for a class and '[' for an array, both of which are
            // passed as references.
            default:
                args.push_back(referenceArgument(e, m, k, va_arg(ap, jobject)));
                break;
        }
    }
    return args;
}

// The same conversion for the ...A functions. Each jvalue is a union as large as its largest
// member, so element k stands for parameter k whatever the types before it, and no widening has to
// be undone.
std::vector<Value> argumentsFrom(Entry& e, const Method& m, const jvalue* a) {
    std::vector<Value> args;
    // A null array is in order for a method without parameters, since no element is then read.
    if (!a && !m.params.empty()) {
        e.fail("a null argument array for " + methodName(m));
        return args;
    }
    for (size_t k = 0; k < m.params.size(); ++k) {
        switch (m.params[k][0]) {
            case 'Z':
                // Only the jboolean member is seen here, so the check covers one byte, unlike in
                // the variadic form, where the whole int is visible.
                checkBoolean(e, m, k, a[k].z);
                args.push_back(Value::z(a[k].z != 0));
                break;
            case 'B':
                args.push_back(Value::b(a[k].b));
                break;
            case 'C':
                args.push_back(Value::c(a[k].c));
                break;
            case 'S':
                args.push_back(Value::s(a[k].s));
                break;
            case 'I':
                args.push_back(Value::i32(a[k].i));
                break;
            case 'J':
                args.push_back(Value::i64(a[k].j));
                break;
            case 'F':
                args.push_back(Value::f32(a[k].f));
                break;
            case 'D':
                args.push_back(Value::f64(a[k].d));
                break;
            default:
                args.push_back(referenceArgument(e, m, k, a[k].l));
                break;
        }
    }
    return args;
}

// The primitive types of JNI: (name in the function names, C type, letter).
#define WINHOST_PRIMITIVES(X) \
    X(Boolean, jboolean, 'Z') \
    X(Byte, jbyte, 'B')       \
    X(Char, jchar, 'C')       \
    X(Short, jshort, 'S')     \
    X(Int, jint, 'I')         \
    X(Long, jlong, 'J')       \
    X(Float, jfloat, 'F')     \
    X(Double, jdouble, 'D')

// The kind decides what a call must be checked against: a virtual call has only a receiver, a
// static one only a class, and a nonvirtual one has both.
enum class CallKind { kVirtual, kNonvirtual, kStatic };

// Whether `m` may be called as `kind` with `result` (the letter of the
// Call<Type>Method family) on `receiver` or `cls`.
bool callable(Entry& e, Method* m, CallKind kind, char result, Object* receiver, Class* cls) {
    // A null method has already been reported by Entry::method, so no second violation is added.
    if (!m) return false;
    // The Object family serves every reference type, so an array result is folded into 'L': a
    // method returning "[I" is called with CallObjectMethod, while one returning "I" needs
    // CallIntMethod.
    const char returns = m->ret[0] == '[' ? 'L' : m->ret[0];
    if (returns != result) {
        e.fail(methodName(*m) + " returns " + m->ret + ", not what " + e.fn() + " returns");
        return false;
    }
    // A constructor's descriptor returns V, so it would pass the test above when called through
    // CallVoidMethod. It is stopped here.
    if (m->isConstructor()) {
        e.fail("a constructor called through " + std::string(e.fn()) +
               " (constructors go through NewObject)");
        return false;
    }
    if (kind == CallKind::kStatic) {
        if (!m->isStatic()) {
            e.fail(methodName(*m) + " is an instance method, called through " + std::string(e.fn()));
            return false;
        }
        // The class given may be a subclass of the one that declares the static method, since
        // static methods are inherited.
        if (!cls || !cls->isSubclassOf(m->owner)) {
            e.fail(methodName(*m) + " is no method of class " +
                   (cls ? cls->javaName() : std::string("null")));
            return false;
        }
        return true;
    }
    if (m->isStatic()) {
        e.fail(methodName(*m) + " is a static method, called through " + std::string(e.fn()));
        return false;
    }
    // Entry::obj gives null for a null receiver as well as for one it could not resolve, and
    // neither can be called.
    if (!receiver) {
        e.fail(std::string("a null object as the receiver of ") + methodName(*m));
        return false;
    }
    if (!e.vm().isInstance(receiver, m->owner)) {
        e.fail(methodName(*m) + " called on an object of " + receiver->cls->javaName());
        return false;
    }
    // A nonvirtual call names the class whose version is wanted, so that class must be the
    // method's owner or lie below it. The receiver has been checked against the owner already.
    if (kind == CallKind::kNonvirtual && (!cls || !cls->isSubclassOf(m->owner))) {
        e.fail(methodName(*m) + " is no method of class " + (cls ? cls->javaName() : std::string("null")));
        return false;
    }
    return true;
}

// The common end of the Call...Method families. Constructors run by NewObject and ThrowNew go to
// the JVM's invoke directly, so they do not leave the mark set at the end of this function.
Value callJava(Entry& e, Method& m, CallKind kind, Object* receiver, const std::vector<Value>& args) {
    Value v;
    if (kind == CallKind::kNonvirtual) {
        // A nonvirtual call runs exactly the method named by the id, as super.foo() does in Java,
        // so the body is entered directly with no search for an override. A method with no body
        // has nothing to run and raises AbstractMethodError.
        v = m.body ? m.body(e.t(), receiver, args) : Value();
        if (!m.body) e.raise("java/lang/AbstractMethodError", methodName(m));
    } else {
        v = e.vm().invoke(e.t(), m, receiver, args);
    }
    // Set after the call has returned, because JNI functions used by natives inside it go through
    // Entry on the same thread and would otherwise be blamed for, or clear, the mark of this call.
    // It is set whether or not an exception is pending: the caller has to check in both cases.
    e.t().uncheckedAfter = e.fn();
    return v;
}

// Only declared here. The specialisations below define it for the eight primitive types, so using
// it with another type fails to link.
template <typename T>
T narrow(const Value& v);
template <>
jboolean narrow<jboolean>(const Value& v) {
    // Any nonzero value becomes JNI_TRUE, so the library receives only the two legal booleans.
    return v.i ? JNI_TRUE : JNI_FALSE;
}
template <>
jbyte narrow<jbyte>(const Value& v) {
    // Boolean, byte, char, short and int share the member i; long, float and double have members
    // of their own. The cast cuts i down to the width of the JNI type.
    return static_cast<jbyte>(v.i);
}
template <>
jchar narrow<jchar>(const Value& v) {
    return static_cast<jchar>(v.i);
}
template <>
jshort narrow<jshort>(const Value& v) {
    return static_cast<jshort>(v.i);
}
template <>
jint narrow<jint>(const Value& v) {
    return v.i;
}
template <>
jlong narrow<jlong>(const Value& v) {
    return v.j;
}
template <>
jfloat narrow<jfloat>(const Value& v) {
    return v.f;
}
template <>
jdouble narrow<jdouble>(const Value& v) {
    return v.d;
}

// The result of a Java call as JNI hands it out (a new local reference for an object).
template <typename T>
T result(Entry& e, const Value& v) {
    // The choice has to be made at compile time, because narrow has no definition for jobject. An
    // object result costs the caller one local reference.
    if constexpr (std::is_same_v<T, jobject>)
        return e.local(v.l);
    else
        return narrow<T>(v);
}

// ---- Version, classes ------------------------------------------------------------

jint JNICALL GetVersion(JNIEnv* env) {
    Entry e(env, "GetVersion");
    // JNI version 10: the major version stands in the upper 16 bits and the minor in the lower.
    // The same value is among those that supported() accepts.
    return e ? 0x000A0000 : 0;
}

// Never defines a class. The arguments are still checked, so misuse is recorded, and then a
// SecurityException is left pending and null returned.
jclass JNICALL DefineClass(JNIEnv* env, const char* name, jobject loader, const jbyte* buf, jsize len) {
    Entry e(env, "DefineClass");
    if (!e) return nullptr;
    if (loader) {
        // A null loader is allowed and skips this check; a loader that cannot be resolved gives a
        // null l and is not tested further.
        Object* l = e.obj(loader);
        if (l && !e.vm().isInstance(l, e.vm().findClass("java/lang/ClassLoader")))
            e.fail("a loader argument that is an object of " + l->cls->javaName());
    }
    if (!buf || len < 0) e.fail("no class bytes");
    (void)name;
    e.raise("java/lang/SecurityException", kDefineClassRefusal);
    return nullptr;
}

jclass JNICALL FindClass(JNIEnv* env, const char* name) {
    Entry e(env, "FindClass");
    if (!e) return nullptr;
    if (!name) {
        e.fail("a null class name");
        return nullptr;
    }
    checkModifiedUtf8(e, name, "the class name");
    // The descriptor form is reported but still looked up as given. For "Ljava/lang/String;" this
    // adds the likely cause to whatever the lookup then yields.
    const size_t n = std::strlen(name);
    if (n >= 2 && name[0] == 'L' && name[n - 1] == ';')
        e.fail(std::string("the class name \"") + name + "\" in descriptor form (FindClass takes \"a/b/C\")");
    // A dot has no place in a JNI class name, so "java.lang.String" is treated as missing without
    // being looked up, and only "java/lang/String" can be found.
    Class* c = std::strchr(name, '.') ? nullptr : e.vm().findClass(name);
    // Primitive types have Class objects but cannot be had by name, so a lookup that yields one is
    // turned into the same error as a missing class.
    if (!c || c->isPrimitive()) {
        e.raise("java/lang/NoClassDefFoundError", name);
        return nullptr;
    }
    return static_cast<jclass>(e.local(c->mirror));
}

jmethodID JNICALL FromReflectedMethod(JNIEnv* env, jobject method) {
    Entry e(env, "FromReflectedMethod");
    if (!e) return nullptr;
    Object* o = e.obj(method);
    // Only reflected objects carry a method, the link that ToReflectedMethod sets. Null, and
    // objects of other classes, end here.
    if (!o || !o->method) {
        e.fail("no java.lang.reflect.Method or Constructor");
        return nullptr;
    }
    return reinterpret_cast<jmethodID>(o->method);
}

jfieldID JNICALL FromReflectedField(JNIEnv* env, jobject field) {
    Entry e(env, "FromReflectedField");
    if (!e) return nullptr;
    Object* o = e.obj(field);
    if (!o || !o->field) {
        e.fail("no java.lang.reflect.Field");
        return nullptr;
    }
    return reinterpret_cast<jfieldID>(o->field);
}

jobject JNICALL ToReflectedMethod(JNIEnv* env, jclass cls, jmethodID id, jboolean isStatic) {
    Entry e(env, "ToReflectedMethod");
    if (!e) return nullptr;
    Class* c = e.cls(cls);
    Method* m = e.method(id);
    if (!c || !m) return nullptr;
    // This mismatch and the one below are recorded, but the reflected object is still returned:
    // the id alone is enough to make it.
    if (!c->isSubclassOf(m->owner)) e.fail(methodName(*m) + " is no method of class " + c->javaName());
    if ((isStatic != JNI_FALSE) != m->isStatic())
        e.fail(std::string("isStatic ") + (isStatic ? "true" : "false") + " for " + methodName(*m));
    // Made once and kept on the Method, so later calls hand out the same object under a new local
    // reference. The link back through method is what FromReflectedMethod reads.
    if (!m->reflected) {
        m->reflected = e.vm().allocate(
            &e.vm().cls(m->isConstructor() ? "java/lang/reflect/Constructor" : "java/lang/reflect/Method"));
        m->reflected->method = m;
    }
    return e.local(m->reflected);
}

jclass JNICALL GetSuperclass(JNIEnv* env, jclass sub) {
    Entry e(env, "GetSuperclass");
    if (!e) return nullptr;
    Class* c = e.cls(sub);
    // An interface has no superclass in JNI terms, and the root class has none at all. Both give
    // null without an exception or a violation.
    if (!c || c->isInterface() || !c->super) return nullptr;
    return static_cast<jclass>(e.local(c->super->mirror));
}

jboolean JNICALL IsAssignableFrom(JNIEnv* env, jclass sub, jclass sup) {
    Entry e(env, "IsAssignableFrom");
    if (!e) return JNI_FALSE;
    Class* a = e.cls(sub);
    Class* b = e.cls(sup);
    // The order matters: the question is whether a value of the first class can be cast to the
    // second. String against Object is true, Object against String is false.
    return a && b && a->isSubclassOf(b) ? JNI_TRUE : JNI_FALSE;
}

jobject JNICALL ToReflectedField(JNIEnv* env, jclass cls, jfieldID id, jboolean isStatic) {
    Entry e(env, "ToReflectedField");
    if (!e) return nullptr;
    Class* c = e.cls(cls);
    Field* f = e.field(id);
    if (!c || !f) return nullptr;
    // Recorded only; the field id already decides which field is reflected.
    if ((isStatic != JNI_FALSE) != f->isStatic()) e.fail("isStatic does not match field " + f->name);
    // Cached on the Field in the same way as reflected methods are on the Method, with a back link
    // for FromReflectedField.
    if (!f->reflected) {
        f->reflected = e.vm().allocate(&e.vm().cls("java/lang/reflect/Field"));
        f->reflected->field = f;
    }
    return e.local(f->reflected);
}

// ---- Exceptions ------------------------------------------------------------------

jint JNICALL Throw(JNIEnv* env, jthrowable obj) {
    Entry e(env, "Throw");
    if (!e) return JNI_ERR;
    Object* o = e.obj(obj);
    if (!o) {
        if (!obj) e.fail("a null throwable");
        return JNI_ERR;
    }
    if (!e.vm().isInstance(o, e.vm().findClass("java/lang/Throwable"))) {
        e.fail("an object of " + o->cls->javaName() + ", which is no Throwable");
        return JNI_ERR;
    }
    // Only marks the exception as pending. Control returns to the native, and the next checked JNI
    // function is reported unless the native returns or clears it first.
    e.t().pending = o;
    return JNI_OK;
}

jint JNICALL ThrowNew(JNIEnv* env, jclass cls, const char* message) {
    Entry e(env, "ThrowNew");
    if (!e) return JNI_ERR;
    Class* c = e.cls(cls);
    if (!c) return JNI_ERR;
    // Tested before the constructor is looked up, so that no object is made of a class that cannot
    // be thrown.
    if (!c->isSubclassOf(e.vm().findClass("java/lang/Throwable"))) {
        e.fail("class " + c->javaName() + ", which is no Throwable");
        return JNI_ERR;
    }
    if (message) checkModifiedUtf8(e, message, "the message");
    // The class must declare a constructor taking one String itself, since constructors are not
    // inherited. If it does not, a NoSuchMethodError is pending in place of the exception asked
    // for, and JNI_ERR tells the caller so.
    Method* ctor = c->declaredMethod("<init>", "(Ljava/lang/String;)V");
    if (!ctor) {
        e.raise("java/lang/NoSuchMethodError", "<init>");
        return JNI_ERR;
    }
    Object* t = e.vm().allocate(c);
    // A null message is handed to the constructor as a null String, not as an empty one.
    e.vm().invoke(e.t(), *ctor, t,
                  {Value::ref(message ? e.vm().string(fromModifiedUtf8(message)) : nullptr)});
    // Set after the constructor has run, so the new object is what ends up pending whatever the
    // constructor left there.
    e.t().pending = t;
    return JNI_OK;
}

jthrowable JNICALL ExceptionOccurred(JNIEnv* env) {
    Entry e(env, "ExceptionOccurred", Policy::kExceptionAllowed);
    if (!e) return nullptr;
    // Asking counts as the check that a Java call requires, even when the answer is that nothing
    // is pending. The exception itself stays pending until ExceptionClear or ExceptionDescribe.
    e.t().uncheckedAfter.clear();
    return static_cast<jthrowable>(e.local(e.t().pending));
}

void JNICALL ExceptionDescribe(JNIEnv* env) {
    Entry e(env, "ExceptionDescribe", Policy::kExceptionAllowed);
    // With nothing pending there is nothing to print, and the call has no effect.
    if (!e || !e.t().pending) return;
    std::fprintf(stderr, "Exception in thread \"%s\" %s\n", e.t().name.c_str(),
                 e.vm().describe(e.t().pending).c_str());
    // Printing also clears the exception, so a native that wants to pass it on must fetch it with
    // ExceptionOccurred first and throw it again.
    e.t().pending = nullptr;
}

void JNICALL ExceptionClear(JNIEnv* env) {
    Entry e(env, "ExceptionClear", Policy::kExceptionAllowed);
    if (!e) return;
    // Clearing satisfies the required check too, so a native may call this straight after a Java
    // call without asking first.
    e.t().uncheckedAfter.clear();
    e.t().pending = nullptr;
}

void JNICALL FatalError(JNIEnv* env, const char* msg) {
    // The result of the entry checks is not tested: the process must end even when the env is a
    // wrong one.
    Entry e(env, "FatalError", Policy::kExceptionAllowed);
    std::fprintf(stderr, "winhost: FATAL ERROR in native method: %s\n", msg ? msg : "");
    // TerminateProcess ends the process without the runtime's usual flushing at exit, so both
    // streams are flushed by hand or their last lines would be lost.
    std::fflush(stderr);
    std::fflush(stdout);
    ::TerminateProcess(::GetCurrentProcess(), 134);
}

jboolean JNICALL ExceptionCheck(JNIEnv* env) {
    Entry e(env, "ExceptionCheck", Policy::kExceptionAllowed);
    if (!e) return JNI_FALSE;
    // Like ExceptionOccurred this settles the check owed after a Java call, but it makes no local
    // reference, so it costs nothing in the frame's capacity.
    e.t().uncheckedAfter.clear();
    return e.t().pending ? JNI_TRUE : JNI_FALSE;
}

// ---- References ------------------------------------------------------------------

jint JNICALL PushLocalFrame(JNIEnv* env, jint capacity) {
    Entry e(env, "PushLocalFrame", Policy::kExceptionAllowed);
    if (!e) return JNI_ERR;
    if (capacity < 0) {
        e.fail("a negative capacity");
        return JNI_ERR;
    }
    // The last argument marks the frame as not belonging to a native call. PopLocalFrame relies on
    // that mark to tell which frames it may end.
    e.vm().pushFrame(e.t(), static_cast<size_t>(capacity), false);
    return JNI_OK;
}

jobject JNICALL PopLocalFrame(JNIEnv* env, jobject resultRef) {
    Entry e(env, "PopLocalFrame", Policy::kExceptionAllowed);
    if (!e) return nullptr;
    Thread& t = e.t();
    // A frame may be ended here only if PushLocalFrame made it. The frame of a native call, and
    // the outermost one of the thread, have to stay, or the native's own references would end
    // while it still runs.
    if (t.frames.empty() || t.frames.back().native || t.frames.size() < 2) {
        e.fail("PopLocalFrame without its PushLocalFrame");
        return nullptr;
    }
    // Resolved before the frame is ended, because the reference usually belongs to that frame and
    // is dead afterwards. The object then gets a new local reference in the frame below, and the
    // old handle must not be used again.
    Object* kept = e.obj(resultRef);
    e.vm().popFrame(t);
    return e.local(kept);
}

jobject JNICALL NewGlobalRef(JNIEnv* env, jobject ref) {
    Entry e(env, "NewGlobalRef");
    if (!e) return nullptr;
    // The new reference is independent of ref, which may be local and may be deleted afterwards.
    // It lasts until DeleteGlobalRef.
    return e.vm().newGlobal(e.obj(ref), RefKind::kGlobal);
}

// Shared by the two kinds of global reference. A reference is checked for being known, then for
// its kind, then for being live, so the message names the first thing that is wrong.
void deleteGlobal(Entry& e, jobject ref, RefKind kind, const char* ended) {
    // Deleting null is allowed and does nothing.
    if (!ref) return;
    Ref* r = e.vm().refOf(ref);
    if (!r) {
        e.fail("a pointer that is no JNI reference of this JVM");
        return;
    }
    if (r->kind != kind) {
        e.fail(std::string("a ") +
               (r->kind == RefKind::kLocal    ? "local"
                : r->kind == RefKind::kGlobal ? "global"
                                              : "weak global") +
               " reference");
        return;
    }
    if (!r->live) {
        e.fail(std::string("a reference deleted already (after ") + r->ended + ")");
        return;
    }
    // The Ref is only marked dead and keeps the name of the function that ended it. That record is
    // what lets a second delete be recognised and explained.
    r->live = false;
    r->ended = ended;
}

void JNICALL DeleteGlobalRef(JNIEnv* env, jobject ref) {
    Entry e(env, "DeleteGlobalRef", Policy::kExceptionAllowed);
    if (e) deleteGlobal(e, ref, RefKind::kGlobal, "DeleteGlobalRef");
}

// Checks the same things as deleteGlobal and also the owner, since a local reference belongs to
// one thread. A global or weak one has to go through its own delete function.
void JNICALL DeleteLocalRef(JNIEnv* env, jobject ref) {
    Entry e(env, "DeleteLocalRef", Policy::kExceptionAllowed);
    if (!e || !ref) return;
    Ref* r = e.vm().refOf(ref);
    if (!r) {
        e.fail("a pointer that is no JNI reference of this JVM");
        return;
    }
    if (r->kind != RefKind::kLocal) {
        e.fail(r->kind == RefKind::kGlobal ? "a global reference" : "a weak global reference");
        return;
    }
    if (!r->live) {
        e.fail(std::string("a local reference that is no longer valid (after ") + r->ended + ")");
        return;
    }
    if (r->owner != &e.t()) {
        e.fail("a local reference of another thread (" + r->owner->name + ")");
        return;
    }
    r->live = false;
    r->ended = "DeleteLocalRef";
    // The reference may come from an outer frame, for instance one made before PushLocalFrame, so
    // the frame is found by its serial and need not be the innermost. Lowering its count frees a
    // place: at 16 live out of 16, one delete lets the next reference fit.
    for (Frame& f : e.t().frames)
        if (f.serial == r->frame && f.live > 0) --f.live;
}

jboolean JNICALL IsSameObject(JNIEnv* env, jobject a, jobject b) {
    Entry e(env, "IsSameObject");
    if (!e) return JNI_FALSE;
    // Compares the objects and not the handles, so a local and a global reference to one object
    // are the same, and two nulls are equal.
    return e.obj(a) == e.obj(b) ? JNI_TRUE : JNI_FALSE;
}

jobject JNICALL NewLocalRef(JNIEnv* env, jobject ref) {
    Entry e(env, "NewLocalRef");
    if (!e) return nullptr;
    // Makes a second handle to the same object in the current frame. It is the usual way to turn a
    // global or weak reference into one that holds for the rest of the native.
    return e.local(e.obj(ref));
}

jint JNICALL EnsureLocalCapacity(JNIEnv* env, jint capacity) {
    Entry e(env, "EnsureLocalCapacity");
    if (!e) return JNI_ERR;
    if (capacity < 0) {
        e.fail("a negative capacity");
        return JNI_ERR;
    }
    Frame& f = e.t().frames.back();
    // The request is for further references on top of those already live: with 10 live and 16
    // asked for, the capacity becomes 26. The maximum keeps a smaller request from shrinking a
    // frame that has already been given more.
    f.capacity = std::max(f.capacity, f.live + static_cast<size_t>(capacity));
    return JNI_OK;
}

jweak JNICALL NewWeakGlobalRef(JNIEnv* env, jobject ref) {
    Entry e(env, "NewWeakGlobalRef");
    if (!e) return nullptr;
    // Same path as NewGlobalRef with another kind. The kind decides which delete function will
    // accept the reference later.
    return e.vm().newGlobal(e.obj(ref), RefKind::kWeak);
}

void JNICALL DeleteWeakGlobalRef(JNIEnv* env, jweak ref) {
    Entry e(env, "DeleteWeakGlobalRef", Policy::kExceptionAllowed);
    if (e) deleteGlobal(e, ref, RefKind::kWeak, "DeleteWeakGlobalRef");
}

jobjectRefType JNICALL GetObjectRefType(JNIEnv* env, jobject ref) {
    Entry e(env, "GetObjectRefType");
    if (!e || !ref) return JNIInvalidRefType;
    Ref* r = e.vm().refOf(ref);
    // A reference whose record is found but which no longer yields an object is reported to the
    // caller as invalid, whatever its kind.
    if (!r || !e.obj(ref)) return JNIInvalidRefType;
    return r->kind == RefKind::kLocal    ? JNILocalRefType
           : r->kind == RefKind::kGlobal ? JNIGlobalRefType
                                         : JNIWeakGlobalRefType;
}

// ---- Objects ---------------------------------------------------------------------

jobject JNICALL AllocObject(JNIEnv* env, jclass cls) {
    Entry e(env, "AllocObject");
    if (!e) return nullptr;
    Class* c = e.cls(cls);
    if (!c) return nullptr;
    // None of these can have instances of their own through this function; arrays have their own
    // New functions.
    if (c->isAbstract() || c->isInterface() || c->isArray() || c->isPrimitive()) {
        e.raise("java/lang/InstantiationException", c->javaName());
        return nullptr;
    }
    // No constructor runs, so the object has only what allocate gives it. The native may call a
    // constructor on it separately or fill the fields itself.
    return e.local(e.vm().allocate(c));
}

template <typename Args>
jobject newObject(Entry& e, jclass cls, jmethodID id, Args args) {
    Class* c = e.cls(cls);
    Method* m = e.method(id);
    if (!c || !m) return nullptr;
    // The owner must be the class itself, not a superclass, because constructors are not
    // inherited: an id taken from a base class would leave the derived part unbuilt.
    if (!m->isConstructor() || m->owner != c) {
        e.fail(methodName(*m) + " is no constructor of class " + c->javaName());
        return nullptr;
    }
    // Converted before the test for an abstract class, so mistakes in the arguments are recorded
    // even when no object can be made.
    std::vector<Value> values = argumentsFrom(e, *m, args);
    if (c->isAbstract() || c->isInterface()) {
        e.raise("java/lang/InstantiationException", c->javaName());
        return nullptr;
    }
    Object* o = e.vm().allocate(c);
    e.vm().invoke(e.t(), *m, o, values);
    // An object whose constructor threw is not handed out; the caller gets null and finds the
    // exception pending. NewObject leaves no mark for a missing check, as its null result already
    // tells the caller.
    return e.t().pending ? nullptr : e.local(o);
}

jobject JNICALL NewObject(JNIEnv* env, jclass cls, jmethodID id, ...) {
    Entry e(env, "NewObject");
    if (!e) return nullptr;
    // va_start and va_end have to be in the variadic function itself, so the shared template gets
    // the started list and this function ends it once the values have been read.
    va_list ap;
    va_start(ap, id);
    jobject o = newObject(e, cls, id, ap);
    va_end(ap);
    return o;
}

jobject JNICALL NewObjectV(JNIEnv* env, jclass cls, jmethodID id, va_list ap) {
    Entry e(env, "NewObjectV");
    return e ? newObject(e, cls, id, ap) : nullptr;
}

jobject JNICALL NewObjectA(JNIEnv* env, jclass cls, jmethodID id, const jvalue* args) {
    Entry e(env, "NewObjectA");
    return e ? newObject(e, cls, id, args) : nullptr;
}

jclass JNICALL GetObjectClass(JNIEnv* env, jobject obj) {
    Entry e(env, "GetObjectClass");
    if (!e) return nullptr;
    Object* o = e.obj(obj);
    if (!o) {
        // Null is reported here. Any other reference without an object is left to the lookup that
        // failed on it.
        if (!obj) e.fail("a null object");
        return nullptr;
    }
    // This is the class the object was made with, not the one it was declared as: a String held as
    // an Object gives String.
    return static_cast<jclass>(e.local(o->cls->mirror));
}

jboolean JNICALL IsInstanceOf(JNIEnv* env, jobject obj, jclass cls) {
    Entry e(env, "IsInstanceOf");
    if (!e) return JNI_FALSE;
    Object* o = e.obj(obj);
    Class* c = e.cls(cls);
    if (!c) return JNI_FALSE;
    // A null reference is an instance of every class in JNI, since null can be cast to any
    // reference type. This differs from Java's instanceof, which is false for null.
    return !o || e.vm().isInstance(o, c) ? JNI_TRUE : JNI_FALSE;
}

// ---- Methods -----------------------------------------------------------------------

jmethodID lookUpMethod(Entry& e, jclass cls, const char* name, const char* sig, bool isStatic) {
    // Serves GetMethodID and GetStaticMethodID. It walks from the class given towards the root, so
    // the nearest declaration wins and an inherited method can be found through a subclass.
    Class* c = e.cls(cls);
    if (!c) return nullptr;
    if (!name || !sig) {
        e.fail("a null name or signature");
        return nullptr;
    }
    checkModifiedUtf8(e, name, "the method name");
    checkModifiedUtf8(e, sig, "the method signature");
    const bool constructor = std::strcmp(name, "<init>") == 0;
    // The search for a constructor stops after the class itself, since constructors are not
    // inherited. Otherwise "<init>" with a fitting signature in a superclass would be returned,
    // and newObject would refuse it later.
    for (Class* k = c; k; k = constructor ? nullptr : k->super) {
        Method* m = k->declaredMethod(name, sig);
        if (m && m->isStatic() == isStatic) return reinterpret_cast<jmethodID>(m);
        if (m) break;  // the other kind of method: NoSuchMethodError, as the JVM has it
    }
    e.raise("java/lang/NoSuchMethodError", std::string(name));
    return nullptr;
}

jmethodID JNICALL GetMethodID(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    Entry e(env, "GetMethodID");
    return e ? lookUpMethod(e, cls, name, sig, false) : nullptr;
}

jmethodID JNICALL GetStaticMethodID(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    Entry e(env, "GetStaticMethodID");
    return e ? lookUpMethod(e, cls, name, sig, true) : nullptr;
}

template <typename T, typename Args>
T call(Entry& e, CallKind kind, char letter, jobject obj, jclass cls, jmethodID id, Args args) {
    Method* m = e.method(id);
    // A static call has no receiver and a virtual one no class. Neither is resolved when the
    // family has none, so the null passed in its place is not reported.
    Object* receiver = kind == CallKind::kStatic ? nullptr : e.obj(obj);
    Class* c = kind == CallKind::kVirtual ? nullptr : e.cls(cls);
    if (!callable(e, m, kind, letter, receiver, c)) return T{};
    std::vector<Value> values = argumentsFrom(e, *m, args);
    const Value v = callJava(e, *m, kind, receiver, values);
    // After an exception the value has no meaning, so zero or null is returned and no local
    // reference is made for it.
    if (e.t().pending) return T{};
    return result<T>(e, v);
}

template <typename Args>
void callVoid(Entry& e, CallKind kind, jobject obj, jclass cls, jmethodID id, Args args) {
    Method* m = e.method(id);
    Object* receiver = kind == CallKind::kStatic ? nullptr : e.obj(obj);
    Class* c = kind == CallKind::kVirtual ? nullptr : e.cls(cls);
    if (!callable(e, m, kind, 'V', receiver, c)) return;
    std::vector<Value> values = argumentsFrom(e, *m, args);
    callJava(e, *m, kind, receiver, values);
}

// Produces nine functions for one result type: virtual, nonvirtual and static, each with variadic
// arguments, a va_list or a jvalue array. The letter is what callable compares with the method's
// return type, and the name built from #Type is what reports show.
#define WINHOST_CALLS(Type, T, letter)                                                                \
    T JNICALL Call##Type##Method(JNIEnv* env, jobject obj, jmethodID id, ...) {                       \
        Entry e(env, "Call" #Type "Method");                                                          \
        if (!e) return T{};                                                                           \
        va_list ap;                                                                                   \
        va_start(ap, id);                                                                             \
        T r = call<T>(e, CallKind::kVirtual, letter, obj, nullptr, id, ap);                           \
        va_end(ap);                                                                                   \
        return r;                                                                                     \
    }                                                                                                 \
    T JNICALL Call##Type##MethodV(JNIEnv* env, jobject obj, jmethodID id, va_list ap) {               \
        Entry e(env, "Call" #Type "MethodV");                                                         \
        return e ? call<T>(e, CallKind::kVirtual, letter, obj, nullptr, id, ap) : T{};                \
    }                                                                                                 \
    T JNICALL Call##Type##MethodA(JNIEnv* env, jobject obj, jmethodID id, const jvalue* a) {          \
        Entry e(env, "Call" #Type "MethodA");                                                         \
        return e ? call<T>(e, CallKind::kVirtual, letter, obj, nullptr, id, a) : T{};                 \
    }                                                                                                 \
    T JNICALL CallNonvirtual##Type##Method(JNIEnv* env, jobject obj, jclass cls, jmethodID id, ...) { \
        Entry e(env, "CallNonvirtual" #Type "Method");                                                \
        if (!e) return T{};                                                                           \
        va_list ap;                                                                                   \
        va_start(ap, id);                                                                             \
        T r = call<T>(e, CallKind::kNonvirtual, letter, obj, cls, id, ap);                            \
        va_end(ap);                                                                                   \
        return r;                                                                                     \
    }                                                                                                 \
    T JNICALL CallNonvirtual##Type##MethodV(JNIEnv* env, jobject obj, jclass cls, jmethodID id,       \
                                            va_list ap) {                                             \
        Entry e(env, "CallNonvirtual" #Type "MethodV");                                               \
        return e ? call<T>(e, CallKind::kNonvirtual, letter, obj, cls, id, ap) : T{};                 \
    }                                                                                                 \
    T JNICALL CallNonvirtual##Type##MethodA(JNIEnv* env, jobject obj, jclass cls, jmethodID id,       \
                                            const jvalue* a) {                                        \
        Entry e(env, "CallNonvirtual" #Type "MethodA");                                               \
        return e ? call<T>(e, CallKind::kNonvirtual, letter, obj, cls, id, a) : T{};                  \
    }                                                                                                 \
    T JNICALL CallStatic##Type##Method(JNIEnv* env, jclass cls, jmethodID id, ...) {                  \
        Entry e(env, "CallStatic" #Type "Method");                                                    \
        if (!e) return T{};                                                                           \
        va_list ap;                                                                                   \
        va_start(ap, id);                                                                             \
        T r = call<T>(e, CallKind::kStatic, letter, nullptr, cls, id, ap);                            \
        va_end(ap);                                                                                   \
        return r;                                                                                     \
    }                                                                                                 \
    T JNICALL CallStatic##Type##MethodV(JNIEnv* env, jclass cls, jmethodID id, va_list ap) {          \
        Entry e(env, "CallStatic" #Type "MethodV");                                                   \
        return e ? call<T>(e, CallKind::kStatic, letter, nullptr, cls, id, ap) : T{};                 \
    }                                                                                                 \
    T JNICALL CallStatic##Type##MethodA(JNIEnv* env, jclass cls, jmethodID id, const jvalue* a) {     \
        Entry e(env, "CallStatic" #Type "MethodA");                                                   \
        return e ? call<T>(e, CallKind::kStatic, letter, nullptr, cls, id, a) : T{};                  \
    }

// Object is written out because the list of primitives does not include it. The Void family
// follows by hand, since it returns nothing and uses callVoid.
WINHOST_CALLS(Object, jobject, 'L')
WINHOST_PRIMITIVES(WINHOST_CALLS)

void JNICALL CallVoidMethod(JNIEnv* env, jobject obj, jmethodID id, ...) {
    Entry e(env, "CallVoidMethod");
    if (!e) return;
    // The list is started only after the Entry has been accepted, so each va_start is matched by
    // the va_end below.
    va_list ap;
    va_start(ap, id);
    callVoid(e, CallKind::kVirtual, obj, nullptr, id, ap);
    va_end(ap);
}
void JNICALL CallVoidMethodV(JNIEnv* env, jobject obj, jmethodID id, va_list ap) {
    Entry e(env, "CallVoidMethodV");
    if (e) callVoid(e, CallKind::kVirtual, obj, nullptr, id, ap);
}
void JNICALL CallVoidMethodA(JNIEnv* env, jobject obj, jmethodID id, const jvalue* a) {
    Entry e(env, "CallVoidMethodA");
    if (e) callVoid(e, CallKind::kVirtual, obj, nullptr, id, a);
}
void JNICALL CallNonvirtualVoidMethod(JNIEnv* env, jobject obj, jclass cls, jmethodID id, ...) {
    Entry e(env, "CallNonvirtualVoidMethod");
    if (!e) return;
    va_list ap;
    va_start(ap, id);
    callVoid(e, CallKind::kNonvirtual, obj, cls, id, ap);
    va_end(ap);
}
void JNICALL CallNonvirtualVoidMethodV(JNIEnv* env, jobject obj, jclass cls, jmethodID id, va_list ap) {
    Entry e(env, "CallNonvirtualVoidMethodV");
    if (e) callVoid(e, CallKind::kNonvirtual, obj, cls, id, ap);
}
void JNICALL CallNonvirtualVoidMethodA(JNIEnv* env, jobject obj, jclass cls, jmethodID id, const jvalue* a) {
    Entry e(env, "CallNonvirtualVoidMethodA");
    if (e) callVoid(e, CallKind::kNonvirtual, obj, cls, id, a);
}
void JNICALL CallStaticVoidMethod(JNIEnv* env, jclass cls, jmethodID id, ...) {
    Entry e(env, "CallStaticVoidMethod");
    if (!e) return;
    va_list ap;
    va_start(ap, id);
    callVoid(e, CallKind::kStatic, nullptr, cls, id, ap);
    va_end(ap);
}
void JNICALL CallStaticVoidMethodV(JNIEnv* env, jclass cls, jmethodID id, va_list ap) {
    Entry e(env, "CallStaticVoidMethodV");
    if (e) callVoid(e, CallKind::kStatic, nullptr, cls, id, ap);
}
void JNICALL CallStaticVoidMethodA(JNIEnv* env, jclass cls, jmethodID id, const jvalue* a) {
    Entry e(env, "CallStaticVoidMethodA");
    if (e) callVoid(e, CallKind::kStatic, nullptr, cls, id, a);
}

// ---- Fields ------------------------------------------------------------------------

jfieldID lookUpField(Entry& e, jclass cls, const char* name, const char* sig, bool isStatic) {
    // Walks the superclasses as lookUpMethod does, but does not stop at a field of the other kind:
    // an instance field hides no static field of the same name and type further up.
    Class* c = e.cls(cls);
    if (!c) return nullptr;
    if (!name || !sig) {
        e.fail("a null name or signature");
        return nullptr;
    }
    checkModifiedUtf8(e, name, "the field name");
    checkModifiedUtf8(e, sig, "the field signature");
    for (Class* k = c; k; k = k->super) {
        Field* f = k->declaredField(name, sig);
        if (f && f->isStatic() == isStatic) return reinterpret_cast<jfieldID>(f);
    }
    e.raise("java/lang/NoSuchFieldError", name);
    return nullptr;
}

jfieldID JNICALL GetFieldID(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    Entry e(env, "GetFieldID");
    return e ? lookUpField(e, cls, name, sig, false) : nullptr;
}

jfieldID JNICALL GetStaticFieldID(JNIEnv* env, jclass cls, const char* name, const char* sig) {
    Entry e(env, "GetStaticFieldID");
    return e ? lookUpField(e, cls, name, sig, true) : nullptr;
}

// The field `id` of `obj` (instance) or of `cls` (static), checked against the
// accessor's type letter.
Value* fieldSlot(Entry& e, jobject obj, jclass cls, jfieldID id, char letter, bool isStatic) {
    // Gives a pointer into the object's or the field's own storage, so writing through it changes
    // the Java value. It holds for the current call only, while the Entry keeps the lock.
    Field* f = e.field(id);
    if (!f) return nullptr;
    if (f->isStatic() != isStatic) {
        e.fail(std::string(f->isStatic() ? "a static" : "an instance") + " field id (" + f->name + ")");
        return nullptr;
    }
    // Array fields are read with the Object accessors, so "[B" counts as 'L'. The comparison stops
    // GetIntField on a long field, which would read the wrong member of the Value.
    const char type = f->sig[0] == '[' ? 'L' : f->sig[0];
    if (type != letter) {
        e.fail("field " + f->owner->javaName() + "." + f->name + " is of type " + f->sig + ", not what " +
               e.fn() + " accesses");
        return nullptr;
    }
    if (isStatic) {
        Class* c = e.cls(cls);
        if (!c) return nullptr;
        // A static field can be reached through a subclass, but it has one value kept with the
        // Field, so all those classes share it.
        if (!c->isSubclassOf(f->owner)) {
            e.fail("field " + f->name + " is no field of class " + c->javaName());
            return nullptr;
        }
        return &f->staticValue;
    }
    Object* o = e.obj(obj);
    if (!o) {
        if (!obj) e.fail("a null object");
        return nullptr;
    }
    // The slot number counts only for objects of the declaring class or its subclasses. On another
    // object the index below would reach a foreign field or run past the end.
    if (!e.vm().isInstance(o, f->owner)) {
        e.fail("field " + f->owner->javaName() + "." + f->name + " read or written on an object of " +
               o->cls->javaName());
        return nullptr;
    }
    return &o->fields[static_cast<size_t>(f->slot)];
}

// Produces the four accessors for one type. The setters pick their store function by name, so each
// Type in the list needs a matching store below. The cast of the id is allowed there because
// fieldSlot has already checked it.
#define WINHOST_FIELDS(Type, T, letter)                                                  \
    T JNICALL Get##Type##Field(JNIEnv* env, jobject obj, jfieldID id) {                  \
        Entry e(env, "Get" #Type "Field");                                               \
        Value* slot = e ? fieldSlot(e, obj, nullptr, id, letter, false) : nullptr;       \
        return slot ? result<T>(e, *slot) : T{};                                         \
    }                                                                                    \
    void JNICALL Set##Type##Field(JNIEnv* env, jobject obj, jfieldID id, T value) {      \
        Entry e(env, "Set" #Type "Field");                                               \
        Value* slot = e ? fieldSlot(e, obj, nullptr, id, letter, false) : nullptr;       \
        if (slot) store##Type(e, *slot, reinterpret_cast<Field*>(id), value);            \
    }                                                                                    \
    T JNICALL GetStatic##Type##Field(JNIEnv* env, jclass cls, jfieldID id) {             \
        Entry e(env, "GetStatic" #Type "Field");                                         \
        Value* slot = e ? fieldSlot(e, nullptr, cls, id, letter, true) : nullptr;        \
        return slot ? result<T>(e, *slot) : T{};                                         \
    }                                                                                    \
    void JNICALL SetStatic##Type##Field(JNIEnv* env, jclass cls, jfieldID id, T value) { \
        Entry e(env, "SetStatic" #Type "Field");                                         \
        Value* slot = e ? fieldSlot(e, nullptr, cls, id, letter, true) : nullptr;        \
        if (slot) store##Type(e, *slot, reinterpret_cast<Field*>(id), value);            \
    }

void storeObject(Entry& e, Value& slot, Field* f, jobject value) {
    // Null may be stored in any reference field and skips the type check. A mismatched object is
    // reported and the field keeps its old value.
    Object* o = e.obj(value);
    if (o) {
        Class* declared = e.vm().classOfDescriptor(f->sig);
        if (!e.vm().isInstance(o, declared)) {
            e.fail("an object of " + o->cls->javaName() + " stored in field " + f->name + " of type " +
                   f->sig);
            return;
        }
    }
    slot.l = o;
}
void storeBoolean(Entry& e, Value& slot, Field* f, jboolean v) {
    if (v != JNI_TRUE && v != JNI_FALSE)
        e.fail("the boolean " + std::to_string(v) + " stored in field " + f->name);
    // Always stores 0 or 1, so a reported boolean such as 2 is kept as true.
    slot.i = v != 0;
}
// These need no checks: the parameter type already limits the value. They write only the member
// that narrow reads back for the type.
void storeByte(Entry&, Value& slot, Field*, jbyte v) { slot.i = v; }
void storeChar(Entry&, Value& slot, Field*, jchar v) { slot.i = v; }
void storeShort(Entry&, Value& slot, Field*, jshort v) { slot.i = v; }
void storeInt(Entry&, Value& slot, Field*, jint v) { slot.i = v; }
void storeLong(Entry&, Value& slot, Field*, jlong v) { slot.j = v; }
void storeFloat(Entry&, Value& slot, Field*, jfloat v) { slot.f = v; }
void storeDouble(Entry&, Value& slot, Field*, jdouble v) { slot.d = v; }

// Must follow the store functions above, because the setters made here call them by name.
WINHOST_FIELDS(Object, jobject, 'L')
WINHOST_PRIMITIVES(WINHOST_FIELDS)

// ---- Strings ----------------------------------------------------------------------

jstring JNICALL NewString(JNIEnv* env, const jchar* units, jsize length) {
    Entry e(env, "NewString");
    if (!e) return nullptr;
    // Null characters are accepted with a length of 0, which gives an empty string.
    if (length < 0 || (!units && length > 0)) {
        e.fail("no characters, or a negative length");
        return nullptr;
    }
    // The length alone decides how much is read, so the text needs no closing zero and may contain
    // zeros.
    return static_cast<jstring>(e.local(e.vm().string(
        std::u16string(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(length)))));
}

jsize JNICALL GetStringLength(JNIEnv* env, jstring str) {
    Entry e(env, "GetStringLength");
    Object* s = e ? e.string(str) : nullptr;
    // Counts UTF-16 units, so a character outside the basic plane counts as two.
    return s ? static_cast<jsize>(s->text.size()) : 0;
}

const jchar* JNICALL GetStringChars(JNIEnv* env, jstring str, jboolean* isCopy) {
    Entry e(env, "GetStringChars");
    Object* s = e ? e.string(str) : nullptr;
    if (!s) return nullptr;
    // The library gets a copy, so writing to it cannot change the Java string. One extra unit
    // holds a closing zero, which also keeps the block from being empty for an empty string.
    auto* copy = static_cast<jchar*>(std::malloc((s->text.size() + 1) * sizeof(jchar)));
    std::memcpy(copy, s->text.data(), s->text.size() * sizeof(jchar));
    copy[s->text.size()] = 0;
    // Records which string the block belongs to and that it holds UTF-16. releaseCopy needs both,
    // and finds the entry by the block's address.
    e.vm().copies[copy] = Vm::Copy{s, false};
    if (isCopy) *isCopy = JNI_TRUE;
    return copy;
}

// Ends what GetStringChars, GetStringCritical or GetStringUTFChars handed out. The address must be
// on record and of the right encoding before it is freed, so an unknown pointer, a second release
// or the wrong Release function frees nothing.
void releaseCopy(Entry& e, jstring str, const void* chars, bool utf, const char* get) {
    Object* s = e.string(str);
    auto it = e.vm().copies.find(chars);
    if (!chars || it == e.vm().copies.end() || it->second.utf != utf) {
        e.fail(std::string("characters that ") + get +
               " did not hand out (a Release without its Get, or twice)");
        return;
    }
    // With another string's characters the block stays on record, so the right release can still
    // follow. If the string itself could not be resolved, the address alone is enough and the
    // block is freed.
    if (s && it->second.string != s) {
        e.fail(std::string("the characters of another string (\"") + utf8(it->second.string->text) + "\")");
        return;
    }
    // The record goes along with the block; otherwise a later block at the same address could be
    // confused with this one.
    e.vm().copies.erase(it);
    std::free(const_cast<void*>(chars));
}

void JNICALL ReleaseStringChars(JNIEnv* env, jstring str, const jchar* chars) {
    Entry e(env, "ReleaseStringChars", Policy::kExceptionAllowed);
    if (e) releaseCopy(e, str, chars, false, "GetStringChars");
}

jstring JNICALL NewStringUTF(JNIEnv* env, const char* bytes) {
    Entry e(env, "NewStringUTF");
    // Null text gives a null string without a violation.
    if (!e || !bytes) return nullptr;
    // Bad text is recorded, and the string is then made from it all the same.
    checkModifiedUtf8(e, bytes, "the text");
    return static_cast<jstring>(e.local(e.vm().string(fromModifiedUtf8(bytes))));
}

jsize JNICALL GetStringUTFLength(JNIEnv* env, jstring str) {
    Entry e(env, "GetStringUTFLength");
    Object* s = e ? e.string(str) : nullptr;
    // Counts bytes of modified UTF-8 without a closing zero, so it can exceed GetStringLength: one
    // "é" has length 1 there and 2 here.
    return s ? static_cast<jsize>(toModifiedUtf8(s->text).size()) : 0;
}

const char* JNICALL GetStringUTFChars(JNIEnv* env, jstring str, jboolean* isCopy) {
    Entry e(env, "GetStringUTFChars");
    Object* s = e ? e.string(str) : nullptr;
    if (!s) return nullptr;
    const std::string bytes = toModifiedUtf8(s->text);
    // The size includes the closing zero copied from c_str(). A zero character inside the string
    // is written as the two bytes C0 80, so the first zero byte really is the end.
    auto* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
    std::memcpy(copy, bytes.c_str(), bytes.size() + 1);
    // The flag true marks a UTF-8 block, which ReleaseStringChars will refuse.
    e.vm().copies[copy] = Vm::Copy{s, true};
    if (isCopy) *isCopy = JNI_TRUE;
    return copy;
}

void JNICALL ReleaseStringUTFChars(JNIEnv* env, jstring str, const char* chars) {
    Entry e(env, "ReleaseStringUTFChars", Policy::kExceptionAllowed);
    if (e) releaseCopy(e, str, chars, true, "GetStringUTFChars");
}

// Tests a region in UTF-16 units and raises the Java exception if it does not fit. For a string of
// length 7, start 5 with count 3 fails (8 is past 7), while start 7 with count 0 passes.
bool inString(Entry& e, Object* s, jsize start, jsize len) {
    // The signs are tested first, since a negative number would become huge as size_t. Adding as
    // size_t also avoids an overflow of jsize when both numbers are large.
    if (start < 0 || len < 0 || static_cast<size_t>(start) + static_cast<size_t>(len) > s->text.size()) {
        e.raise("java/lang/StringIndexOutOfBoundsException", "offset " + std::to_string(start) + ", count " +
                                                                 std::to_string(len) + ", length " +
                                                                 std::to_string(s->text.size()));
        return false;
    }
    return true;
}

void JNICALL GetStringRegion(JNIEnv* env, jstring str, jsize start, jsize len, jchar* buf) {
    Entry e(env, "GetStringRegion");
    Object* s = e ? e.string(str) : nullptr;
    if (!s || !inString(e, s, start, len)) return;
    // Copies exactly len units and adds no closing zero, so the buffer needs no room for one.
    std::memcpy(buf, s->text.data() + start, static_cast<size_t>(len) * sizeof(jchar));
}

void JNICALL GetStringUTFRegion(JNIEnv* env, jstring str, jsize start, jsize len, char* buf) {
    Entry e(env, "GetStringUTFRegion");
    Object* s = e ? e.string(str) : nullptr;
    if (!s || !inString(e, s, start, len)) return;
    // Start and count are units, not bytes, so the part is cut out before it is converted. A unit
    // can take up to three bytes: four units may need 13 bytes in the buffer with the closing
    // zero.
    const std::string bytes = toModifiedUtf8(
        std::u16string_view(s->text).substr(static_cast<size_t>(start), static_cast<size_t>(len)));
    std::memcpy(buf, bytes.c_str(), bytes.size() + 1);
}

const jchar* JNICALL GetStringCritical(JNIEnv* env, jstring str, jboolean* isCopy) {
    // Makes its Entry inside GetStringChars, so violations are recorded under that name. The block
    // is an ordinary copy, and holding it blocks nothing.
    return GetStringChars(env, str, isCopy);
}

void JNICALL ReleaseStringCritical(JNIEnv* env, jstring str, const jchar* chars) {
    Entry e(env, "ReleaseStringCritical", Policy::kExceptionAllowed);
    if (e) releaseCopy(e, str, chars, false, "GetStringCritical");
}

// ---- Arrays -----------------------------------------------------------------------

jsize JNICALL GetArrayLength(JNIEnv* env, jarray array) {
    Entry e(env, "GetArrayLength");
    // Neither filter is set, so arrays of objects and of primitives are both accepted.
    Object* a = e ? e.array(array, false) : nullptr;
    return a ? static_cast<jsize>(a->length()) : 0;
}

jobjectArray JNICALL NewObjectArray(JNIEnv* env, jsize length, jclass cls, jobject init) {
    Entry e(env, "NewObjectArray");
    if (!e) return nullptr;
    // The role replaces the word "class" in the message, so a null or wrong element class can be
    // told from other arguments.
    Class* c = e.cls(cls, "element class");
    if (!c) return nullptr;
    if (c->isPrimitive()) {
        e.fail("a primitive element class");
        return nullptr;
    }
    if (length < 0) {
        e.raise("java/lang/NegativeArraySizeException", std::to_string(length));
        return nullptr;
    }
    Object* initial = e.obj(init);
    // A wrong initial element is a Java error here, not a violation, and leaves an
    // ArrayStoreException pending. A null one fits any element class.
    if (initial && !e.vm().isInstance(initial, c)) {
        e.raise("java/lang/ArrayStoreException", initial->cls->javaName());
        return nullptr;
    }
    Object* a = e.vm().array(c, std::vector<Object*>(static_cast<size_t>(length), initial));
    return static_cast<jobjectArray>(e.local(a));
}

bool inArray(Entry& e, Object* a, jsize index) {
    // Valid indexes run from 0 to length - 1. The negative case is tested before the cast, which
    // would turn -1 into a very large number.
    if (index < 0 || static_cast<size_t>(index) >= a->length()) {
        e.raise(
            "java/lang/ArrayIndexOutOfBoundsException",
            "Index " + std::to_string(index) + " out of bounds for length " + std::to_string(a->length()));
        return false;
    }
    return true;
}

jobject JNICALL GetObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index) {
    Entry e(env, "GetObjectArrayElement");
    Object* a = e ? e.array(array, true) : nullptr;
    if (!a || !inArray(e, a, index)) return nullptr;
    // Each element read adds a local reference, so a loop over a long array has to delete them or
    // ask for more capacity: with the default of 16, the 17th live one is reported.
    return e.local(a->elements[static_cast<size_t>(index)]);
}

void JNICALL SetObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index, jobject value) {
    Entry e(env, "SetObjectArrayElement");
    Object* a = e ? e.array(array, true) : nullptr;
    if (!a || !inArray(e, a, index)) return;
    Object* v = e.obj(value);
    // Checked against the element type of the actual array, not against what the caller takes it
    // for: an Integer put in a String[] raises ArrayStoreException, and the array is unchanged.
    if (v && !e.vm().isInstance(v, a->cls->component)) {
        e.raise("java/lang/ArrayStoreException", v->cls->javaName());
        return;
    }
    a->elements[static_cast<size_t>(index)] = v;
}

template <typename T>
Value primitive(char letter, T v) {
    Value x;
    x.type = letter;
    if constexpr (std::is_same_v<T, jlong>)
        x.j = v;
    else if constexpr (std::is_same_v<T, jfloat>)
        x.f = v;
    else if constexpr (std::is_same_v<T, jdouble>)
        x.d = v;
    else
        x.i = v;
    return x;
}

// The elements handed out by Get<Type>ArrayElements, until their release.
struct ElementsCopy {
    // The release must name this same array, and the values are written back to it.
    Object* array;
    char letter;
};
// Keyed by the address handed to the library. It is one table for the whole process and has no
// lock of its own: it is used only after an Entry was accepted, and so under the JVM's mutex.
std::unordered_map<const void*, ElementsCopy> elementCopies;

// Produces the five array functions for one primitive type. Get...Elements hands out a copy, so
// changes reach the Java array only on release: mode 0 writes back and frees, JNI_COMMIT writes
// back and keeps the block for another release, JNI_ABORT frees without writing. The region
// functions copy straight to or from the caller's buffer and need no release; for length 4, start
// 2 with count 3 raises an exception and copies nothing.
#define WINHOST_ARRAYS(Type, T, letter)                                                                      \
    T##Array JNICALL New##Type##Array(JNIEnv* env, jsize length) {                                           \
        Entry e(env, "New" #Type "Array");                                                                   \
        if (!e) return nullptr;                                                                              \
        if (length < 0) {                                                                                    \
            e.raise("java/lang/NegativeArraySizeException", std::to_string(length));                         \
            return nullptr;                                                                                  \
        }                                                                                                    \
        Object* a = e.vm().allocate(e.vm().arrayOf(e.vm().classOfDescriptor(std::string(1, letter))));       \
        a->values.assign(static_cast<size_t>(length), primitive<T>(letter, T{}));                            \
        return static_cast<T##Array>(e.local(a));                                                            \
    }                                                                                                        \
    T* JNICALL Get##Type##ArrayElements(JNIEnv* env, T##Array array, jboolean* isCopy) {                     \
        Entry e(env, "Get" #Type "ArrayElements");                                                           \
        Object* a = e ? e.array(array, false, letter) : nullptr;                                             \
        if (!a) return nullptr;                                                                              \
        auto* copy = static_cast<T*>(std::malloc((a->values.size() + 1) * sizeof(T)));                       \
        for (size_t k = 0; k < a->values.size(); ++k) copy[k] = narrow<T>(a->values[k]);                     \
        elementCopies[copy] = ElementsCopy{a, letter};                                                       \
        if (isCopy) *isCopy = JNI_TRUE;                                                                      \
        return copy;                                                                                         \
    }                                                                                                        \
    void JNICALL Release##Type##ArrayElements(JNIEnv* env, T##Array array, T* elems, jint mode) {            \
        Entry e(env, "Release" #Type "ArrayElements", Policy::kExceptionAllowed);                            \
        if (!e) return;                                                                                      \
        Object* a = e.array(array, false, letter);                                                           \
        auto it = elementCopies.find(elems);                                                                 \
        if (!a || it == elementCopies.end() || it->second.array != a) {                                      \
            e.fail("elements that Get" #Type "ArrayElements did not hand out for this array");               \
            return;                                                                                          \
        }                                                                                                    \
        if (mode == 0 || mode == JNI_COMMIT)                                                                 \
            for (size_t k = 0; k < a->values.size(); ++k) a->values[k] = primitive<T>(letter, elems[k]);     \
        if (mode == 0 || mode == JNI_ABORT) {                                                                \
            elementCopies.erase(it);                                                                         \
            std::free(elems);                                                                                \
        }                                                                                                    \
    }                                                                                                        \
    void JNICALL Get##Type##ArrayRegion(JNIEnv* env, T##Array array, jsize start, jsize len, T* buf) {       \
        Entry e(env, "Get" #Type "ArrayRegion");                                                             \
        Object* a = e ? e.array(array, false, letter) : nullptr;                                             \
        if (!a) return;                                                                                      \
        if (start < 0 || len < 0 || static_cast<size_t>(start) + static_cast<size_t>(len) > a->length()) {   \
            e.raise("java/lang/ArrayIndexOutOfBoundsException", "region out of bounds");                     \
            return;                                                                                          \
        }                                                                                                    \
        for (jsize k = 0; k < len; ++k) buf[k] = narrow<T>(a->values[static_cast<size_t>(start + k)]);       \
    }                                                                                                        \
    void JNICALL Set##Type##ArrayRegion(JNIEnv* env, T##Array array, jsize start, jsize len, const T* buf) { \
        Entry e(env, "Set" #Type "ArrayRegion");                                                             \
        Object* a = e ? e.array(array, false, letter) : nullptr;                                             \
        if (!a) return;                                                                                      \
        if (start < 0 || len < 0 || static_cast<size_t>(start) + static_cast<size_t>(len) > a->length()) {   \
            e.raise("java/lang/ArrayIndexOutOfBoundsException", "region out of bounds");                     \
            return;                                                                                          \
        }                                                                                                    \
        for (jsize k = 0; k < len; ++k)                                                                      \
            a->values[static_cast<size_t>(start + k)] = primitive<T>(letter, buf[k]);                        \
    }

// Object arrays are not included: their elements are references and go through the single-element
// functions above.
WINHOST_PRIMITIVES(WINHOST_ARRAYS)

void* JNICALL GetPrimitiveArrayCritical(JNIEnv* env, jarray array, jboolean* isCopy) {
    Entry e(env, "GetPrimitiveArrayCritical");
    // Always a violation, with null as the result. Natives have to use Get<Type>ArrayElements or
    // the region functions instead.
    e.fail("GetPrimitiveArrayCritical is not offered by this JVM");
    (void)array;
    (void)isCopy;
    return nullptr;
}

void JNICALL ReleasePrimitiveArrayCritical(JNIEnv* env, jarray, void*, jint) {
    Entry e(env, "ReleasePrimitiveArrayCritical", Policy::kExceptionAllowed);
    // As the Get above hands nothing out, no call of this can have a partner.
    e.fail("ReleasePrimitiveArrayCritical without its GetPrimitiveArrayCritical");
}

// ---- What the library never needs ---------------------------------------------------

jint JNICALL RegisterNatives(JNIEnv* env, jclass, const JNINativeMethod*, jint) {
    Entry e(env, "RegisterNatives");
    // A violation as well as JNI_ERR, so the attempt is on record even if the library ignores the
    // result.
    e.fail("RegisterNatives is not offered by this JVM (natives are looked up by name)");
    return JNI_ERR;
}

jint JNICALL UnregisterNatives(JNIEnv* env, jclass) {
    Entry e(env, "UnregisterNatives");
    e.fail("UnregisterNatives is not offered by this JVM");
    return JNI_ERR;
}

jint JNICALL MonitorEnter(JNIEnv* env, jobject) {
    Entry e(env, "MonitorEnter");
    e.fail("MonitorEnter is not offered by this JVM");
    return JNI_ERR;
}

jint JNICALL MonitorExit(JNIEnv* env, jobject) {
    Entry e(env, "MonitorExit", Policy::kExceptionAllowed);
    // MonitorEnter never succeeds here, so there is never a monitor to leave.
    e.fail("MonitorExit without its MonitorEnter");
    return JNI_ERR;
}

jint JNICALL GetJavaVM(JNIEnv* env, JavaVM** vm) {
    Entry e(env, "GetJavaVM");
    // Gives a JavaVM that, unlike the JNIEnv, may be passed to other threads, which then get their
    // own env through AttachCurrentThread.
    if (!e || !vm) return JNI_ERR;
    *vm = e.vm().javaVm();
    return JNI_OK;
}

jobject JNICALL NewDirectByteBuffer(JNIEnv* env, void* address, jlong capacity) {
    Entry e(env, "NewDirectByteBuffer");
    if (!e) return nullptr;
    // The upper bound is the largest Java int, since a buffer counts its capacity in an int
    // although JNI passes a long.
    if (capacity < 0 || capacity > 0x7FFFFFFF) {
        e.raise("java/lang/IllegalArgumentException", "capacity " + std::to_string(capacity));
        return nullptr;
    }
    // A null address is in order for an empty buffer. With a capacity it is reported, and the
    // buffer is made nevertheless.
    if (!address && capacity > 0) e.fail("a null address with a capacity");
    Object* b = e.vm().allocate(&e.vm().cls("java/nio/DirectByteBuffer"));
    // Only the address is kept and nothing is copied, so the native memory must stay valid for as
    // long as the buffer may be used.
    b->address = address;
    b->capacity = capacity;
    return e.local(b);
}

void* JNICALL GetDirectBufferAddress(JNIEnv* env, jobject buf) {
    Entry e(env, "GetDirectBufferAddress");
    Object* b = e ? e.obj(buf) : nullptr;
    // The class is compared by exact name, so any other object, as well as null, gives a null
    // address without a violation.
    return b && b->cls->name == "java/nio/DirectByteBuffer" ? b->address : nullptr;
}

jlong JNICALL GetDirectBufferCapacity(JNIEnv* env, jobject buf) {
    Entry e(env, "GetDirectBufferCapacity");
    Object* b = e ? e.obj(buf) : nullptr;
    // -1 marks an object that is no direct buffer, since 0 is a possible capacity.
    return b && b->cls->name == "java/nio/DirectByteBuffer" ? b->capacity : -1;
}

jobject JNICALL GetModule(JNIEnv* env, jclass) {
    Entry e(env, "GetModule");
    e.fail("GetModule is not offered by this JVM");
    return nullptr;
}

JNINativeInterface_ makeTable() {
    // The braces set every slot to null, so the reserved ones, and any that is not assigned below,
    // stay null. A new JNI function in this file has no effect until it is assigned here.
    JNINativeInterface_ t{};
    t.GetVersion = GetVersion;
    t.DefineClass = DefineClass;
    t.FindClass = FindClass;
    t.FromReflectedMethod = FromReflectedMethod;
    t.FromReflectedField = FromReflectedField;
    t.ToReflectedMethod = ToReflectedMethod;
    t.GetSuperclass = GetSuperclass;
    t.IsAssignableFrom = IsAssignableFrom;
    t.ToReflectedField = ToReflectedField;
    t.Throw = Throw;
    t.ThrowNew = ThrowNew;
    t.ExceptionOccurred = ExceptionOccurred;
    t.ExceptionDescribe = ExceptionDescribe;
    t.ExceptionClear = ExceptionClear;
    t.FatalError = FatalError;
    t.PushLocalFrame = PushLocalFrame;
    t.PopLocalFrame = PopLocalFrame;
    t.NewGlobalRef = NewGlobalRef;
    t.DeleteGlobalRef = DeleteGlobalRef;
    t.DeleteLocalRef = DeleteLocalRef;
    t.IsSameObject = IsSameObject;
    t.NewLocalRef = NewLocalRef;
    t.EnsureLocalCapacity = EnsureLocalCapacity;
    t.AllocObject = AllocObject;
    t.NewObject = NewObject;
    t.NewObjectV = NewObjectV;
    t.NewObjectA = NewObjectA;
    t.GetObjectClass = GetObjectClass;
    t.IsInstanceOf = IsInstanceOf;
    t.GetMethodID = GetMethodID;
// Takes further arguments and ignores them, so the list of primitives, which passes a type and a
// letter too, can drive it as it drives WINHOST_CALLS.
#define WINHOST_SET_CALLS(Type, ...)                                 \
    t.Call##Type##Method = Call##Type##Method;                       \
    t.Call##Type##MethodV = Call##Type##MethodV;                     \
    t.Call##Type##MethodA = Call##Type##MethodA;                     \
    t.CallNonvirtual##Type##Method = CallNonvirtual##Type##Method;   \
    t.CallNonvirtual##Type##MethodV = CallNonvirtual##Type##MethodV; \
    t.CallNonvirtual##Type##MethodA = CallNonvirtual##Type##MethodA; \
    t.CallStatic##Type##Method = CallStatic##Type##Method;           \
    t.CallStatic##Type##MethodV = CallStatic##Type##MethodV;         \
    t.CallStatic##Type##MethodA = CallStatic##Type##MethodA;
    // Object and Void are added by hand, as neither is in the list of primitives.
    WINHOST_SET_CALLS(Object)
    WINHOST_PRIMITIVES(WINHOST_SET_CALLS)
    WINHOST_SET_CALLS(Void)
    t.GetFieldID = GetFieldID;
    t.GetStaticMethodID = GetStaticMethodID;
    t.GetStaticFieldID = GetStaticFieldID;
#define WINHOST_SET_FIELDS(Type, ...)                  \
    t.Get##Type##Field = Get##Type##Field;             \
    t.Set##Type##Field = Set##Type##Field;             \
    t.GetStatic##Type##Field = GetStatic##Type##Field; \
    t.SetStatic##Type##Field = SetStatic##Type##Field;
    WINHOST_SET_FIELDS(Object)
    WINHOST_PRIMITIVES(WINHOST_SET_FIELDS)
    t.NewString = NewString;
    t.GetStringLength = GetStringLength;
    t.GetStringChars = GetStringChars;
    t.ReleaseStringChars = ReleaseStringChars;
    t.NewStringUTF = NewStringUTF;
    t.GetStringUTFLength = GetStringUTFLength;
    t.GetStringUTFChars = GetStringUTFChars;
    t.ReleaseStringUTFChars = ReleaseStringUTFChars;
    t.GetArrayLength = GetArrayLength;
    t.NewObjectArray = NewObjectArray;
    t.GetObjectArrayElement = GetObjectArrayElement;
    t.SetObjectArrayElement = SetObjectArrayElement;
// Has to name the same five functions as WINHOST_ARRAYS, or a slot would stay null.
#define WINHOST_SET_ARRAYS(Type, ...)                              \
    t.New##Type##Array = New##Type##Array;                         \
    t.Get##Type##ArrayElements = Get##Type##ArrayElements;         \
    t.Release##Type##ArrayElements = Release##Type##ArrayElements; \
    t.Get##Type##ArrayRegion = Get##Type##ArrayRegion;             \
    t.Set##Type##ArrayRegion = Set##Type##ArrayRegion;
    WINHOST_PRIMITIVES(WINHOST_SET_ARRAYS)
    t.RegisterNatives = RegisterNatives;
    t.UnregisterNatives = UnregisterNatives;
    t.MonitorEnter = MonitorEnter;
    t.MonitorExit = MonitorExit;
    t.GetJavaVM = GetJavaVM;
    t.GetStringRegion = GetStringRegion;
    t.GetStringUTFRegion = GetStringUTFRegion;
    t.GetPrimitiveArrayCritical = GetPrimitiveArrayCritical;
    t.ReleasePrimitiveArrayCritical = ReleasePrimitiveArrayCritical;
    t.GetStringCritical = GetStringCritical;
    t.ReleaseStringCritical = ReleaseStringCritical;
    t.NewWeakGlobalRef = NewWeakGlobalRef;
    t.DeleteWeakGlobalRef = DeleteWeakGlobalRef;
    t.ExceptionCheck = ExceptionCheck;
    t.NewDirectByteBuffer = NewDirectByteBuffer;
    t.GetDirectBufferAddress = GetDirectBufferAddress;
    t.GetDirectBufferCapacity = GetDirectBufferCapacity;
    t.GetObjectRefType = GetObjectRefType;
    t.GetModule = GetModule;
    return t;
}

// ---- The invocation interface -------------------------------------------------------

Vm* vmOf(JavaVM* vm) {
    // Runs at most once, since the step sets v to null. Only the JVM registered last can be found;
    // for any other JavaVM the result is null, and the invocation functions answer JNI_ERR.
    for (Vm* v = lastVm; v; v = nullptr)
        if (v->javaVm() == vm) return v;
    return nullptr;
}

bool supported(jint version) {
    // Every other number is refused, for instance 0, or a version newer than 10. The two
    // hexadecimal values are versions 9 and 10 in the usual encoding.
    return version == JNI_VERSION_1_1 || version == JNI_VERSION_1_2 || version == JNI_VERSION_1_4 ||
           version == JNI_VERSION_1_6 || version == JNI_VERSION_1_8 || version == 0x00090000 ||
           version == 0x000A0000;
}

// The library cannot end the JVM: the call has no effect and says so by its result.
jint JNICALL DestroyJavaVM(JavaVM*) { return JNI_ERR; }

jint attachCurrent(JavaVM* javaVm, void** penv, void* args, const char* how) {
    Vm* vm = vmOf(javaVm);
    if (!vm || !penv) return JNI_ERR;
    (void)args;
    // A thread already attached gets the env it has, so attaching twice is harmless and makes no
    // second Thread. The text in how is used only for a thread attached here.
    Thread* t = vm->currentIfAttached();
    if (!t) t = &vm->attach(how, true);
    *penv = &t->env.env;
    return JNI_OK;
}

jint JNICALL AttachCurrentThread(JavaVM* vm, void** penv, void* args) {
    return attachCurrent(vm, penv, args, "a thread attached by AttachCurrentThread");
}

jint JNICALL AttachCurrentThreadAsDaemon(JavaVM* vm, void** penv, void* args) {
    // Differs from the plain form only in the text passed on.
    return attachCurrent(vm, penv, args, "a thread attached by AttachCurrentThreadAsDaemon");
}

jint JNICALL DetachCurrentThread(JavaVM* javaVm) {
    Vm* vm = vmOf(javaVm);
    if (!vm) return JNI_ERR;
    Thread* t = vm->currentIfAttached();
    if (!t) return JNI_EDETACHED;
    // A thread inside a native method still has Java frames to return to, so detaching it now
    // would end its env and its references under that native.
    if (!t->natives.empty()) {
        vm->violation(t, "DetachCurrentThread", "a thread that runs a native method detached itself");
        return JNI_ERR;
    }
    // Afterwards an env kept from this thread is refused by Entry, which sees the detached flag.
    vm->detach(*t);
    return JNI_OK;
}

jint JNICALL GetEnv(JavaVM* javaVm, void** penv, jint version) {
    Vm* vm = vmOf(javaVm);
    if (!vm || !penv) return JNI_ERR;
    // The version is tested before the thread, so an unsupported one gives JNI_EVERSION even on a
    // thread that is not attached.
    if (!supported(version)) {
        *penv = nullptr;
        return JNI_EVERSION;
    }
    // Only asks and never attaches, so a library can use it to learn whether it has to attach, and
    // later detach, the thread itself. The env is set to null when there is none.
    Thread* t = vm->currentIfAttached();
    *penv = t ? &t->env.env : nullptr;
    return t ? JNI_OK : JNI_EDETACHED;
}

}  // namespace

const JNINativeInterface_* jniFunctions() {
    // Built on the first call, once even if several threads arrive together, and kept until the
    // process ends, so the pointer can be shared by the envs of all threads.
    static const JNINativeInterface_ table = makeTable();
    return &table;
}

// Sets only the five functions. The reserved members keep what the caller put there, so the caller
// should start from a zeroed table.
void fillInvokeInterface(JNIInvokeInterface_& table) {
    table.DestroyJavaVM = DestroyJavaVM;
    table.AttachCurrentThread = AttachCurrentThread;
    table.DetachCurrentThread = DetachCurrentThread;
    table.GetEnv = GetEnv;
    table.AttachCurrentThreadAsDaemon = AttachCurrentThreadAsDaemon;
}

// Replaces the one registered before. Until it is called, the invocation functions know no JVM and
// return JNI_ERR, and a JNIEnv that is not recognised goes unreported.
void registerVm(Vm* vm) { lastVm = vm; }

}  // namespace winhost

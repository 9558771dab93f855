// A small Java virtual machine without bytecode: classes declared in a table
// of its own, objects that hold their fields, Java threads with local frames,
// and the JNI function table that the library under test calls, checked as
// strictly as -Xcheck:jni and more (see jni_functions.cpp). Nothing is ever
// collected: an object lives as long as the process, so that a reference the
// library keeps too long is caught by its handle, never by freed memory.
#pragma once
#include <jni.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace winhost {

struct Class;
struct Object;
struct Thread;
class Vm;

// Access flags as the class file has them.
enum : int {
    kPublic = 0x0001,
    kPrivate = 0x0002,
    kStatic = 0x0008,
    kFinal = 0x0010,
    kNative = 0x0100,
    kInterface = 0x0200,
    kAbstract = 0x0400,
};

// One Java value. `type` is the signature letter (Z B C S I J F D, L for any
// reference, V for none); the narrow integers are held in `i`.
struct Value {
    char type = 'V';
    union {
        int32_t i;
        int64_t j;
        float f;
        double d;
        Object* l;
    };
    Value() : j(0) {}
    static Value z(bool v) { return make('Z', v ? 1 : 0); }
    static Value b(int8_t v) { return make('B', v); }
    static Value c(uint16_t v) { return make('C', v); }
    static Value s(int16_t v) { return make('S', v); }
    static Value i32(int32_t v) { return make('I', v); }
    static Value i64(int64_t v) {
        Value x;
        x.type = 'J';
        x.j = v;
        return x;
    }
    static Value f32(float v) {
        Value x;
        x.type = 'F';
        x.f = v;
        return x;
    }
    static Value f64(double v) {
        Value x;
        x.type = 'D';
        x.d = v;
        return x;
    }
    static Value ref(Object* o) {
        Value x;
        x.type = 'L';
        x.l = o;
        return x;
    }

private:
    static Value make(char t, int32_t v) {
        Value x;
        x.type = t;
        x.i = v;
        return x;
    }
};

struct Field {
    Class* owner = nullptr;
    std::string name;
    std::string sig;
    int access = 0;
    int slot = -1;      // instance fields: index into Object::fields
    Value staticValue;  // static fields
    Object* reflected = nullptr;
    bool isStatic() const { return (access & kStatic) != 0; }
};

// What a method does when Java code (the host) or JNI calls it: the host's
// own implementation. `self` is null for a static method.
using Body = std::function<Value(Thread&, Object* self, const std::vector<Value>& args)>;

struct Method {
    Class* owner = nullptr;
    std::string name;
    std::string sig;
    int access = 0;
    std::vector<std::string> params;  // parameter descriptors
    std::string ret;                  // return descriptor
    Body body;
    Object* reflected = nullptr;
    // A native method: the library's function, linked on first call by the
    // JVM's rule (see native_call.cpp).
    void* entry = nullptr;
    std::string linkedAs;
    bool isStatic() const { return (access & kStatic) != 0; }
    bool isNative() const { return (access & kNative) != 0; }
    bool isConstructor() const { return name == "<init>"; }
    // Bytes of arguments a native of this method takes on 32-bit x86: the
    // JNIEnv*, the receiver (object or class), then 8 for each long and
    // double and 4 for everything else.
    int argumentBytes() const;
};

struct Class {
    std::string name;  // internal form: "vorn/x/Y", "[Lvorn/x/Y;", "[I"; a primitive: "int"
    Class* super = nullptr;
    int access = kPublic;
    char primitive = 0;          // 'I', 'D', ... for the classes of the primitive types
    Class* component = nullptr;  // arrays
    std::vector<std::unique_ptr<Field>> fields;
    std::vector<std::unique_ptr<Method>> methods;
    int slots = 0;  // instance fields, the superclasses' included
    Object* mirror = nullptr;
    Object* loader = nullptr;  // null: the boot loader
    bool isArray() const { return component != nullptr; }
    bool isPrimitive() const { return primitive != 0; }
    bool isInterface() const { return (access & kInterface) != 0; }
    bool isAbstract() const { return (access & kAbstract) != 0; }
    bool isSubclassOf(const Class* other) const;
    // The descriptor of this class as a field type: "Lvorn/x/Y;", "[I", "I".
    std::string descriptor() const;
    // "vorn.x.Y", "[Lvorn.x.Y;" as Class.getName says it.
    std::string javaName() const;
    Field* declaredField(std::string_view name, std::string_view sig) const;
    Method* declaredMethod(std::string_view name, std::string_view sig) const;
};

struct Object {
    Class* cls = nullptr;
    std::vector<Value> fields;
    std::u16string text;              // java/lang/String
    std::vector<Object*> elements;    // arrays of references
    std::vector<Value> values;        // arrays of primitives
    Class* mirrorOf = nullptr;        // java/lang/Class
    Method* method = nullptr;         // java/lang/reflect/Constructor and Method
    Field* field = nullptr;           // java/lang/reflect/Field
    std::vector<Object*> suppressed;  // java/lang/Throwable
    void* address = nullptr;          // direct buffers
    int64_t capacity = 0;
    uint32_t hash = 0;

    Value& operator[](std::string_view fieldName);
    const Value& operator[](std::string_view fieldName) const;
    size_t length() const { return cls->component->isPrimitive() ? values.size() : elements.size(); }
};

// A JNI reference as the library holds it: jobject points at one of these.
enum class RefKind : uint8_t { kLocal, kGlobal, kWeak };
struct Ref {
    uint32_t magic = 0;
    RefKind kind = RefKind::kLocal;
    bool live = false;
    Thread* owner = nullptr;  // local references
    uint64_t frame = 0;       // local references: the frame's serial number
    Object* object = nullptr;
    const char* ended = nullptr;  // how it stopped being valid
};

struct Frame {
    uint64_t serial = 0;
    size_t capacity = 0;
    size_t live = 0;
    std::vector<Ref*> refs;
    bool native = false;  // the frame of a native method's call (not PushLocalFrame's)
    bool warned = false;
};

// The JNIEnv of one thread: what the library gets, and what leads back to the thread.
struct HostEnv {
    JNIEnv_ env;
    uint32_t magic;
    Thread* thread;
};

struct Thread {
    Vm* vm = nullptr;
    HostEnv env{};
    uint32_t osId = 0;
    std::string name;
    std::vector<Frame> frames;
    std::vector<std::string> natives;  // the native methods running on it, innermost last
    Object* pending = nullptr;         // the pending exception
    std::string uncheckedAfter;        // a Call...Method after which no exception check came yet
    bool attachedThroughJni = false;
    bool detached = false;
    std::string currentNative() const {
        return natives.empty() ? "(a thread in no native method)" : natives.back();
    }
};

struct Violation {
    std::string function;  // the JNI function, or the JVM's own step ("the call of Java_...")
    std::string native;    // the native method that called the function; empty for a step
    std::string what;
    uint32_t thread = 0;
    std::string text() const {
        return native.empty() ? function + ": " + what : function + " called by " + native + ": " + what;
    }
};

// What the JVM does with DefineClass: this one runs no bytecode.
constexpr const char* kDefineClassRefusal = "this JVM runs no bytecode and defines no classes";

class Vm {
public:
    Vm();
    ~Vm();
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;

    // ---- Classes ----------------------------------------------------------
    // The class of an internal name ("vorn/x/Y", "[Lvorn/x/Y;", "[I"), null
    // when this JVM has none.
    Class* findClass(std::string_view internalName);
    // As findClass, for the host's own use: a missing class is a fault of the host.
    Class& cls(std::string_view internalName);
    Class* arrayOf(Class* component);
    // The class of a field descriptor ("I", "Lx;", "[Lx;").
    Class* classOfDescriptor(std::string_view descriptor);
    bool isMethod(const void* id) const { return methodIds_.count(id) != 0; }
    bool isField(const void* id) const { return fieldIds_.count(id) != 0; }
    Object* serverLoader() const { return serverLoader_; }
    // Every native unlinked (the library that had them was released).
    void unlinkNatives();
    // Classes of the host's own that a test adds (a class with natives to call).
    Class& defineHostClass(const std::string& name, const std::string& super);
    Method& addMethod(Class& c, const std::string& name, const std::string& sig, int access, Body body = {});
    Field& addField(Class& c, const std::string& name, const std::string& sig, int access = kPublic);

    // ---- Objects ------------------------------------------------------------
    Object* allocate(Class* c);
    Object* string(std::u16string_view text);
    Object* array(Class* component, std::vector<Object*> elements);
    Object* mirror(Class* c) const { return c->mirror; }
    // Runs the constructor of `className` with `signature` on `args`, as
    // Java's `new` would, checking the arguments against the signature.
    Object* construct(std::string_view className, std::string_view signature, std::vector<Value> args);
    // A throwable of `className` with `message` (its (String) constructor).
    Object* throwable(std::string_view className, const std::u16string& message);
    bool isInstance(const Object* o, const Class* c) const;
    // Throws `className` with `message` into `t` (as the JVM's own errors are).
    void raise(Thread& t, std::string_view className, const std::string& message);
    // Calls `m` as Java would (virtual dispatch for instance methods).
    Value invoke(Thread& t, Method& m, Object* self, const std::vector<Value>& args);
    // toString() of a throwable as Java prints it: "java.lang.X: message".
    std::string describe(Object* throwable);

    // ---- Threads --------------------------------------------------------------
    // The calling thread as a Java thread, attached on first use.
    Thread& current();
    // The calling thread if it is attached, else null.
    Thread* currentIfAttached();
    Thread& attach(const std::string& name, bool throughJni);
    void detach(Thread& t);
    JavaVM* javaVm() { return &javaVm_; }

    // ---- References -----------------------------------------------------------
    jobject newLocal(Thread& t, Object* o);
    jobject newGlobal(Object* o, RefKind kind);
    // The object behind `ref` on thread `t` for JNI function `fn`: a
    // violation (and null) when it is no valid reference of this thread.
    Object* deref(Thread& t, jobject ref, const char* fn);
    Ref* refOf(const void* ref) const;  // null when `ref` is no reference of this JVM
    void pushFrame(Thread& t, size_t capacity, bool native);
    void popFrame(Thread& t);
    size_t liveGlobals(RefKind kind) const;
    std::vector<Object*> globalsHeld(RefKind kind) const;

    // ---- Checks ---------------------------------------------------------------------
    void violation(Thread* t, const std::string& function, const std::string& what);
    // A violation found by the JVM's own step (linking, calling, returning from a native).
    void stepViolation(const std::string& step, const std::string& what);
    std::vector<Violation> violations() const;
    size_t violationCount() const;
    void clearViolations();
    // Outstanding Get...Chars copies (a Get without its Release).
    size_t outstandingCopies() const;
    std::vector<std::string> outstandingCopyReport() const;

    // ---- System properties ------------------------------------------------------------
    std::u16string property(const std::u16string& key) const;
    bool hasProperty(const std::u16string& key) const;
    void setProperty(const std::u16string& key, const std::u16string& value);

    // The one lock of this JVM: every JNI function holds it (they never block).
    std::recursive_mutex mutex;

    // Set by whoever links natives (native_call.cpp).
    std::function<void*(Method&)> linker;

    // Bookkeeping of the copies that GetStringChars and GetStringUTFChars hand out.
    struct Copy {
        Object* string;
        bool utf;
    };
    std::unordered_map<const void*, Copy> copies;

    static Vm* of(JNIEnv* env);

private:
    void buildClasses();
    void buildJdkClasses();
    void buildServerClasses();
    Class& declare(const std::string& name, const std::string& super, int access = kPublic);
    void finish(Class& c);
    Ref* newRef();
    void endLocal(Ref* r, const char* how);

    std::map<std::string, std::unique_ptr<Class>, std::less<>> classes_;
    std::unordered_set<const void*> methodIds_;
    std::unordered_set<const void*> fieldIds_;
    std::vector<std::unique_ptr<Object>> heap_;
    std::vector<std::unique_ptr<Ref[]>> refChunks_;
    std::vector<Ref*> chunkStarts_;  // sorted
    size_t chunkUsed_ = 0;
    std::vector<Ref*> globals_;
    std::map<uint32_t, std::unique_ptr<Thread>> threads_;
    std::vector<Violation> violations_;
    std::map<std::u16string, std::u16string> properties_;
    Object* serverLoader_ = nullptr;
    uint64_t frameSerial_ = 0;
    uint32_t nextHash_ = 0x1000;
    JavaVM javaVm_{};
    JNIInvokeInterface_ invoke_{};
    friend struct Natives;
};

// The function table every HostEnv points at (jni_functions.cpp).
const JNINativeInterface_* jniFunctions();
// The invocation interface's functions (jni_functions.cpp).
void fillInvokeInterface(JNIInvokeInterface_& table);
// The JVM that an env this JVM never gave out is reported to.
void registerVm(Vm* vm);

constexpr uint32_t kRefMagic = 0x52454631;  // "REF1"
constexpr uint32_t kEnvMagic = 0x454E5631;  // "ENV1"

// Text helpers.
std::string utf8(std::u16string_view text);
std::u16string utf16(std::string_view utf8Text);
// Parses a method descriptor "(...)R" into parameter descriptors and the return
// descriptor; false when it is malformed.
bool parseMethodDescriptor(std::string_view sig, std::vector<std::string>& params, std::string& ret);
bool validFieldDescriptor(std::string_view d);

}  // namespace winhost

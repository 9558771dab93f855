#include "vm/vm.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace winhost {

// ---- Text ---------------------------------------------------------------------

std::string utf8(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string utf16(std::string_view s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        uint32_t v = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) {
            v = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            v = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3F);
            n = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
            v = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3F);
            n = 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < s.size()) {
            v = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) |
                (s[i + 3] & 0x3F);
            n = 4;
        }
        if (v >= 0x10000) {
            v -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(v);
        }
        i += n;
    }
    return out;
}

namespace {

// One field descriptor at the start of `d`; its length, 0 when there is none.
size_t descriptorLength(std::string_view d) {
    size_t i = 0;
    while (i < d.size() && d[i] == '[') ++i;
    if (i >= d.size()) return 0;
    switch (d[i]) {
        case 'Z':
        case 'B':
        case 'C':
        case 'S':
        case 'I':
        case 'J':
        case 'F':
        case 'D':
            return i + 1;
        case 'L': {
            const size_t end = d.find(';', i);
            if (end == std::string_view::npos || end == i + 1) return 0;
            for (size_t k = i + 1; k < end; ++k)
                if (d[k] == '.' || d[k] == '[') return 0;
            return end + 1;
        }
        default:
            return 0;
    }
}

}  // namespace

bool validFieldDescriptor(std::string_view d) {
    const size_t n = descriptorLength(d);
    return n != 0 && n == d.size();
}

bool parseMethodDescriptor(std::string_view sig, std::vector<std::string>& params, std::string& ret) {
    params.clear();
    if (sig.empty() || sig[0] != '(') return false;
    size_t i = 1;
    while (i < sig.size() && sig[i] != ')') {
        const size_t n = descriptorLength(sig.substr(i));
        if (n == 0) return false;
        params.emplace_back(sig.substr(i, n));
        i += n;
    }
    if (i >= sig.size()) return false;
    const std::string_view r = sig.substr(i + 1);
    if (r != "V" && !validFieldDescriptor(r)) return false;
    ret = std::string(r);
    return true;
}

// ---- Classes ------------------------------------------------------------------

int Method::argumentBytes() const {
    int bytes = 8;  // JNIEnv* and the receiver
    for (const std::string& p : params) bytes += (p == "J" || p == "D") ? 8 : 4;
    return bytes;
}

bool Class::isSubclassOf(const Class* other) const {
    if (this == other) return true;
    if (!other) return false;
    if (isPrimitive() || other->isPrimitive()) return false;
    if (other->name == "java/lang/Object") return true;
    if (isArray()) {
        if (!other->isArray()) return false;
        if (component->isPrimitive() || other->component->isPrimitive()) return component == other->component;
        return component->isSubclassOf(other->component);
    }
    for (const Class* c = super; c; c = c->super)
        if (c == other) return true;
    return false;
}

std::string Class::descriptor() const {
    if (isPrimitive()) return std::string(1, primitive);
    if (isArray()) return name;
    return "L" + name + ";";
}

std::string Class::javaName() const {
    std::string n = name;
    std::replace(n.begin(), n.end(), '/', '.');
    return n;
}

Field* Class::declaredField(std::string_view n, std::string_view s) const {
    for (const auto& f : fields)
        if (f->name == n && f->sig == s) return f.get();
    return nullptr;
}

Method* Class::declaredMethod(std::string_view n, std::string_view s) const {
    for (const auto& m : methods)
        if (m->name == n && m->sig == s) return m.get();
    return nullptr;
}

Value& Object::operator[](std::string_view fieldName) {
    for (Class* c = cls; c; c = c->super)
        for (const auto& f : c->fields)
            if (!f->isStatic() && f->name == fieldName) return fields[static_cast<size_t>(f->slot)];
    throw std::logic_error("no field " + std::string(fieldName) + " in " + cls->name);
}

const Value& Object::operator[](std::string_view fieldName) const {
    return const_cast<Object&>(*this)[fieldName];
}

Vm::Vm() {
    fillInvokeInterface(invoke_);
    javaVm_.functions = &invoke_;
    registerVm(this);
    buildClasses();
    properties_[u"java.version"] = u"17.0";
    properties_[u"java.vm.name"] = u"winhost";
    properties_[u"os.name"] = u"Windows 10";
    properties_[u"os.arch"] = u"x86";
    properties_[u"sun.arch.data.model"] = u"32";
    properties_[u"line.separator"] = u"\r\n";
}

Vm::~Vm() = default;

Class& Vm::declare(const std::string& name, const std::string& super, int access) {
    auto c = std::make_unique<Class>();
    c->name = name;
    c->access = access;
    if (!super.empty()) c->super = &cls(super);
    Class& made = *c;
    classes_[name] = std::move(c);
    return made;
}

Class& Vm::defineHostClass(const std::string& name, const std::string& super) {
    Class& c = declare(name, super.empty() ? "java/lang/Object" : super);
    c.loader = serverLoader_;
    finish(c);
    return c;
}

Field& Vm::addField(Class& c, const std::string& name, const std::string& sig, int access) {
    auto f = std::make_unique<Field>();
    f->owner = &c;
    f->name = name;
    f->sig = sig;
    f->access = access;
    f->staticValue.type = sig[0] == '[' ? 'L' : sig[0];
    Field& made = *f;
    fieldIds_.insert(&made);
    c.fields.push_back(std::move(f));
    return made;
}

Method& Vm::addMethod(Class& c, const std::string& name, const std::string& sig, int access, Body body) {
    auto m = std::make_unique<Method>();
    m->owner = &c;
    m->name = name;
    m->sig = sig;
    m->access = access;
    if (!parseMethodDescriptor(sig, m->params, m->ret))
        throw std::logic_error("host: malformed descriptor " + sig + " for " + c.name + "." + name);
    m->body = std::move(body);
    Method& made = *m;
    methodIds_.insert(&made);
    c.methods.push_back(std::move(m));
    return made;
}

// Lays out the instance fields (after the superclass's) and makes the mirror.
void Vm::finish(Class& c) {
    int slot = c.super ? c.super->slots : 0;
    for (auto& f : c.fields)
        if (!f->isStatic()) f->slot = slot++;
    c.slots = slot;
    if (!c.mirror && classes_.count("java/lang/Class")) {
        Object* m = allocate(&cls("java/lang/Class"));
        m->mirrorOf = &c;
        c.mirror = m;
    }
}

Class* Vm::findClass(std::string_view name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto it = classes_.find(name);
    if (it != classes_.end()) return it->second.get();
    if (!name.empty() && name[0] == '[') {
        if (!validFieldDescriptor(name)) return nullptr;
        Class* component = classOfDescriptor(name.substr(1));
        return component ? arrayOf(component) : nullptr;
    }
    return nullptr;
}

void Vm::unlinkNatives() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (auto& [name, c] : classes_)
        for (auto& m : c->methods) {
            m->entry = nullptr;
            m->linkedAs.clear();
        }
}

Class& Vm::cls(std::string_view name) {
    Class* c = findClass(name);
    if (!c) throw std::logic_error("host: no class " + std::string(name));
    return *c;
}

Class* Vm::classOfDescriptor(std::string_view d) {
    if (d.size() == 1) {
        static const std::pair<char, const char*> kPrimitives[] = {
            {'Z', "boolean"}, {'B', "byte"},  {'C', "char"},   {'S', "short"}, {'I', "int"},
            {'J', "long"},    {'F', "float"}, {'D', "double"}, {'V', "void"}};
        for (const auto& [letter, name] : kPrimitives)
            if (d[0] == letter) return findClass(name);
        return nullptr;
    }
    if (d[0] == 'L' && d.back() == ';') return findClass(d.substr(1, d.size() - 2));
    if (d[0] == '[') return findClass(d);
    return nullptr;
}

Class* Vm::arrayOf(Class* component) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const std::string name = "[" + component->descriptor();
    auto it = classes_.find(name);
    if (it != classes_.end()) return it->second.get();
    Class& c = declare(name, "java/lang/Object", kPublic | kFinal | kAbstract);
    c.component = component;
    c.loader = component->loader;
    finish(c);
    return &c;
}

// ---- Objects ------------------------------------------------------------------

Object* Vm::allocate(Class* c) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto o = std::make_unique<Object>();
    o->cls = c;
    o->fields.resize(static_cast<size_t>(c->slots));
    for (Class* k = c; k; k = k->super)
        for (const auto& f : k->fields)
            if (!f->isStatic())
                o->fields[static_cast<size_t>(f->slot)].type = f->sig[0] == '[' ? 'L' : f->sig[0];
    o->hash = nextHash_++;
    Object* made = o.get();
    heap_.push_back(std::move(o));
    return made;
}

Object* Vm::string(std::u16string_view text) {
    Object* s = allocate(&cls("java/lang/String"));
    s->text = std::u16string(text);
    return s;
}

Object* Vm::array(Class* component, std::vector<Object*> elements) {
    Object* a = allocate(arrayOf(component));
    a->elements = std::move(elements);
    return a;
}

bool Vm::isInstance(const Object* o, const Class* c) const { return o && o->cls->isSubclassOf(c); }

Object* Vm::construct(std::string_view className, std::string_view signature, std::vector<Value> args) {
    Class& c = cls(className);
    Method* ctor = c.declaredMethod("<init>", signature);
    if (!ctor) throw std::logic_error("host: no constructor " + std::string(signature) + " in " + c.name);
    if (args.size() != ctor->params.size())
        throw std::logic_error("host: wrong argument count for " + c.name + std::string(signature));
    Object* o = allocate(&c);
    Thread& t = current();
    invoke(t, *ctor, o, args);
    return o;
}

Object* Vm::throwable(std::string_view className, const std::u16string& message) {
    return construct(className, "(Ljava/lang/String;)V", {Value::ref(string(message))});
}

void Vm::raise(Thread& t, std::string_view className, const std::string& message) {
    t.pending = throwable(className, utf16(message));
}

Value Vm::invoke(Thread& t, Method& m, Object* self, const std::vector<Value>& args) {
    Method* target = &m;
    if (!m.isStatic() && !m.isConstructor() && self) {
        for (Class* c = self->cls; c; c = c->super) {
            if (Method* o = c->declaredMethod(m.name, m.sig); o && o->body) {
                target = o;
                break;
            }
        }
    }
    if (!target->body) {
        raise(t, "java/lang/AbstractMethodError",
              target->owner->javaName() + "." + target->name + target->sig);
        return Value();
    }
    Value v = target->body(t, self, args);
    if (v.type == 'V' && target->ret != "V") v.type = target->ret[0] == '[' ? 'L' : target->ret[0];
    return v;
}

std::string Vm::describe(Object* throwable) {
    if (!throwable) return "null";
    std::string text = throwable->cls->javaName();
    if (throwable->cls->name == "vorn/eservice/extimp/NativeException") {
        // Its five fields, as the server logs them.
        for (const char* name : {"shortMessage", "detailMessage", "sourceFile", "functionName"}) {
            const Value& v = (*throwable)[name];
            text += std::string(" ") + name + "=" + (v.l ? "\"" + utf8(v.l->text) + "\"" : "null");
        }
        text += " lineNumber=" + std::to_string((*throwable)["lineNumber"].i);
        return text;
    }
    if (isInstance(throwable, findClass("java/lang/Throwable"))) {
        const Value& message = (*throwable)["message"];
        if (message.l) text += ": " + utf8(message.l->text);
    }
    return text;
}

// ---- Threads --------------------------------------------------------------------

Thread& Vm::attach(const std::string& name, bool throughJni) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const uint32_t id = ::GetCurrentThreadId();
    auto& slot = threads_[id];
    if (!slot || slot->detached) {
        slot = std::make_unique<Thread>();
        slot->vm = this;
        slot->osId = id;
        slot->name = name;
        slot->env.env.functions = jniFunctions();
        slot->env.magic = kEnvMagic;
        slot->env.thread = slot.get();
        slot->attachedThroughJni = throughJni;
        // The thread's own frame: what a thread that is in no native method
        // makes (16 references, as JNI grants every frame).
        pushFrame(*slot, 16, false);
    }
    return *slot;
}

Thread& Vm::current() {
    if (Thread* t = currentIfAttached()) return *t;
    char name[40];
    std::snprintf(name, sizeof name, "thread %lu", static_cast<unsigned long>(::GetCurrentThreadId()));
    return attach(name, false);
}

Thread* Vm::currentIfAttached() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto it = threads_.find(::GetCurrentThreadId());
    return it != threads_.end() && !it->second->detached ? it->second.get() : nullptr;
}

void Vm::detach(Thread& t) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    while (!t.frames.empty()) popFrame(t);
    t.detached = true;
}

Vm* Vm::of(JNIEnv* env) {
    auto* host = reinterpret_cast<HostEnv*>(env);
    return host && host->magic == kEnvMagic ? host->thread->vm : nullptr;
}

// ---- References --------------------------------------------------------------

Ref* Vm::newRef() {
    constexpr size_t kChunk = 8192;
    if (refChunks_.empty() || chunkUsed_ == kChunk) {
        refChunks_.push_back(std::make_unique<Ref[]>(kChunk));
        Ref* start = refChunks_.back().get();
        chunkStarts_.insert(std::upper_bound(chunkStarts_.begin(), chunkStarts_.end(), start), start);
        chunkUsed_ = 0;
    }
    Ref* r = &refChunks_.back()[chunkUsed_++];
    r->magic = kRefMagic;
    return r;
}

Ref* Vm::refOf(const void* p) const {
    constexpr size_t kChunk = 8192;
    const auto* ref = static_cast<const Ref*>(p);
    auto it = std::upper_bound(chunkStarts_.begin(), chunkStarts_.end(), ref,
                               [](const Ref* a, const Ref* b) { return a < b; });
    if (it == chunkStarts_.begin()) return nullptr;
    Ref* start = *(it - 1);
    const auto offset = reinterpret_cast<const char*>(ref) - reinterpret_cast<const char*>(start);
    if (offset < 0 || static_cast<size_t>(offset) >= kChunk * sizeof(Ref) || offset % sizeof(Ref) != 0)
        return nullptr;
    Ref* r = start + offset / static_cast<long>(sizeof(Ref));
    return r->magic == kRefMagic ? r : nullptr;
}

jobject Vm::newLocal(Thread& t, Object* o) {
    if (!o) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Ref* r = newRef();
    r->kind = RefKind::kLocal;
    r->live = true;
    r->owner = &t;
    r->object = o;
    Frame& f = t.frames.back();
    r->frame = f.serial;
    f.refs.push_back(r);
    ++f.live;
    return reinterpret_cast<jobject>(r);
}

jobject Vm::newGlobal(Object* o, RefKind kind) {
    if (!o) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Ref* r = newRef();
    r->kind = kind;
    r->live = true;
    r->object = o;
    globals_.push_back(r);
    return reinterpret_cast<jobject>(r);
}

Object* Vm::deref(Thread& t, jobject ref, const char* fn) {
    if (!ref) return nullptr;
    Ref* r = refOf(ref);
    if (!r) {
        violation(&t, fn, "a pointer that is no JNI reference of this JVM");
        return nullptr;
    }
    if (!r->live) {
        violation(&t, fn, std::string("a reference used after ") + r->ended);
        return nullptr;
    }
    if (r->kind == RefKind::kLocal && r->owner != &t) {
        violation(&t, fn, "a local reference of another thread (" + r->owner->name + ")");
        return nullptr;
    }
    return r->object;
}

void Vm::endLocal(Ref* r, const char* how) {
    r->live = false;
    r->ended = how;
}

void Vm::pushFrame(Thread& t, size_t capacity, bool native) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Frame f;
    f.serial = ++frameSerial_;
    f.capacity = capacity;
    f.native = native;
    t.frames.push_back(std::move(f));
}

void Vm::popFrame(Thread& t) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (t.frames.empty()) return;
    Frame& f = t.frames.back();
    const char* how =
        f.native ? "the return of the native method that made it" : "the end of its frame (PopLocalFrame)";
    for (Ref* r : f.refs)
        if (r->live) endLocal(r, how);
    t.frames.pop_back();
}

size_t Vm::liveGlobals(RefKind kind) const {
    size_t n = 0;
    for (const Ref* r : globals_)
        if (r->live && r->kind == kind) ++n;
    return n;
}

std::vector<Object*> Vm::globalsHeld(RefKind kind) const {
    std::vector<Object*> held;
    for (const Ref* r : globals_)
        if (r->live && r->kind == kind) held.push_back(r->object);
    return held;
}

// ---- Checks ------------------------------------------------------------------

void Vm::violation(Thread* t, const std::string& function, const std::string& what) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Violation v;
    v.function = function;
    v.native = t ? t->currentNative() : "(a thread this JVM does not know)";
    v.what = what;
    v.thread = ::GetCurrentThreadId();
    std::fprintf(stderr, "winhost: JNI check: %s\n", v.text().c_str());
    std::fflush(stderr);
    violations_.push_back(std::move(v));
}

void Vm::stepViolation(const std::string& step, const std::string& what) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Violation v;
    v.function = step;
    v.what = what;
    v.thread = ::GetCurrentThreadId();
    std::fprintf(stderr, "winhost: JNI check: %s\n", v.text().c_str());
    std::fflush(stderr);
    violations_.push_back(std::move(v));
}

std::vector<Violation> Vm::violations() const {
    std::lock_guard<std::recursive_mutex> lock(const_cast<std::recursive_mutex&>(mutex));
    return violations_;
}

size_t Vm::violationCount() const {
    std::lock_guard<std::recursive_mutex> lock(const_cast<std::recursive_mutex&>(mutex));
    return violations_.size();
}

void Vm::clearViolations() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    violations_.clear();
}

size_t Vm::outstandingCopies() const {
    std::lock_guard<std::recursive_mutex> lock(const_cast<std::recursive_mutex&>(mutex));
    return copies.size();
}

std::vector<std::string> Vm::outstandingCopyReport() const {
    std::lock_guard<std::recursive_mutex> lock(const_cast<std::recursive_mutex&>(mutex));
    std::vector<std::string> report;
    for (const auto& [pointer, copy] : copies)
        report.push_back(std::string(copy.utf ? "GetStringUTFChars" : "GetStringChars") + " of \"" +
                         utf8(copy.string->text) + "\" never released");
    return report;
}

// ---- Properties ----------------------------------------------------------------

std::u16string Vm::property(const std::u16string& key) const {
    std::lock_guard<std::recursive_mutex> lock(const_cast<std::recursive_mutex&>(mutex));
    auto it = properties_.find(key);
    return it == properties_.end() ? std::u16string() : it->second;
}

bool Vm::hasProperty(const std::u16string& key) const {
    std::lock_guard<std::recursive_mutex> lock(const_cast<std::recursive_mutex&>(mutex));
    return properties_.count(key) != 0;
}

void Vm::setProperty(const std::u16string& key, const std::u16string& value) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    properties_[key] = value;
}

}  // namespace winhost

/*
 * Calls native functions as a 32-bit JVM does and reports where they break the calling convention
 * or the JNI rules. callNative links a method on first use, opens a local frame, flattens the Java
 * arguments into 32-bit words and hands them to winhost_call, whose CallOutcome it checks and
 * turns back into a Java value. callEntry takes the same path for functions whose words are
 * already prepared, such as JNI_OnLoad. Both hold vm.mutex while they change the thread's frames,
 * but not during the native call itself.
 */
#include "host/native_call.h"

#include <cstdio>
#include <cstring>

namespace winhost {

// The call itself, in assembly so that nothing of the compiler's own stack
// handling hides what the callee did with the stack pointer: ESI keeps the
// stack pointer expected after the callee has removed its arguments, EBX and
// EDI carry marks that a conforming callee keeps.
asm(R"(
    .text
    .globl _winhost_call
    .def _winhost_call; .scl 2; .type 32; .endef
_winhost_call:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 12(%ebp), %edx
    movl 16(%ebp), %ecx
    leal 0(,%ecx,4), %ebx
    movl %esp, %eax
    subl %ebx, %eax
    andl $-16, %eax
    addl %ebx, %eax
    movl %eax, %esp
    movl %esp, %esi
1:
    testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%edx,%ecx,4)
    jmp 1b
2:
    movl $0x5A5A5A5A, %edi
    movl $0x3C3C3C3C, %ebx
    call *8(%ebp)
    movl 20(%ebp), %ecx
    movl %eax, 0(%ecx)
    movl %edx, 4(%ecx)
    movl %esp, %eax
    subl %esi, %eax
    movl %eax, 8(%ecx)
    xorl %eax, %eax
    cmpl $0x5A5A5A5A, %edi
    je 3f
    orl $1, %eax
3:
    cmpl $0x3C3C3C3C, %ebx
    je 4f
    orl $2, %eax
4:
    movl %eax, 12(%ecx)
    cmpl $0, 24(%ecx)
    je 5f
    fstpl 16(%ecx)
5:
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace {

// Escapes a name for use in a C symbol. The separator becomes a plain underscore, so a real
// underscore needs its own escape: "my_pkg/Foo" gives "my_1pkg_Foo", and the descriptor "[I" gives
// "_3I".
std::string mangle(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '/')
            out += '_';
        else if (c == '_')
            out += "_1";
        else if (c == ';')
            out += "_2";
        else if (c == '[')
            out += "_3";
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += static_cast<char>(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "_0%04x", c);
            out += hex;
        }
    }
    return out;
}

void checkConvention(Vm& vm, const std::string& name, const CallOutcome& out, int bytes) {
    // espDelta is the stack pointer after the call minus the one expected once all arguments are
    // removed. With 12 bytes pushed, a cdecl callee leaves -12, and one that removes only 8 leaves
    // -4, reported as 12 - 4 = 8. winhost_call restores its own stack from EBP, so the host can go
    // on after a mismatch.
    if (out.espDelta != 0) {
        const std::string what =
            out.espDelta == -bytes ? "the callee removed none of the " + std::to_string(bytes) +
                                         " bytes of arguments: it is not a standard-call (JNICALL) function"
                                   : "the callee removed " + std::to_string(bytes + out.espDelta) +
                                         " bytes of arguments where the JVM pushed " + std::to_string(bytes) +
                                         ": it is declared with other arguments than the Java method has";
        vm.stepViolation("the call of " + name, "the stack pointer moved by " + std::to_string(out.espDelta) +
                                                    " bytes across the call; " + what);
    }
    // Bit 1 stands for EDI and bit 2 for EBX, as winhost_call sets them when its marks have
    // changed.
    if (out.clobbered)
        vm.stepViolation("the call of " + name,
                         std::string("the callee did not keep ") + ((out.clobbered & 1) ? "EDI " : "") +
                             ((out.clobbered & 2) ? "EBX" : "") + ", which the standard call keeps");
}

// Ends the native's frame, and any frame it pushed and left.
void endNativeFrame(Vm& vm, Thread& t, const std::string& name) {
    // Frames above the native one come from PushLocalFrame; each is reported and popped until the
    // native's own frame is on top.
    while (!t.frames.empty() && !t.frames.back().native) {
        vm.stepViolation("the return of " + name, "a PushLocalFrame without its PopLocalFrame");
        vm.popFrame(t);
    }
    vm.popFrame(t);
}

}  // namespace

std::string jniShortName(const Method& m) { return "Java_" + mangle(m.owner->name) + "_" + mangle(m.name); }

// Only the parameter descriptors go into the suffix, not the return type: run(int, String) ends in
// "__ILjava_lang_String_2".
std::string jniLongName(const Method& m) {
    std::string params;
    for (const std::string& p : m.params) params += p;
    return jniShortName(m) + "__" + mangle(params);
}

NativeResult callNative(Vm& vm, Method& m, Object* receiver, const std::vector<Value>& args) {
    Thread& t = vm.current();
    NativeResult r;
    // The address is kept in the method, so linking happens once. A failed lookup leaves entry
    // null and is tried again at the next call.
    if (!m.entry && vm.linker) m.entry = vm.linker(m);
    if (!m.entry) {
        r.thrown = vm.throwable("java/lang/UnsatisfiedLinkError",
                                utf16("'" + m.ret + " " + m.owner->javaName() + "." + m.name + m.sig + "'"));
        // No frame has been pushed yet, so there is nothing to undo here.
        return r;
    }
    const std::string& name = m.linkedAs;
    {
        // Another thread may read the natives of this one (to name it in a report).
        std::lock_guard<std::recursive_mutex> lock(vm.mutex);
        // Pushed before any newLocal, so that the handles made below belong to this frame and end
        // with it. JNI promises a native room for 16 local references.
        vm.pushFrame(t, 16, true);
        t.natives.push_back(name);
    }
    std::vector<uint32_t> words;
    words.push_back(reinterpret_cast<uint32_t>(&t.env.env));
    // A static native receives its class as the second argument, an instance native the receiver.
    words.push_back(reinterpret_cast<uint32_t>(vm.newLocal(t, m.isStatic() ? m.owner->mirror : receiver)));
    for (size_t k = 0; k < m.params.size(); ++k) {
        // An argument missing from args is passed as a default Value, which keeps the word count
        // in line with the signature.
        const Value& v = k < args.size() ? args[k] : Value();
        switch (m.params[k][0]) {
            case 'Z':
                words.push_back(v.i ? 1u : 0u);
                break;
            case 'B':
                // Narrow signed types are sign-extended to a full stack slot: a byte of -1 is
                // pushed as 0xFFFFFFFF.
                words.push_back(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v.i))));
                break;
            case 'C':
                // A char is unsigned and is zero-extended: 0xFFFF is pushed as 0x0000FFFF.
                words.push_back(static_cast<uint16_t>(v.i));
                break;
            case 'S':
                words.push_back(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v.i))));
                break;
            case 'I':
                words.push_back(static_cast<uint32_t>(v.i));
                break;
            case 'F': {
                uint32_t bits;
                // Copies the bit pattern, as a cast would convert the number: 1.0f has to go out
                // as 0x3F800000, not as 1.
                std::memcpy(&bits, &v.f, 4);
                words.push_back(bits);
                break;
            }
            case 'J':
            case 'D': {
                uint64_t bits;
                // Serves both long and double, and so relies on Value keeping the two in the same
                // storage.
                std::memcpy(&bits, &v.j, 8);
                // Low word first: winhost_call pushes from the last word to the first, so the low
                // half ends up at the lower address, as a little-endian 64-bit argument requires.
                words.push_back(static_cast<uint32_t>(bits));
                words.push_back(static_cast<uint32_t>(bits >> 32));
                break;
            }
            default:
                words.push_back(reinterpret_cast<uint32_t>(vm.newLocal(t, v.l)));
                break;
        }
    }
    // The receiver and the arguments are the JVM's handles, not references the
    // native made: they do not count against the frame's capacity.
    {
        std::lock_guard<std::recursive_mutex> lock(vm.mutex);
        t.frames.back().live = 0;
    }
    CallOutcome out;
    // Floating results come back on the x87 stack. winhost_call pops st0 only when this is set; an
    // unpopped value would stay on that stack, and popping after another return type would read an
    // empty register.
    out.returnsFloat = (m.ret == "F" || m.ret == "D") ? 1 : 0;
    // The mutex is free here, so other threads can use the VM while the native runs or blocks.
    winhost_call(m.entry, words.data(), static_cast<uint32_t>(words.size()), &out);
    checkConvention(vm, name, out, m.argumentBytes());

    std::lock_guard<std::recursive_mutex> lock(vm.mutex);
    switch (m.ret[0]) {
        case 'V':
            break;
        case 'Z':
            // Only the low byte of EAX is defined for a jboolean. An EAX of 0x12345600 therefore
            // means false.
            r.value = Value::z((out.eax & 0xFF) != 0);
            break;
        case 'B':
            r.value = Value::b(static_cast<int8_t>(out.eax & 0xFF));
            break;
        case 'C':
            r.value = Value::c(static_cast<uint16_t>(out.eax & 0xFFFF));
            break;
        case 'S':
            r.value = Value::s(static_cast<int16_t>(out.eax & 0xFFFF));
            break;
        case 'I':
            r.value = Value::i32(static_cast<int32_t>(out.eax));
            break;
        case 'J':
            // A 64-bit integer returns with its high half in EDX and its low half in EAX.
            r.value = Value::i64(static_cast<int64_t>((static_cast<uint64_t>(out.edx) << 32) | out.eax));
            break;
        case 'F':
            r.value = Value::f32(static_cast<float>(out.st0));
            break;
        case 'D':
            r.value = Value::f64(out.st0);
            break;
        default: {
            Object* o = nullptr;
            if (out.eax) {
                // The reference has to be resolved before endNativeFrame, which ends the local
                // references of this call. A result that fails one of the checks below leaves o
                // null.
                Ref* ref = vm.refOf(reinterpret_cast<const void*>(out.eax));
                if (!ref)
                    vm.stepViolation("the return of " + name,
                                     "a result that is no JNI reference of this JVM");
                else if (!ref->live)
                    vm.stepViolation(
                        "the return of " + name,
                        std::string("a result reference that is no longer valid (after ") + ref->ended + ")");
                else if (ref->kind == RefKind::kLocal && ref->owner != &t)
                    vm.stepViolation("the return of " + name,
                                     "a local reference of another thread as its result");
                else
                    o = ref->object;
            }
            Class* declared = vm.classOfDescriptor(m.ret);
            // A null result fits every declared type. An object of the wrong class is reported but
            // still handed on as the value.
            if (o && !vm.isInstance(o, declared))
                vm.stepViolation("the return of " + name,
                                 "a result of " + o->cls->javaName() + " where " + m.ret + " is declared");
            r.value = Value::ref(o);
            break;
        }
    }
    // The exception moves from the thread into the result, so the caller decides what to do with
    // it and the thread starts its next call with none pending.
    r.thrown = t.pending;
    t.pending = nullptr;
    t.uncheckedAfter.clear();
    endNativeFrame(vm, t, name);
    t.natives.pop_back();
    return r;
}

// Runs an entry point that is no Java method. The words go out as given, without environment,
// receiver or handles, and expectedBytes must be four times their number: 8 for the two arguments
// of JNI_OnLoad.
NativeResult callEntry(Vm& vm, const std::string& name, void* entry, const std::vector<uint32_t>& words,
                       int expectedBytes) {
    Thread& t = vm.current();
    {
        std::lock_guard<std::recursive_mutex> lock(vm.mutex);
        vm.pushFrame(t, 16, true);
        t.natives.push_back(name);
    }
    CallOutcome out;
    winhost_call(entry, words.data(), static_cast<uint32_t>(words.size()), &out);
    checkConvention(vm, name, out, expectedBytes);
    std::lock_guard<std::recursive_mutex> lock(vm.mutex);
    NativeResult r;
    // EAX is taken as an int whatever the function returns; for a void function the value means
    // nothing and only thrown counts.
    r.value = Value::i32(static_cast<int32_t>(out.eax));
    r.thrown = t.pending;
    t.pending = nullptr;
    t.uncheckedAfter.clear();
    // Leaves the frame pushed above, so local references made during the call do not outlive it.
    endNativeFrame(vm, t, name);
    t.natives.pop_back();
    return r;
}

}  // namespace winhost

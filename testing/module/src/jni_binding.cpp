// Natives of vorn.testkit.TestModule, vorn.testkit.ModuleDriver and
// vorn.testkit.AddressSpace. The Java test kit loads this module with
// System.load; the library later maps the same file, so both see the same
// scripts, call log and ledger.
#include <jni.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "../testmodule_control.h"
#include "state.h"

using namespace testmodule;

namespace {

// A Java byte[] as native text (terminated); `present` false for null.
struct Bytes {
    std::string text;
    // Keeps a null array apart from an empty one: text is empty for both, but only the null one
    // makes get() return a null pointer.
    bool present = false;
    Bytes(JNIEnv* env, jbyteArray array) {
        if (!array) return;
        present = true;
        const jsize n = env->GetArrayLength(array);
        text.resize(static_cast<size_t>(n));
        if (n) env->GetByteArrayRegion(array, 0, n, reinterpret_cast<jbyte*>(&text[0]));
    }
    // The pointer lives no longer than this object, so callers keep the Bytes in a local until the
    // call that uses it returns. A zero byte inside the array ends the text early for a reader of
    // C strings.
    const char* get() const { return present ? text.c_str() : nullptr; }
};

// Copies native bytes into a new Java array. Null comes back when the array cannot be allocated,
// with the Java exception pending; n has to fit a jsize.
jbyteArray toJava(JNIEnv* env, const void* data, size_t n) {
    jbyteArray a = env->NewByteArray(static_cast<jsize>(n));
    if (a && n) env->SetByteArrayRegion(a, 0, static_cast<jsize>(n), static_cast<const jbyte*>(data));
    return a;
}

// Going through intptr_t keeps the round trip exact where pointers are narrower than jlong. A
// 32-bit address 0x80001000 reaches Java as a negative number and still converts back to the same
// pointer; null is 0 both ways.
void* pointerOf(jlong address) { return reinterpret_cast<void*>(static_cast<intptr_t>(address)); }
jlong addressOf(const void* p) { return static_cast<jlong>(reinterpret_cast<intptr_t>(p)); }

// ---- AddressSpace ----
// The soft RLIMIT_AS as it was before the first limit(); restore() puts it
// back. The hard limit is never touched, so the soft one can always go back up.
std::mutex limitMutex;
// Both fields are used under limitMutex; savedLimit means something only while limited is true.
bool limited = false;
struct rlimit64 savedLimit {};

// The virtual size of the process in bytes (first field of /proc/self/statm,
// in pages); 0 when it cannot be read.
uint64_t virtualSize() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long pages = 0;
    const int n = std::fscanf(f, "%llu", &pages);
    std::fclose(f);
    if (n != 1) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Only leaves the exception pending: native code runs on, so callers return at once after it. If
// the class lookup fails, the exception from FindClass is pending instead.
void throwIllegalState(JNIEnv* env, const std::string& message) {
    jclass c = env->FindClass("java/lang/IllegalStateException");
    if (c) env->ThrowNew(c, message.c_str());
}

}  // namespace

extern "C" {

// ---- TestModule -----------------------------------------------------------------

JNIEXPORT void JNICALL Java_vorn_testkit_TestModule_nReset(JNIEnv*, jclass) { tm_reset(); }

JNIEXPORT jint JNICALL Java_vorn_testkit_TestModule_nScript(JNIEnv* env, jclass, jint target, jint number,
                                                            jbyteArray key, jboolean once) {
    Bytes k(env, key);
    return once ? tm_script_once(target, number, k.get()) : tm_script_for(target, number, k.get());
}

JNIEXPORT jint JNICALL Java_vorn_testkit_TestModule_nSetResult(JNIEnv*, jclass, jint script, jint result) {
    return tm_set_result(script, result);
}

JNIEXPORT jint JNICALL Java_vorn_testkit_TestModule_nSetResultStep(JNIEnv*, jclass, jint script, jint step) {
    return tm_set_result_step(script, step);
}

JNIEXPORT jint JNICALL Java_vorn_testkit_TestModule_nSetErrorText(JNIEnv* env, jclass, jint script,
                                                                  jbyteArray text) {
    Bytes t(env, text);
    return tm_set_error_text(script, t.get());
}

JNIEXPORT jint JNICALL Java_vorn_testkit_TestModule_nSetHold(JNIEnv*, jclass, jint script, jboolean on) {
    return tm_set_hold(script, on ? 1 : 0);
}

JNIEXPORT void JNICALL Java_vorn_testkit_TestModule_nReleaseHeld(JNIEnv*, jclass) { tm_release_held(); }

JNIEXPORT jint JNICALL Java_vorn_testkit_TestModule_nHeldCalls(JNIEnv*, jclass) { return tm_held_calls(); }

JNIEXPORT jboolean JNICALL Java_vorn_testkit_TestModule_nAwaitHeld(JNIEnv*, jclass, jint count,
                                                                   jlong millis) {
    return tm_await_held(count, millis) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_vorn_testkit_TestModule_nSetDelay(JNIEnv*, jclass, jint script, jlong micros) {
    return tm_set_delay_us(script, micros);
}

JNIEXPORT jint JNICALL Java_vorn_testkit_TestModule_nSetStatistics(JNIEnv* env, jclass, jint script,
                                                                   jdoubleArray values) {
    if (!values) return tm_set_statistics(script, nullptr);
    // Zero-filled, so a shorter array leaves the rest at 0: three values are followed by five
    // zeros. From a longer array only the first eight are read.
    double v[8] = {};
    const jsize n = env->GetArrayLength(values);
    env->GetDoubleArrayRegion(values, 0, n < 8 ? n : 8, v);
    return tm_set_statistics(script, v);
}

JNIEXPORT jint JNICALL Java_vorn_testkit_TestModule_nSetGuard(JNIEnv*, jclass, jint script, jboolean on) {
    return tm_set_guard_pages(script, on ? 1 : 0);
}

JNIEXPORT jint JNICALL Java_vorn_testkit_TestModule_nSetAnswerEmpty(JNIEnv*, jclass, jint script) {
    return tm_set_answer_empty(script);
}

JNIEXPORT jint JNICALL Java_vorn_testkit_TestModule_nSetAnswerWire(JNIEnv* env, jclass, jint script,
                                                                   jbyteArray wire) {
    if (!wire) return tm_set_answer_wire(script, nullptr, 0);
    const jsize n = env->GetArrayLength(wire);
    // The bytes travel with their length, not as a terminated text, so zero bytes within the wire
    // form survive.
    std::vector<unsigned char> data(static_cast<size_t>(n));
    if (n) env->GetByteArrayRegion(wire, 0, n, reinterpret_cast<jbyte*>(data.data()));
    return tm_set_answer_wire(script, data.data(), data.size());
}

JNIEXPORT jstring JNICALL Java_vorn_testkit_TestModule_nControlError(JNIEnv* env, jclass) {
    return env->NewStringUTF(tm_control_error());
}

JNIEXPORT void JNICALL Java_vorn_testkit_TestModule_nExpectLogin(JNIEnv* env, jclass, jbyteArray login) {
    Bytes l(env, login);
    tm_expect_login(l.get());
    // The copy held by `l` is wiped before it is freed.
    if (!l.text.empty()) std::memset(&l.text[0], 0, l.text.size());
}

JNIEXPORT jbyteArray JNICALL Java_vorn_testkit_TestModule_nCalls(JNIEnv* env, jclass) {
    // The log is copied out under the state's lock and turned into a Java array after the lock is
    // gone, so a slow Java allocation does not hold up calls being logged.
    const std::vector<unsigned char> log = state().serializeCalls();
    return toJava(env, log.data(), log.size());
}

JNIEXPORT jlong JNICALL Java_vorn_testkit_TestModule_nCallsOf(JNIEnv*, jclass, jint entry, jint command) {
    return tm_calls_of(entry, command);
}

JNIEXPORT void JNICALL Java_vorn_testkit_TestModule_nSetCallLogLimit(JNIEnv*, jclass, jint limit) {
    tm_set_call_log_limit(limit);
}

JNIEXPORT void JNICALL Java_vorn_testkit_TestModule_nSetQuarantine(JNIEnv*, jclass, jlong bytes) {
    tm_set_quarantine_bytes(bytes);
}

JNIEXPORT jlongArray JNICALL Java_vorn_testkit_TestModule_nLedgerState(JNIEnv* env, jclass) {
    tm_ledger_state s;
    tm_ledger(&s);
    // The Java side gets bare numbers, so the order here is the contract: reordering or inserting
    // a value changes what each index means there.
    const jlong v[6] = {s.outstandingTexts, s.outstandingAnswers, s.misuses,
                        s.textsHandedOut,   s.answersHandedOut,   s.bytesOutstanding};
    jlongArray a = env->NewLongArray(6);
    if (a) env->SetLongArrayRegion(a, 0, 6, v);
    return a;
}

JNIEXPORT jbyteArray JNICALL Java_vorn_testkit_TestModule_nLedgerReport(JNIEnv* env, jclass) {
    const std::string report = state().ledgerReport();
    // Sent as bytes because the report quotes error texts as they were handed out, and those need
    // not be valid modified UTF-8.
    return toJava(env, report.data(), report.size());
}

JNIEXPORT jint JNICALL Java_vorn_testkit_TestModule_nPointerSize(JNIEnv*, jclass) {
    return static_cast<jint>(sizeof(void*));
}

// ---- AddressSpace: the soft address-space limit of the process ------------------

JNIEXPORT jlong JNICALL Java_vorn_testkit_AddressSpace_nVirtualSize(JNIEnv*, jclass) {
    return static_cast<jlong>(virtualSize());
}

// The bytes the C allocator has handed out and not yet got back (its own small
// blocks and the large ones it maps); -1 where the allocator does not say. An
// allocator that replaces glibc's (AddressSanitizer's) answers with zeros: a
// running JVM always has something in use, so 0 means it does not say.
JNIEXPORT jlong JNICALL Java_vorn_testkit_AddressSpace_nHeapInUse(JNIEnv*, jclass) {
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 33)
    const struct mallinfo2 m = mallinfo2();
    const size_t inUse = m.uordblks + m.hblkhd;
    return inUse == 0 ? -1 : static_cast<jlong>(inUse);
#else
    return -1;
#endif
}

// Sets the soft RLIMIT_AS to the current virtual size + headroom (at most the
// hard limit); returns the limit set, or throws IllegalStateException.
JNIEXPORT jlong JNICALL Java_vorn_testkit_AddressSpace_nLimit(JNIEnv* env, jclass, jlong headroom) {
    // A negative value would turn into a huge unsigned one in the cast below.
    if (headroom < 0) {
        throwIllegalState(env, "negative headroom");
        return 0;
    }
    std::lock_guard<std::mutex> lock(limitMutex);
    struct rlimit64 current {};
    if (getrlimit64(RLIMIT_AS, &current) != 0) {
        throwIllegalState(env, std::string("getrlimit(RLIMIT_AS): ") + std::strerror(errno));
        return 0;
    }
    const uint64_t size = virtualSize();
    // With 0 taken as a size, the limit would be the headroom alone and take no account of what is
    // already mapped.
    if (size == 0) {
        throwIllegalState(env, "cannot read /proc/self/statm");
        return 0;
    }
    uint64_t wanted = size + static_cast<uint64_t>(headroom);
    if (wanted < size) wanted = UINT64_MAX;
    struct rlimit64 next = current;
    // The kernel refuses a soft limit above the hard one. With 100 MB in use, 50 MB of headroom
    // and a hard limit of 120 MB the result is 120 MB; without a hard limit it is 150 MB.
    next.rlim_cur =
        (current.rlim_max != RLIM64_INFINITY && wanted > current.rlim_max) ? current.rlim_max : wanted;
    // Only the first limit saves the old value. A second one in a row would otherwise save the
    // limit set by the first, and the restore would end there.
    if (!limited) savedLimit = current;
    if (setrlimit64(RLIMIT_AS, &next) != 0) {
        throwIllegalState(env, std::string("setrlimit(RLIMIT_AS): ") + std::strerror(errno));
        return 0;
    }
    // Set after the system call succeeded, so a failed first attempt leaves nothing to restore.
    limited = true;
    return static_cast<jlong>(next.rlim_cur);
}

// Puts the soft limit back to what it was before the first limit(); false
// when there was no limit to lift.
JNIEXPORT jboolean JNICALL Java_vorn_testkit_AddressSpace_nRestore(JNIEnv* env, jclass) {
    std::lock_guard<std::mutex> lock(limitMutex);
    if (!limited) return JNI_FALSE;
    if (setrlimit64(RLIMIT_AS, &savedLimit) != 0) {
        throwIllegalState(env, std::string("setrlimit(RLIMIT_AS) back: ") + std::strerror(errno));
        return JNI_FALSE;
    }
    // When the system call above fails, the flag stays set and a later restore can try again with
    // the same saved limit.
    limited = false;
    return JNI_TRUE;
}

// ---- ModuleDriver: calls the module's entry points the way the library would ----

JNIEXPORT jlong JNICALL Java_vorn_testkit_ModuleDriver_nAllocate(JNIEnv* env, jclass, jbyteArray bytes) {
    const jsize n = env->GetArrayLength(bytes);
    // One zeroed byte more than asked for: the block reads as a terminated text, and an empty
    // array still gets a block of its own. The result is 0 when memory runs out. The block goes
    // back through nRelease, not nFree, which passes its address to EDIFree.
    void* p = std::calloc(static_cast<size_t>(n) + 1, 1);
    if (p && n) env->GetByteArrayRegion(bytes, 0, n, static_cast<jbyte*>(p));
    return addressOf(p);
}

JNIEXPORT void JNICALL Java_vorn_testkit_ModuleDriver_nRelease(JNIEnv*, jclass, jlong address) {
    // For addresses from nAllocate only; 0 does nothing.
    std::free(pointerOf(address));
}

JNIEXPORT jbyteArray JNICALL Java_vorn_testkit_ModuleDriver_nRead(JNIEnv* env, jclass, jlong address,
                                                                  jint length) {
    // The caller has to know that length bytes are readable at the address. Reading a released
    // guarded block faults while it is in quarantine, since its pages are inaccessible by then.
    if (!address || length < 0) return nullptr;
    return toJava(env, pointerOf(address), static_cast<size_t>(length));
}

JNIEXPORT jint JNICALL Java_vorn_testkit_ModuleDriver_nStrlen(JNIEnv*, jclass, jlong address) {
    return address ? static_cast<jint>(std::strlen(static_cast<const char*>(pointerOf(address)))) : -1;
}

JNIEXPORT jint JNICALL Java_vorn_testkit_ModuleDriver_nConnect(JNIEnv* env, jclass, jbyteArray login,
                                                               jlongArray text) {
    Bytes l(env, login);
    // Null beforehand, so text[0] becomes 0 when the module writes no error. An address that does
    // arrive is the module's own and goes back through nFree.
    char* error = nullptr;
    const int32_t handle = EDIConnect(l.get(), &error);
    if (!l.text.empty()) std::memset(&l.text[0], 0, l.text.size());
    const jlong t = addressOf(error);
    if (text) env->SetLongArrayRegion(text, 0, 1, &t);
    return handle;
}

JNIEXPORT jlong JNICALL Java_vorn_testkit_ModuleDriver_nDisconnect(JNIEnv*, jclass, jint connection) {
    char* error = nullptr;
    EDIDisconnect(connection, &error);
    return addressOf(error);
}

JNIEXPORT jlong JNICALL Java_vorn_testkit_ModuleDriver_nGetLastError(JNIEnv*, jclass, jint connection) {
    char* error = nullptr;
    EDIGetLastError(connection, &error);
    return addressOf(error);
}

JNIEXPORT jint JNICALL Java_vorn_testkit_ModuleDriver_nFree(JNIEnv*, jclass, jlong text) {
    return EDIFree(static_cast<char*>(pointerOf(text)));
}

JNIEXPORT jint JNICALL Java_vorn_testkit_ModuleDriver_nVorn(JNIEnv*, jclass, jint connection, jint command,
                                                            jlong record) {
    // The module files the answer under the record's address, so the record must stay where it is
    // until nFreeCookie is called with the same address and command.
    return EDIVorn(connection, 0, command, pointerOf(record));
}

JNIEXPORT jint JNICALL Java_vorn_testkit_ModuleDriver_nFreeCookie(JNIEnv*, jclass, jint command,
                                                                  jlong record) {
    return EDIFreeVornCookie(command, pointerOf(record));
}

// answer[0] = array address, answer[1] = count.
JNIEXPORT jint JNICALL Java_vorn_testkit_ModuleDriver_nGetObjects(JNIEnv* env, jclass, jint connection,
                                                                  jbyteArray query, jint mode,
                                                                  jlong statistics, jlongArray answer) {
    Bytes q(env, query);
    KartexObjectRecord* objects = nullptr;
    int32_t count = 0;
    const int32_t result =
        EDIVornGetObjectsExt(connection, q.get(), nullptr, 0, mode, nullptr, 0, &objects, &count,
                             static_cast<StatisticsRecord*>(pointerOf(statistics)));
    const jlong v[2] = {addressOf(objects), count};
    // The Java array needs two elements; a shorter one raises an index exception.
    env->SetLongArrayRegion(answer, 0, 2, v);
    return result;
}

JNIEXPORT jint JNICALL Java_vorn_testkit_ModuleDriver_nFreeObjects(JNIEnv*, jclass, jlong array, jint count) {
    auto* objects = static_cast<KartexObjectRecord*>(pointerOf(array));
    // The entry point takes pointers to the caller's variables, so it gets local copies. What it
    // writes to them stays here: Java keeps the old address and can send it again to provoke a
    // second release.
    int32_t n = count;
    return EDIFreeVornGetObjects(&objects, &n);
}

}  // extern "C"

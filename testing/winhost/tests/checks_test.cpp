// The host's own checks, each shown to catch the fault it is for: a native of
// this test commits the fault through the host's JNI, and the host must
// report it, naming the JNI function and the native; a native that keeps the
// rule next to it must pass.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "host/native_call.h"
#include "vm/mutf8.h"
#include "vm/vm.h"

using namespace winhost;

namespace {

// What the natives of a case do: set by the case, run by the native.
std::function<void(JNIEnv*)> body;
// Carries a local reference past the return of the native that made it, for the case that uses it
// too late.
jobject kept = nullptr;

// The entry of most cases. It runs whatever body holds at that moment, so body has to be set
// before the call, as run does.
extern "C" void JNICALL runBody(JNIEnv* env, jclass) { body(env); }
// The caller removes the arguments under cdecl, so this leaves env and class, 8 bytes in 32-bit
// code, on the stack where the JVM expects the native to remove them.
extern "C" void __cdecl cdeclNative(JNIEnv*, jclass) {}
// Declares a third 4-byte argument, so under stdcall it removes 12 bytes although a ()V static
// native is passed 8.
extern "C" void JNICALL oneArgumentTooMany(JNIEnv*, jclass, jint) {}

// GoogleTest makes a new fixture for each TEST_F, so every test has its own Vm and its own list of
// violations. Within one test the violations of successive runs add up in that list.
class Checks : public ::testing::Test {
protected:
    Checks() : natives_(vm_.defineHostClass("winhost/test/Natives", "")) {}

    // Adds a static ()V native that goes straight to entry. linkedAs is the name that violation
    // texts give as the caller, which expectCaught looks for. The returned Method is called
    // directly, so several cases may share a name, as "lookup" does.
    Method& native(const char* name, void* entry) {
        Method& m = vm_.addMethod(natives_, name, "()V", kPublic | kStatic | kNative);
        m.entry = entry;
        m.linkedAs = std::string("Java_winhost_test_Natives_") + name;
        return m;
    }

    // The violations that running `f` in a native named `name` records.
    std::vector<std::string> run(const char* name, std::function<void(JNIEnv*)> f,
                                 Object** thrown = nullptr) {
        body = std::move(f);
        // Marks where this run's violations begin: with 3 recorded before the call and 5 after it,
        // texts gets the entries at index 3 and 4.
        const size_t before = vm_.violationCount();
        NativeResult r = callNative(vm_, native(name, reinterpret_cast<void*>(&runBody)), nullptr, {});
        // An exception that the native leaves pending comes out here and is no violation in
        // itself.
        if (thrown) *thrown = r.thrown;
        std::vector<std::string> texts;
        const std::vector<Violation> all = vm_.violations();
        for (size_t i = before; i < all.size(); ++i) texts.push_back(all[i].text());
        return texts;
    }

    // The one violation of running `f`, which must name `function`, the
    // native and `what`.
    void expectCaught(const char* name, std::function<void(JNIEnv*)> f, const std::string& function,
                      const std::string& what, const char* caller = nullptr) {
        // ASSERT_FALSE leaves this function when nothing was caught, so texts[0] exists in the
        // lines after it. Just the first violation is compared; later ones that follow from it are
        // not looked at. caller replaces the native's name where the faulty call comes from
        // outside any native.
        const std::vector<std::string> texts = run(name, std::move(f));
        ASSERT_FALSE(texts.empty()) << name << ": nothing caught";
        const std::string by = caller ? caller : "Java_winhost_test_Natives_" + std::string(name);
        EXPECT_NE(texts[0].find(function + " called by " + by), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find(what), std::string::npos) << texts[0];
    }

    void expectClean(const char* name, std::function<void(JNIEnv*)> f) {
        const std::vector<std::string> texts = run(name, std::move(f));
        EXPECT_TRUE(texts.empty()) << name << ": " << (texts.empty() ? "" : texts[0]);
    }

    Vm vm_;
    // Refers to a class owned by vm_. Members are initialised in the order of their declaration,
    // so vm_ must stay declared before it.
    Class& natives_;
};

jclass systemClass(JNIEnv* env) { return env->FindClass("java/lang/System"); }

TEST_F(Checks, ACallWithAnExceptionPendingIsCaught) {
    expectCaught(
        "pending",
        [](JNIEnv* env) {
            // ThrowNew sets the exception without leaving the native, so the FindClass on the next
            // line runs with it pending.
            env->ThrowNew(env->FindClass("java/lang/IllegalArgumentException"), "first");
            env->FindClass("java/lang/String");
        },
        "FindClass", "called with an exception pending (java.lang.IllegalArgumentException: first)");
    // The exception-safe functions may be called then.
    expectClean("pendingSafe", [](JNIEnv* env) {
        jstring s = env->NewStringUTF("x");
        env->ThrowNew(env->FindClass("java/lang/IllegalArgumentException"), "first");
        env->DeleteLocalRef(s);
        env->ExceptionCheck();
        jthrowable t = env->ExceptionOccurred();
        env->ExceptionClear();
        // The same exception is thrown again after being cleared, so the native also returns with
        // it pending, and that must not count as a violation.
        env->Throw(t);
    });
}

TEST_F(Checks, ANextCallWithoutAnExceptionCheckAfterAJavaCallIsCaught) {
    const auto getProperty = [](JNIEnv* env) {
        jclass system = systemClass(env);
        jmethodID get =
            env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
        // NewStringUTF is evaluated as an argument, before the Java call. Nothing in JNI follows
        // that call inside this lambda, so the caller decides whether a check comes next.
        jstring value =
            static_cast<jstring>(env->CallStaticObjectMethod(system, get, env->NewStringUTF("os.arch")));
        return value;
    };
    expectCaught(
        "unchecked",
        [&](JNIEnv* env) {
            getProperty(env);
            env->NewStringUTF("next");
        },
        "NewStringUTF", "without checking for an exception after CallStaticObjectMethod");
    expectClean("checked", [&](JNIEnv* env) {
        getProperty(env);
        // The check itself satisfies the rule; it does not matter that no exception was thrown.
        if (!env->ExceptionCheck()) env->NewStringUTF("next");
    });
}

TEST_F(Checks, ALocalReferenceUsedWhereItIsNoLongerValidIsCaught) {
    expectCaught(
        "deleted",
        [](JNIEnv* env) {
            jstring s = env->NewStringUTF("x");
            env->DeleteLocalRef(s);
            env->GetStringLength(s);
        },
        "GetStringLength", "a reference used after DeleteLocalRef");
    expectCaught(
        "popped",
        [](JNIEnv* env) {
            env->PushLocalFrame(4);
            jstring s = env->NewStringUTF("x");
            // Popping the frame ends every local reference made since the matching PushLocalFrame,
            // s among them.
            env->PopLocalFrame(nullptr);
            env->GetStringLength(s);
        },
        "GetStringLength", "after the end of its frame (PopLocalFrame)");
    // Two natives are needed: the first stores its reference in kept and returns, which ends the
    // reference, and the second then uses it.
    run("keeps", [](JNIEnv* env) { kept = env->NewStringUTF("kept too long"); });
    expectCaught(
        "late", [](JNIEnv* env) { env->GetStringLength(static_cast<jstring>(kept)); }, "GetStringLength",
        "after the return of the native method that made it");
    expectClean("outerFrame", [](JNIEnv* env) {
        // s belongs to the outer frame, so it must stay valid inside the inner frame and after
        // that frame is popped.
        jstring s = env->NewStringUTF("x");
        env->PushLocalFrame(4);
        env->GetStringLength(s);
        env->PopLocalFrame(nullptr);
        env->DeleteLocalRef(s);
    });
}

TEST_F(Checks, AReferenceOrAnEnvOfAnotherThreadIsCaught) {
    expectCaught(
        "otherThreadsReference",
        [this](JNIEnv* env) {
            jstring s = env->NewStringUTF("x");
            // The thread attaches and uses its own env, so the reference is the one thing wrong.
            // join keeps the first native from returning meanwhile: s is still alive in its own
            // thread, and the violation is recorded before run reads the list.
            std::thread([&] {
                JNIEnv* own = nullptr;
                vm_.javaVm()->AttachCurrentThread(reinterpret_cast<void**>(&own), nullptr);
                own->GetStringLength(s);
                vm_.javaVm()->DetachCurrentThread();
            }).join();
        },
        "GetStringLength", "a local reference of another thread", "(a thread in no native method)");
    // This thread never attaches, so here the env is wrong whatever is done with it.
    expectCaught(
        "otherThreadsEnv", [](JNIEnv* env) { std::thread([&] { env->NewStringUTF("x"); }).join(); },
        "NewStringUTF", "used on a thread that is not attached to the JVM");
}

TEST_F(Checks, MoreLiveLocalReferencesThanTheCapacityAreCaught) {
    expectCaught(
        "seventeen",
        [](JNIEnv* env) {
            // A native is promised room for 16 local references without asking, so the seventeenth
            // is the first over the limit.
            for (int i = 0; i < 17; ++i) env->NewStringUTF("x");
        },
        "NewStringUTF", "17 local references live in the frame, more than its capacity of 16");
    expectClean("asked", [](JNIEnv* env) {
        env->EnsureLocalCapacity(20);
        for (int i = 0; i < 20; ++i) env->NewStringUTF("x");
    });
    expectClean("deletedAsMade", [](JNIEnv* env) {
        // The limit counts live references, not created ones: a hundred are made here, but one at
        // a time.
        for (int i = 0; i < 100; ++i) env->DeleteLocalRef(env->NewStringUTF("x"));
    });
}

TEST_F(Checks, TextThatIsNoModifiedUtf8IsCaught) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    // Modified UTF-8 writes a character above U+FFFF as two surrogates, so the four-byte form of
    // standard UTF-8 counts as invalid.
    const Case cases[] = {
        {"plain", true},
        {"\xC5\x82\xC3\xB3", true},          // ł ó
        {"\xC0\x80", true},                  // U+0000 as modified UTF-8 has it
        {"\xED\xA0\xBD\xED\xB8\x80", true},  // a surrogate pair, three bytes each
        {"\xF0\x9F\x98\x80", false},         // a four-byte form
        {"\x80", false},                     // a lone continuation byte
        {"\xE2\x82", false},                 // cut short
        {"\xFF", false},                     // no sequence starts so
        {"\xC1\x81", false},                 // an overlong form
        {"\xB3\xF3\xBF", false},             // Windows-1250 bytes (ł ó ż)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(invalidModifiedUtf8(c.bytes));
        // The lambdas capture the pointer by value, and the string literals last for the whole
        // program, so it still points at the text when the native runs.
        const char* bytes = c.bytes;
        if (c.valid)
            expectClean("validText", [bytes](JNIEnv* env) { env->NewStringUTF(bytes); });
        else
            expectCaught(
                "invalidText", [bytes](JNIEnv* env) { env->NewStringUTF(bytes); }, "NewStringUTF",
                "is no modified UTF-8");
    }
}

TEST_F(Checks, AWeakGlobalUsedAfterItsDeletionIsCaught) {
    expectCaught(
        "weak",
        [](JNIEnv* env) {
            jweak w = env->NewWeakGlobalRef(systemClass(env));
            env->DeleteWeakGlobalRef(w);
            // The class itself still exists; it is the deleted weak reference to it that must be
            // refused.
            env->GetStaticMethodID(static_cast<jclass>(w), "getProperty",
                                   "(Ljava/lang/String;)Ljava/lang/String;");
        },
        "GetStaticMethodID", "a reference used after DeleteWeakGlobalRef");
}

TEST_F(Checks, AReleaseWithoutItsGetIsCaught) {
    // The literal has the right characters but did not come from GetStringUTFChars: the address
    // decides, not the content.
    expectCaught(
        "releaseOnly", [](JNIEnv* env) { env->ReleaseStringUTFChars(env->NewStringUTF("x"), "x"); },
        "ReleaseStringUTFChars", "did not hand out");
    expectCaught(
        "releaseOfAnother",
        [](JNIEnv* env) {
            jstring a = env->NewStringUTF("a");
            const jchar* chars = env->GetStringChars(a, nullptr);
            env->ReleaseStringChars(env->NewStringUTF("b"), chars);
            // Handing the characters back for the right string ends the loan that the wrong
            // release left open. The violation compared is the earlier one.
            env->ReleaseStringChars(a, chars);
        },
        "ReleaseStringChars", "the characters of another string");
}

TEST_F(Checks, AConstructorArgumentOfTheWrongTypeIsCaught) {
    // NewObjectA takes its arguments as an array of jvalue, which the C++ compiler cannot check
    // against the constructor's descriptor, so a wrong type has to be caught at run time.
    const auto construct = [](JNIEnv* env, jvalue second, jboolean flag) {
        jclass cls = env->FindClass("vorn/admin/extimp/data/ObjectStatusInfo");
        jmethodID ctor = env->GetMethodID(cls, "<init>", "(Ljava/lang/String;Ljava/lang/String;Z)V");
        jvalue args[3];
        args[0].l = env->NewStringUTF("KOD");
        args[1] = second;
        args[2].z = flag;
        env->NewObjectA(cls, ctor, args);
    };
    expectCaught(
        "wrongClass",
        [&](JNIEnv* env) {
            jvalue v;
            // A java.lang.Class goes where the descriptor says String. Arguments are counted from
            // 1 in the violation, so args[1] is argument 2.
            v.l = systemClass(env);
            construct(env, v, JNI_TRUE);
        },
        "NewObjectA", "argument 2 of vorn.admin.extimp.data.ObjectStatusInfo.<init>");
    expectCaught(
        "notABoolean",
        [&](JNIEnv* env) {
            jvalue v;
            v.l = env->NewStringUTF("ID");
            // jboolean is an unsigned 8-bit type, so 2 fits into it, but JNI knows just 0 and 1 as
            // values.
            construct(env, v, 2);
        },
        "NewObjectA", "is the boolean 2");
}

TEST_F(Checks, ANativeOfAnotherConventionOrByteCountIsCaught) {
    // Like run, but with an entry of the case's own, since the fault lies in the function's
    // signature and not in what its body does. Gives the first new violation, or an empty string
    // if there was none.
    const auto violationsOf = [this](const char* name, void* entry) {
        const size_t before = vm_.violationCount();
        callNative(vm_, native(name, entry), nullptr, {});
        const std::vector<Violation> all = vm_.violations();
        return all.size() > before ? all[before].text() : std::string();
    };
    const std::string cdecl = violationsOf("cdecl", reinterpret_cast<void*>(&cdeclNative));
    EXPECT_NE(cdecl.find("the call of Java_winhost_test_Natives_cdecl: "), std::string::npos) << cdecl;
    EXPECT_NE(cdecl.find("moved by -8 bytes"), std::string::npos) << cdecl;
    const std::string extra = violationsOf("extra", reinterpret_cast<void*>(&oneArgumentTooMany));
    EXPECT_NE(extra.find("removed 12 bytes of arguments where the JVM pushed 8"), std::string::npos) << extra;
    // The counterpart that must pass: runBody has the right convention and argument size. body
    // must be set because runBody calls it, and calling an empty std::function throws.
    body = [](JNIEnv*) {};
    EXPECT_EQ(violationsOf("stdcall", reinterpret_cast<void*>(&runBody)), "");
}

TEST_F(Checks, WhatJavaReportsIsThrownAsAJvmThrowsIt) {
    struct Case {
        std::function<void(JNIEnv*)> lookup;
        const char* thrown;
    };
    // These lookups keep the JNI rules but find nothing, so each must leave a Java exception and
    // no violation. The one for flag shows that the type counts too: the field is declared as a
    // byte and asked for as an int.
    const Case cases[] = {
        {[](JNIEnv* env) { env->FindClass("vorn/not/There"); },
         "java.lang.NoClassDefFoundError: vorn/not/There"},
        {[](JNIEnv* env) {
             // getProperty has this descriptor but is static, so the lookup of an instance method
             // has to miss it.
             env->GetMethodID(systemClass(env), "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
         },
         "java.lang.NoSuchMethodError: getProperty"},
        {[](JNIEnv* env) { env->GetFieldID(env->FindClass("vorn/idl/TFlaggedBoundary"), "flag", "I"); },
         "java.lang.NoSuchFieldError: flag"},
        {[](JNIEnv* env) { env->DefineClass("x/Y", nullptr, reinterpret_cast<const jbyte*>("\xCA\xFE"), 2); },
         "java.lang.SecurityException: this JVM runs no bytecode and defines no classes"},
    };
    for (const Case& c : cases) {
        Object* thrown = nullptr;
        EXPECT_TRUE(run("lookup", c.lookup, &thrown).empty());
        EXPECT_EQ(vm_.describe(thrown), c.thrown);
    }
}

}  // namespace

// Java strings to native text through a minimal JNI environment that serves
// one string: the output is sized by the code page, so a code page with
// several bytes to a character (UTF-8, a Windows 10 setting) loses nothing.
// And native text to Java strings through one that records what is thrown.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge/text.h"
#include "platform/codepage.h"

#if defined(_WIN32)
#include <windows.h>
#endif

using namespace vornimp;

namespace {

// The jstring handed to the environment is a pointer to one of these.
struct FakeString {
    std::u16string units;
};

jsize JNICALL stringLength(JNIEnv*, jstring s) {
    return static_cast<jsize>(reinterpret_cast<FakeString*>(s)->units.size());
}
const jchar* JNICALL stringChars(JNIEnv*, jstring s, jboolean* isCopy) {
    if (isCopy) *isCopy = JNI_FALSE;
    return reinterpret_cast<const jchar*>(reinterpret_cast<FakeString*>(s)->units.data());
}
void JNICALL releaseStringChars(JNIEnv*, jstring, const jchar*) {}
jboolean JNICALL exceptionCheck(JNIEnv*) { return JNI_FALSE; }

struct FakeEnv {
    JNINativeInterface_ functions{};
    JNIEnv env{};
    FakeEnv() {
        functions.GetStringLength = stringLength;
        functions.GetStringChars = stringChars;
        functions.ReleaseStringChars = releaseStringChars;
        functions.ExceptionCheck = exceptionCheck;
        env.functions = &functions;
    }
};

std::u16string decodeAll(const char* text) {
    const size_t n = std::strlen(text);
    std::u16string out(n, u'\0');
    out.resize(platform::decode(text, n, out.data(), out.size()));
    return out;
}

}  // namespace

TEST(NativeText, EveryCharacterFindsRoomInTheCodePage) {
#if defined(_WIN32)
    // Run with VORNIMP_EXPECT_ACP set, the test first checks that it runs
    // in that code page.
    if (const char* expected = std::getenv("VORNIMP_EXPECT_ACP")) {
        ASSERT_EQ(static_cast<unsigned>(std::atoi(expected)), ::GetACP());
    }
#endif
    FakeEnv fake;
    // Three bytes a euro sign in UTF-8: far more than two bytes a unit.
    const std::u16string cases[] = {
        u"",
        u"zażółć gęślą jaźń",
        u"€ zażółć €€€€€€€€",
        std::u16string(1000, u'€'),
    };
    for (const std::u16string& units : cases) {
        FakeString s{units};
        char* text = toNativeText(&fake.env, reinterpret_cast<jstring>(&s));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(decodeAll(text), units);
        std::free(text);
    }
}

// Native text to Java strings: a null string always comes with an exception
// pending, whichever step fails.
namespace {

// What the environment was asked to throw; "" while nothing is pending.
std::string pending;
int stringsMade = 0;
char fakeClass, fakeString;

jboolean JNICALL pendingCheck(JNIEnv*) { return pending.empty() ? JNI_FALSE : JNI_TRUE; }
jclass JNICALL findClass(JNIEnv*, const char*) { return reinterpret_cast<jclass>(&fakeClass); }
void JNICALL deleteLocalRef(JNIEnv*, jobject) {}
jint JNICALL throwNew(JNIEnv*, jclass, const char* message) {
    pending = message;
    return 0;
}
jstring JNICALL newString(JNIEnv*, const jchar*, jsize) {
    ++stringsMade;
    return reinterpret_cast<jstring>(&fakeString);
}

struct ThrowingEnv {
    JNINativeInterface_ functions{};
    JNIEnv env{};
    ThrowingEnv() {
        pending.clear();
        stringsMade = 0;
        functions.ExceptionCheck = pendingCheck;
        functions.FindClass = findClass;
        functions.DeleteLocalRef = deleteLocalRef;
        functions.ThrowNew = throwNew;
        functions.NewString = newString;
        env.functions = &functions;
    }
};

size_t lengthAsIs(const char*, size_t n) { return n; }
size_t lengthFails(const char*, size_t) { return 0; }
size_t lengthTooLong(const char*, size_t) { return size_t{0x80000000u}; }
size_t decodeAsIs(const char* bytes, size_t n, char16_t* out, size_t room) {
    return room < n ? 0 : platform::decode(bytes, n, out, room);
}
size_t decodeFails(const char*, size_t, char16_t*, size_t) { return 0; }

}  // namespace

TEST(NativeText, ToJavaStringGivesNullOnlyWithAnExceptionPending) {
    const std::string longText(1000, 'a');  // past the stack buffer: the heap one
    const struct {
        const char* what;
        detail::Decoder decoder;
        const std::string& text;
        bool made;
    } cases[] = {
        {"decodes", {lengthAsIs, decodeAsIs}, longText, true},
        {"length not known", {lengthFails, decodeAsIs}, longText, false},
        {"too long for Java", {lengthTooLong, decodeAsIs}, longText, false},
        {"decoding fails", {lengthAsIs, decodeFails}, longText, false},
    };
    const std::string shortText = "zażółć";
    for (const auto& c : cases) {
        for (const std::string* text : {&c.text, &shortText}) {
            ThrowingEnv fake;
            const jstring s = detail::decodeToJava(&fake.env, text->data(), text->size(), c.decoder);
            EXPECT_EQ(s != nullptr, c.made) << c.what;
            EXPECT_EQ(pending.empty(), c.made) << c.what << ": " << pending;
            EXPECT_EQ(stringsMade, c.made ? 1 : 0) << c.what;
        }
    }
}

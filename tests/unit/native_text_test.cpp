// Java strings to native text through a minimal JNI environment that serves
// one string: the output is sized by the code page, so a code page with
// several bytes to a character (UTF-8, a Windows 10 setting) loses nothing.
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

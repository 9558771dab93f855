// Native text: the code page, literals, formatting and bounded fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "text/format.h"
#include "text/native_literal.h"
#include "platform/codepage.h"

#if defined(_WIN32)
#include <windows.h>
#endif

using namespace vornimp;

namespace {

// One UTF-16 unit per byte is always room enough: a single-byte code page gives one unit a byte,
// and UTF-8 never gives more units than it has bytes.
std::u16string decodeAll(const std::string& bytes) {
    std::u16string out(bytes.size(), u'\0');
    const size_t n = platform::decode(bytes.data(), bytes.size(), out.data(), out.size());
    out.resize(n);
    return out;
}

// Cutting to the count `encode` returns, not at the first zero, lets a NUL inside the text
// survive.
std::string encodeAll(const std::u16string& units) {
    std::string out(2 * units.size() + 1, '\0');
    const size_t n = platform::encode(units.data(), units.size(), out.data(), out.size());
    out.resize(n);
    return out;
}

}  // namespace

TEST(CodePage, DecodesPolishLetters) {
    EXPECT_EQ(decodeAll("\xB3\x9C\xEA\xB9\xBF\x9F\xE6\xF1\xF3"), u"łśęążźćńó");
    EXPECT_EQ(decodeAll("\xA3\x8C\xCA\xA5\xAF\x8F\xC6\xD1\xD3"), u"ŁŚĘĄŻŹĆŃÓ");
    // Byte 0x81 has no character in Windows-1250; it is expected as the control U+0081, since a
    // replacement could not be turned back into the same byte.
    EXPECT_EQ(decodeAll("\x80\x81"), std::u16string(u"\u20AC\u0081"));
}

TEST(CodePage, EveryByteSurvivesARoundTrip) {
    std::string all;
    // The counter is an int because a char could not reach 256 to end the loop.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(encodeAll(decodeAll(all)), all);
}

TEST(CodePage, UnitsOutsideTheCodePageBecomeOneReplacementEach) {
    // A CJK letter, a surrogate pair and the NUL unit; the length in units is kept.
    const std::u16string text = u"a\u4E2Db\U0001F600c";
    // The surrogate pair is two units, so it gives two question marks: six units in, six bytes
    // out.
    EXPECT_EQ(encodeAll(text), "a?b??c");
    // The explicit length 3 matters: without it the literal would end at its NUL and only "x" be
    // tested.
    EXPECT_EQ(encodeAll(std::u16string(u"x\0y", 3)), std::string("x\0y", 3));
}

TEST(CodePage, SystemPathsAreUtf8) {
#ifndef _WIN32
    // The literal is split because a hex escape swallows every hex digit after it: unsplit, the
    // "d" would join \xF3.
    EXPECT_EQ(platform::toSystemPath("/tmp/\xB3\xF3"
                                     "d\x9F"),
              "/tmp/łódź");
    EXPECT_EQ(platform::toSystemPath(""), "");
#endif
}

// The library's messages are native text: they decode to their source in
// every code page that has their letters (UTF-8 too), and are Windows-1250
// bytes where that is the native code page.
TEST(NativeLiteral, ConvertsUtf8SourceTextToNativeText) {
    EXPECT_EQ(decodeAll(NATIVE("Brak pamięci by załadować klasę.")), u"Brak pamięci by załadować klasę.");
    EXPECT_EQ(decodeAll(NATIVE("Zły deskryptor – żółw")), u"Zły deskryptor – żółw");
#if defined(_WIN32)
    // This condition governs the block below on Windows only; elsewhere the block always runs.
    if (::GetACP() == 1250)
#endif
    {
        EXPECT_STREQ(NATIVE("Brak pamięci by załadować klasę."),
                     "Brak pami\xEA"
                     "ci by za\xB3"
                     "adowa\xE6 klas\xEA.");
        EXPECT_STREQ(NATIVE("Zły deskryptor"), "Z\xB3y deskryptor");
    }
    EXPECT_STREQ(NATIVE("plain ASCII\n\t"), "plain ASCII\n\t");
}

TEST(FormatMessage, FormatsTextsAndNumbers) {
    char* text = formatMessage("kod %s, wynik %d, [%s]", "ABC", -4, "");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "kod ABC, wynik -4, []");
    std::free(text);

    const std::string longValue(10000, 'x');
    text = formatMessage("<%s>", longValue.c_str());
    // A fatal check, because `strlen` below must not be given null.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), longValue.size() + 2);
    std::free(text);

    // A null format gives null, not an empty text.
    EXPECT_EQ(formatMessage(nullptr), nullptr);
    EXPECT_STREQ(orEmpty(nullptr), "");
}

TEST(TextField, ReadsStopAtTheTerminatorOrTheWidth) {
    const char terminated[8] = {'a', 'b', 0, 'z', 'z', 'z', 'z', 'z'};
    EXPECT_EQ(fieldLength(terminated, sizeof terminated), 2u);
    const char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(fieldLength(full, sizeof full), 4u);
}

TEST(TextField, WritesCutToWidthLessOneAndLeaveTheRestAlone) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"1234567", "1234567"},    // exactly capacity
        {"123456789", "1234567"},  // cut
        {nullptr, ""},             // null is the empty text
    };
    for (const Case& c : cases) {
        char field[8];
        std::memset(field, '#', sizeof field);
        setField(field, c.text);
        EXPECT_STREQ(field, c.expected) << (c.text ? c.text : "(null)");
        // For "abc" this checks bytes 4 to 7; for a full field it starts at 8 and checks none.
        for (size_t i = std::strlen(c.expected) + 1; i < sizeof field; ++i)
            EXPECT_EQ(field[i], '#') << "byte " << i << " after the terminator was written";
    }
    char wide[100];
    std::memset(wide, '#', sizeof wide);
    // The last argument bounds the text, not the field: 32 of the 40 digits are copied, the
    // terminator lands at index 32, and byte 33 must be untouched.
    setField(wide, sizeof wide, "0123456789012345678901234567890123456789", 32);
    EXPECT_EQ(std::strlen(wide), 32u);
    EXPECT_EQ(wide[33], '#');
}

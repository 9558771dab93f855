// The platform code page against a recording of how the Windows code-page API
// itself converts Windows-1250 (data/cp1250.txt). Decoding must agree on every
// platform; encoding differs only where Windows picks a best-fit letter.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codepage.h"

using namespace vornimp;

namespace {

struct Mapping {
    unsigned byte;
    char16_t unit;
};

// Lines "hh:uuuu" (byte, UTF-16 unit in hex) for the bytes 0x80-0xFF; '#' starts a comment.
std::vector<Mapping> readReference() {
    std::vector<Mapping> table;
    std::ifstream in(VORNIMP_UNIT_DATA_DIR "/cp1250.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        unsigned byte = 0, unit = 0;
        if (std::sscanf(line.c_str(), "%x:%x", &byte, &unit) == 2)
            table.push_back({byte, static_cast<char16_t>(unit)});
    }
    return table;
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string encodeAll(const std::u16string& units) {
    std::string out(2 * units.size() + 1, '\0');
    out.resize(platform::encode(units.data(), units.size(), out.data(), out.size()));
    return out;
}

}  // namespace

TEST(CodePageReference, EveryByteDecodesAsRecorded) {
    const std::vector<Mapping> reference = readReference();
    ASSERT_EQ(reference.size(), 128u) << "data/cp1250.txt must map every byte 0x80-0xFF";

    // 0xB3 is the first sign of the wrong code page (U+00B3 under Windows-1252).
    char16_t l = 0;
    ASSERT_EQ(platform::decode("\xB3", 1, &l, 1), 1u);
    ASSERT_EQ(l, u'\u0142') << "the native code page is not Windows-1250 "
                               "(under Wine the ANSI code page follows the locale: LC_ALL=pl_PL.UTF-8)";

    std::string bytes;
    std::u16string expected;
    for (unsigned b = 1; b < 0x80; ++b) {
        bytes += static_cast<char>(b);
        expected += static_cast<char16_t>(b);
    }
    for (const Mapping& m : reference) {
        const char byte = static_cast<char>(m.byte);
        char16_t unit = 0;
        EXPECT_EQ(platform::decodedLength(&byte, 1), 1u) << "byte " << hex(m.byte);
        EXPECT_EQ(platform::decode(&byte, 1, &unit, 1), 1u) << "byte " << hex(m.byte);
        EXPECT_EQ(unit, m.unit) << "byte " << hex(m.byte) << " decodes to U+" << hex(unit) << ", recorded U+"
                                << hex(m.unit);
        bytes += byte;
        expected += m.unit;
    }
    // The whole range in one call, as text conversion does it.
    ASSERT_EQ(platform::decodedLength(bytes.data(), bytes.size()), expected.size());
    std::u16string decoded(expected.size(), u'\0');
    ASSERT_EQ(platform::decode(bytes.data(), bytes.size(), decoded.data(), decoded.size()), expected.size());
    EXPECT_TRUE(decoded == expected);
}

TEST(CodePageReference, UnitsOutsideTheCodePageEncodeAsOnThisPlatform) {
#ifdef _WIN32
    // The system picks a best-fit letter where it has one.
    const std::string aGrave = "a";
#else
    // The table has no best fit: the default character.
    const std::string aGrave = "?";
#endif
    struct Case {
        const char* what;
        std::u16string units;
        std::string bytes;
    };
    const Case cases[] = {
        {"U+00E0 (a grave)", u"\u00E0", aGrave},
        {"U+20AC (euro sign)", u"\u20AC", "\x80"},
        {"U+4E2D (CJK)", u"\u4E2D", "?"},
        {"surrogate pair", u"\U0001F600", "??"},
        {"U+0041", u"A", "A"},
        {"mixed", u"z\u00E0\u20AC\u4E2D\u0142", "z" + aGrave + "\x80?\xB3"},
    };
    for (const Case& c : cases) EXPECT_EQ(encodeAll(c.units), c.bytes) << c.what;
}

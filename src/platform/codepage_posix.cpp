// Windows-1250 by table, for systems without an ANSI code page.
#include "platform/codepage.h"

#include <array>
#include <cstdint>

#include "platform/cp1250_table.h"

namespace vornimp::platform {
namespace {

// Converts between one-byte native text and UTF-16 one unit per byte, so both length functions
// return n without reading the text. Decoding looks high bytes up in kCp1250High, and encoding
// uses the inverse table, built from the same data on first use. toSystemPath decodes the same way
// but writes UTF-8.
constexpr char kReplacement = '?';

// UTF-16 unit -> byte for every unit below 0x2200 (the highest unit the code
// page uses is U+2122); 0 means "not representable" except for U+0000.
struct EncodeTable {
    std::array<uint8_t, 0x2200> bytes{};
    EncodeTable() {
        for (unsigned b = 0; b < 0x80; ++b) bytes[b] = static_cast<uint8_t>(b);
        // Inverts the decoding table. Its units must stay below 0x2200, as the index is not
        // checked.
        for (unsigned b = 0x80; b < 0x100; ++b) bytes[kCp1250High[b - 0x80]] = static_cast<uint8_t>(b);
    }
};

const EncodeTable& encodeTable() {
    static const EncodeTable table;
    return table;
}

}  // namespace

size_t decodedLength(const char*, size_t n) { return n; }

size_t decode(const char* bytes, size_t n, char16_t* out, size_t room) {
    if (room < n) return 0;
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = b < 0x80 ? static_cast<char16_t>(b) : kCp1250High[b - 0x80];
    }
    return n;
}

size_t encodedLength(const char16_t*, size_t n) { return n; }

size_t encode(const char16_t* units, size_t n, char* out, size_t room) {
    if (room < n) return 0;
    const auto& table = encodeTable().bytes;
    for (size_t i = 0; i < n; ++i) {
        const char16_t u = units[i];
        uint8_t b = 0;
        if (u < table.size()) b = table[u];
        // An embedded NUL stays byte 0, while a unit at or past 0x2200 leaves b at 0 and becomes
        // '?'.
        out[i] = (b != 0 || u == 0) ? static_cast<char>(b) : kReplacement;
    }
    return n;
}

std::string toSystemPath(const char* nativeText) {
    std::string path;
    if (!nativeText) return path;
    for (const char* p = nativeText; *p; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        const char16_t u = b < 0x80 ? b : kCp1250High[b - 0x80];
        if (u < 0x80) {
            path += static_cast<char>(u);
        } else if (u < 0x800) {
            path += static_cast<char>(0xC0 | (u >> 6));
            path += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            // Three bytes are enough because a decoded value is one 16-bit unit: U+2122 gives E2
            // 84 A2.
            path += static_cast<char>(0xE0 | (u >> 12));
            path += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            path += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return path;
}

const char* fromWindows1250(const char* text, char*, size_t) { return text; }

}  // namespace vornimp::platform

// Message texts are written in UTF-8 in the source; the library hands them on
// as native text (Windows-1250). NATIVE("...") converts a literal at compile
// time into static storage.
#pragma once
#include <cstddef>

#include "platform/cp1250_table.h"

namespace vornimp {

constexpr unsigned char cp1250ByteOf(char32_t c) {
    // ASCII is the same in both encodings. Above it the table is searched, and the index found
    // gives the byte: index 5 becomes 0x85. A character the table lacks becomes '?'.
    if (c < 0x80) return static_cast<unsigned char>(c);
    for (unsigned i = 0; i < 128; ++i)
        if (platform::kCp1250High[i] == c) return static_cast<unsigned char>(0x80 + i);
    return '?';
}

template <size_t N>
struct NativeLiteral {
    // N bytes are enough, since each character takes at least one byte of UTF-8 and exactly one
    // byte here. The rest stays zero.
    char text[N]{};
    constexpr explicit NativeLiteral(const char (&utf8)[N]) {
        size_t o = 0;
        for (size_t i = 0; i < N && utf8[i];) {
            const auto b = static_cast<unsigned char>(utf8[i]);
            char32_t c;
            if (b < 0x80) {
                c = b;
                i += 1;
            } else if ((b & 0xE0) == 0xC0) {
                // The lead byte gives the upper bits and the next byte the lower six: C4 99
                // becomes (4 << 6) | 0x19 = 0x119.
                c = (char32_t(b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
                i += 2;
            } else {
                c = (char32_t(b & 0x0F) << 12) |
                    (char32_t(static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6) |
                    (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
                i += 3;
            }
            text[o++] = static_cast<char>(cp1250ByteOf(c));
        }
        text[o] = 0;
    }
};

}  // namespace vornimp

// The lambda gives each use its own static object, so the returned pointer stays valid.
#define NATIVE(utf8)                                                           \
    ([]() -> const char* {                                                     \
        static constexpr ::vornimp::NativeLiteral<sizeof(utf8)> literal(utf8); \
        return literal.text;                                                   \
    }())

/*
 * Converts text between UTF-8 and the native single-byte or system code page, for whole strings
 * and for fixed-width record fields. On Windows the system does the work, going through UTF-16 and
 * the active code page. Elsewhere the code page is fixed as Windows-1250: kHigh gives the code
 * point of each high byte, and Encoder inverts that table once for the other direction. Decoding
 * never fails; what cannot be converted there becomes a question mark.
 */
#include "native_text.h"

#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace samplemodule {
namespace {

#if !defined(_WIN32)
// Windows-1250: the UTF-16 unit of each byte 0x80-0xFF.
constexpr char16_t kHigh[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// The reverse of kHigh, as a direct lookup. A zero entry means the code page lacks that character.
// It is only read once built, so threads can share it without a lock.
struct Encoder {
    // Byte of every code point below 0x2200 (the highest the code page uses is U+2122).
    unsigned char byte[0x2200] = {};
    Encoder() {
        // Starts at 1 because entry 0 is already right, and zero elsewhere marks a gap.
        for (unsigned i = 1; i < 0x80; ++i) byte[i] = static_cast<unsigned char>(i);
        for (unsigned i = 0; i < 128; ++i) byte[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
    }
    unsigned char operator()(char32_t c) const {
        // Zero is a valid answer only for code point 0 itself. U+20AC gives 0x80, the first entry
        // of kHigh, while U+0100 has no entry and gives a question mark.
        if (c < 0x2200 && (byte[c] != 0 || c == 0)) return byte[c];
        return '?';
    }
};
const Encoder encoder;

// Next code point of UTF-8 text; malformed bytes come out one at a time as U+FFFD.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    // The caller must ensure i is inside the text. Each path moves i forward by at least one byte,
    // so loops over the text end.
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    // Number of continuation bytes that the lead byte announces; -1 marks a stray continuation
    // byte.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    // Also catches a sequence cut off by the end of the text, before its missing bytes are read.
    if (extra < 0 || i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the payload bits of the lead byte: five, four or three for one, two or three further
    // bytes. For C5 82, 0xC5 & 0x1F is 5, and (5 << 6) | 2 gives U+0142.
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto n = static_cast<unsigned char>(s[i + k]);
        if ((n & 0xC0) != 0x80) {
            // Skips only the lead byte, so the byte that broke the sequence is read afresh: C5 41
            // comes out as a question mark followed by A.
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (n & 0x3F);
    }
    i += extra + 1;
    return c;
}

// Three bytes are the longest form needed, since the input is ASCII or a 16-bit entry of kHigh.
// U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
#endif

}  // namespace

std::string toNative(std::string_view utf8) {
    std::string out;
#if defined(_WIN32)
    // The Windows conversion treats a zero length as an error, so empty text returns early.
    if (utf8.empty()) return out;
    // The first call of each pair only measures; the second fills a buffer of that size.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    const int m = WideCharToMultiByte(CP_ACP, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(m));
    WideCharToMultiByte(CP_ACP, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
#else
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = nextCodePoint(utf8, i);
        // A NUL ends the text, as it would for any reader of a C string.
        if (c == 0) break;
        out += static_cast<char>(encoder(c));
    }
#endif
    return out;
}

// Fills the whole field and always leaves a terminating NUL, cutting text that is too long. With
// width 4, "Brak" is stored as "Bra" and a NUL. A width of 0 writes nothing.
void toField(std::string_view utf8, char* field, std::size_t width) {
    if (width == 0) return;
    std::size_t n = 0;
#if defined(_WIN32)
    const std::string native = toNative(utf8);
    n = native.size() < width - 1 ? native.size() : width - 1;
    std::memcpy(field, native.data(), n);
#else
    for (std::size_t i = 0; i < utf8.size() && n + 1 < width;) {
        const char32_t c = nextCodePoint(utf8, i);
        if (c == 0) break;
        field[n++] = static_cast<char>(encoder(c));
    }
#endif
    // Clears the rest of the field, so no old bytes stay behind the text. At least one byte is
    // left, because n stops at width - 1.
    std::memset(field + n, 0, width - n);
}

std::string fromField(const char* field, std::size_t width) {
    // The search stops at the field's width, so a field filled to its last byte without a NUL is
    // read whole and not beyond.
    const std::size_t n = strnlen(field, width);
    std::string out;
#if defined(_WIN32)
    if (n == 0) return out;
    const int w = MultiByteToWideChar(CP_ACP, 0, field, static_cast<int>(n), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(w), L'\0');
    MultiByteToWideChar(CP_ACP, 0, field, static_cast<int>(n), wide.data(), w);
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), w, nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(m));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), w, out.data(), m, nullptr, nullptr);
#else
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(field[i]);
        // Bytes below 0x80 are the same in both encodings; a higher one becomes two or three
        // bytes, so out can outgrow the reserved size.
        appendUtf8(out, b < 0x80 ? b : kHigh[b - 0x80]);
    }
#endif
    return out;
}

}  // namespace samplemodule

/*
 * Formats printf-style text into newly allocated memory and checks bytes against modified UTF-8,
 * the encoding JNI uses for its strings; the two functions share no state.
 */
#include "format.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace vornimp {

// The caller releases the result with std::free. Null means a null format, a formatting error or
// failed allocation.
char* formatMessage(const char* format, ...) {
    if (!format) return nullptr;
    va_list args;
    va_start(args, format);
    // Measuring uses up a va_list, so it works on a copy and leaves args for the second pass.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    char* text = nullptr;
    if (length >= 0) {
        text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        if (text) std::vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
    }
    va_end(args);
    return text;
}

bool isModifiedUtf8(const char* bytes, size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b >= 0x01 && b < 0x80) {
            i += 1;
        } else if ((b & 0xE0) == 0xC0) {
            if (i + 1 >= n || (p[i + 1] & 0xC0) != 0x80) return false;
            const unsigned v = ((b & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
            if (v < 0x80 && v != 0) return false;  // overlong, except the encoded NUL C0 80
            i += 2;
        } else if ((b & 0xF0) == 0xE0) {
            if (i + 2 >= n || (p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80) return false;
            const unsigned v = ((b & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
            // Surrogates pass: ED A0 80 gives 0xD800, and modified UTF-8 writes supplementary
            // characters as two such halves.
            if (v < 0x800) return false;
            i += 3;
        } else {
            return false;  // NUL, stray continuation byte, 4-byte forms, F8-FF
        }
    }
    return true;
}

}  // namespace vornimp

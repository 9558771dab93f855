/*
 * Builds messages by measuring first and then printing into an exact block, and trims texts that a
 * bounded print cut mid-character.
 */
#include "text/format.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vornimp {

char* formatMessage(const char* format, ...) {
    if (!format) return nullptr;
    va_list args;
    va_start(args, format);
    // Measuring uses up its argument list, so the real print needs the untouched one.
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

void cutIncompleteUtf8(char* text) {
    const size_t n = std::strlen(text);
    size_t lead = n;
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = static_cast<unsigned char>(text[n - back]);
        if ((c & 0xC0) != 0x80) {
            lead = n - back;
            break;
        }
    }
    // Empty text ends here, as does a complete four-byte sequence, whose last three bytes are all
    // continuations.
    if (lead == n) return;
    const unsigned char c = static_cast<unsigned char>(text[lead]);
    const size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    // "ab" plus a lone 0xC5: lead 2 + length 2 > 3, leaving "ab".
    if (lead + length > n) text[lead] = '\0';
}

}  // namespace vornimp

/*
 * Formats in two passes: the first only measures, the second writes into a block of exactly that
 * length plus the terminator.
 */
#include "text/format.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace vornimp {

char* formatMessage(const char* format, ...) {
    if (!format) return nullptr;
    va_list args;
    va_start(args, format);
    va_list measure;
    // vsnprintf uses up the list it reads, so measuring works on a copy.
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

}  // namespace vornimp

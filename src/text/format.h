// Formatting and bounded copies of native text. No JNI here.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace vornimp {

// printf-style formatting (%s and %d) into a new malloc'd block, which the
// caller frees with free(). Null when memory is exhausted. Pass possibly
// null texts through orEmpty().
char* formatMessage(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

inline const char* orEmpty(const char* text) { return text ? text : ""; }

// Cuts a trailing UTF-8 sequence that a bounded copy (snprintf) left
// incomplete, so that the text stays valid (modified) UTF-8.
void cutIncompleteUtf8(char* text);

// One line that says why, of at most N - 1 bytes: said printf-style, cut to
// fit and kept valid UTF-8 (what the library publishes in a system property).
template <size_t N>
struct Reason {
    char reason[N] = "";

    void say(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(reason, N, format, args);
        va_end(args);
        cutIncompleteUtf8(reason);
    }
};

// Length of a text field of `width` bytes: up to its terminator, never past
// the field.
inline size_t fieldLength(const char* field, size_t width) {
    const void* end = std::memchr(field, 0, width);
    return end ? static_cast<size_t>(static_cast<const char*>(end) - field) : width;
}

// Copies `text` into a field of `width` bytes, cut to width - 1 bytes, and
// terminates it. The bytes after the terminator are left as they are. A null
// text is copied as the empty text.
inline void setField(char* field, size_t width, const char* text) {
    if (width == 0) return;
    size_t n = text ? fieldLength(text, width - 1) : 0;
    std::memcpy(field, text ? text : "", n);
    field[n] = 0;
}

// As above, cut to at most `limit` bytes of text (limit < width).
inline void setField(char* field, size_t width, const char* text, size_t limit) {
    setField(field, limit + 1 < width ? limit + 1 : width, text);
}

template <size_t N>
inline void setField(char (&field)[N], const char* text) {
    setField(field, N, text);
}

}  // namespace vornimp

// Texts between the database (UTF-8) and the records (the native code page:
// the system ANSI code page on Windows, Windows-1250 elsewhere).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace samplemodule {

// Encodes UTF-8 text into a fixed-width record field: at most width - 1 bytes,
// then a terminator; the rest of the field is zeroed. Characters the code page
// lacks become '?'.
void toField(std::string_view utf8, char* field, std::size_t width);

// The same into a growing native text (no width limit).
std::string toNative(std::string_view utf8);

// Decodes a record field, read no further than its width.
std::string fromField(const char* field, std::size_t width);

template <std::size_t N>
inline void setField(char (&field)[N], std::string_view utf8) {
    toField(utf8, field, N);
}
template <std::size_t N>
inline std::string readField(const char (&field)[N]) {
    return fromField(field, N);
}

}  // namespace samplemodule

// Modified UTF-8, the form JNI's ...UTF functions speak: every UTF-16 unit of
// a string on its own (a supplementary character is its two surrogates, three
// bytes each), U+0000 as C0 80, never a zero byte, never a four-byte form.
#pragma once

#include <string>
#include <string_view>

namespace winhost {

// Why `bytes` (up to their terminator) are no modified UTF-8, or empty when they are.
std::string invalidModifiedUtf8(std::string_view bytes);
// Decodes modified UTF-8 (valid input assumed; anything else decodes as U+FFFD).
std::u16string fromModifiedUtf8(std::string_view bytes);
std::string toModifiedUtf8(std::u16string_view units);

}  // namespace winhost

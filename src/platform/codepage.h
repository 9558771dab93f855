// Native text <-> UTF-16. The native code page is the system ANSI code page on
// Windows and Windows-1250 everywhere else.
#pragma once
#include <cstddef>
#include <string>

namespace vornimp::platform {

// UTF-16 units that `n` native bytes decode to (0 when they cannot be decoded).
size_t decodedLength(const char* bytes, size_t n);

// Decodes `n` native bytes into `out` (room for `room` units); returns the
// number of units written, 0 on failure.
size_t decode(const char* bytes, size_t n, char16_t* out, size_t room);

// Bytes that `n` UTF-16 units encode to (0 when they cannot be encoded).
size_t encodedLength(const char16_t* units, size_t n);

// Encodes `n` UTF-16 units into `out` (room for `room` bytes), with the code
// page's default replacement for units it cannot represent; returns the
// number of bytes written, 0 on failure.
size_t encode(const char16_t* units, size_t n, char* out, size_t room);

// A text of Windows-1250 bytes (the library's own messages) as native text:
// `text` itself where the native code page is Windows-1250, else its
// re-encoding, written to `out` (`room` bytes: no code page takes more bytes
// for a letter than UTF-8 does, so the room of the UTF-8 source suffices).
// `text` too where the re-encoding cannot be made.
const char* fromWindows1250(const char* text, char* out, size_t room);

// A native text as the operating system's file API wants it (UTF-8 on
// POSIX systems, unchanged on Windows). Empty on allocation failure.
std::string toSystemPath(const char* nativeText);

}  // namespace vornimp::platform

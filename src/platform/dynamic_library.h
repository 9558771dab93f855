// Mapping and releasing shared libraries.
#pragma once

#include <string>

namespace vornimp::platform {

using LibraryHandle = void*;

// Maps a library. `nativeName` is native text; a bare file name (no directory
// part) is found in the working directory: on POSIX systems it is looked up
// there first, then by the system's library search; on Windows the system's
// search takes the working directory in. Symbols are bound at once, so a library with an unresolved
// symbol fails here rather than at its first call. Null on failure; then
// `reason`, when given, receives the system's own words for the failure as
// UTF-16: the dynamic loader's message on POSIX systems (when the file in the
// working directory was found but refused, its message, not that of the
// search that followed), the error's message and number on Windows. It is
// left empty when the system gave no reason (an empty name never reaches the
// system) or the text could not be allocated.
LibraryHandle openLibrary(const char* nativeName, std::u16string* reason = nullptr);

// Address of an exported function, or null.
void* findSymbol(LibraryHandle library, const char* name);

// Releases a library; false when the system refuses.
bool closeLibrary(LibraryHandle library);

// Keeps the library that holds `address` mapped for the life of the process,
// whoever releases it later (for a thread that may still run in it).
void pinLibraryContaining(const void* address);

}  // namespace vornimp::platform

// Windows side of the platform layer: dynamic libraries and the working directory.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <direct.h>

#include <cstring>

#include "dynamic_library.h"
#include "working_directory.h"

namespace vornimp::platform {

LibraryHandle openLibrary(const char* nativeName) {
    if (!nativeName || !*nativeName) return nullptr;
    // The name goes to the system unchanged: a bare name is found by the
    // system's DLL search, which takes in the working directory. Inside a
    // server process a broken DLL must fail the call, never open an error box.
    DWORD previous = 0;
    const bool quiet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous) != 0;
    HMODULE module = ::LoadLibraryA(nativeName);
    if (quiet) ::SetThreadErrorMode(previous, nullptr);
    return reinterpret_cast<LibraryHandle>(module);
}

void* findSymbol(LibraryHandle library, const char* name) {
    if (!library || !name) return nullptr;
    const FARPROC proc = ::GetProcAddress(reinterpret_cast<HMODULE>(library), name);
    void* address = nullptr;
    static_assert(sizeof(address) == sizeof(proc));
    std::memcpy(&address, &proc, sizeof(address));
    return address;
}

bool closeLibrary(LibraryHandle library) {
    return library && ::FreeLibrary(reinterpret_cast<HMODULE>(library)) != 0;
}

void pinLibraryContaining(const void* address) {
    HMODULE module = nullptr;
    ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         static_cast<LPCSTR>(address), &module);
}

bool changeDirectory(const char* nativePath) {
    if (!nativePath || !*nativePath) return false;
    return ::_chdir(nativePath) == 0;
}

}  // namespace vornimp::platform

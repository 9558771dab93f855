// Windows side of the platform layer: dynamic libraries and the working directory.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <direct.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/codepage.h"

#include "platform/dynamic_library.h"
#include "platform/working_directory.h"

namespace vornimp::platform {

namespace {

// The system's message for `code`, as UTF-16 (no code page in between), with
// the file name in place of its "%1" and the number after it.
void takeReason(DWORD code, const char* nativeName, std::u16string* reason) {
    if (!reason) return;
    reason->clear();
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    try {
        std::u16string message;
        if (n > 0 && text) message.assign(reinterpret_cast<const char16_t*>(text), n);
        while (!message.empty() &&
               (message.back() == u'\r' || message.back() == u'\n' || message.back() == u' ')) {
            message.pop_back();
        }
        const size_t insert = message.find(u"%1");
        if (insert != std::u16string::npos) {
            const size_t length = std::strlen(nativeName);
            std::u16string name(decodedLength(nativeName, length), u'\0');
            name.resize(decode(nativeName, length, name.data(), name.size()));
            message.replace(insert, 2, name);
        }
        if (message.empty()) message = u"LoadLibrary failed";
        message += u" (error ";
        for (char c : std::to_string(code)) message += static_cast<char16_t>(c);
        message += u')';
        *reason = std::move(message);
    } catch (const std::bad_alloc&) {
        reason->clear();
    }
    if (text) ::LocalFree(text);
}

}  // namespace

LibraryHandle openLibrary(const char* nativeName, std::u16string* reason) {
    if (reason) reason->clear();
    if (!nativeName || !*nativeName) return nullptr;
    // A bare name is found by the system's DLL search, which takes in the
    // working directory. Inside a
    // server process a broken DLL must fail the call, never open an error box.
    DWORD previous = 0;
    const bool quiet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous) != 0;
    // A bare name of a file in the working directory goes by its full path:
    // by name alone the system would hand back a DLL of that name that is
    // already loaded from another directory.
    const char* load = nativeName;
    std::string full;
    if (!std::strpbrk(nativeName, "\\/:")) {
        const DWORD attributes = ::GetFileAttributesA(nativeName);
        char buffer[MAX_PATH];
        const DWORD n = ::GetFullPathNameA(nativeName, MAX_PATH, buffer, nullptr);
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) && n > 0 &&
            n < MAX_PATH) {
            try {
                full.assign(buffer, n);
                load = full.c_str();
            } catch (const std::bad_alloc&) {
                load = nativeName;
            }
        }
    }
    HMODULE module = ::LoadLibraryA(load);
    const DWORD error = module ? 0 : ::GetLastError();
    if (quiet) ::SetThreadErrorMode(previous, nullptr);
    if (!module) takeReason(error, nativeName, reason);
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

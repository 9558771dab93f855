// POSIX side of the platform layer: dynamic libraries and the working directory.
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/codepage.h"
#include "platform/dynamic_library.h"
#include "platform/working_directory.h"

namespace vornimp::platform {

namespace {

// UTF-8 -> UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::u16string fromUtf8(const char* text) {
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned b = *p;
        unsigned length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        for (unsigned i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            c = (c << 6) | (p[i] & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (length == 0 || c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += u'\uFFFD';
            ++p;
            continue;
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        p += length;
    }
    return out;
}

// The loader's message: its file names are the UTF-8 that openLibrary gave
// it, its words English or, translated, in the locale's encoding (UTF-8 on any
// current system).
void takeReason(const char* text, std::u16string* reason) {
    if (!reason) return;
    reason->clear();
    if (!text) return;
    try {
        *reason = fromUtf8(text);
    } catch (const std::bad_alloc&) {
        reason->clear();
    }
}

}  // namespace

LibraryHandle openLibrary(const char* nativeName, std::u16string* reason) {
    if (reason) reason->clear();
    if (!nativeName || !*nativeName) return nullptr;
    const std::string name = toSystemPath(nativeName);
    if (name.empty()) return nullptr;
    // No file can have a longer name; the system loader would build its search
    // paths from it on the stack.
    const size_t slash = name.rfind('/');
    const size_t last = slash == std::string::npos ? name.size() : name.size() - slash - 1;
    if (name.size() >= PATH_MAX || last > NAME_MAX) {
        takeReason(std::strerror(ENAMETOOLONG), reason);
        return nullptr;
    }
    // dlopen never searches the working directory for a bare name: look there first.
    bool refusedHere = false;
    if (name.find('/') == std::string::npos) {
        // By its full path: the loader takes a relative name that it has seen
        // before for the library it mapped then, although the working
        // directory (and so the file) differs now.
        char cwd[PATH_MAX];
        const std::string local = ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + name : "./" + name;
        struct stat st;
        if (::stat(local.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (void* h = ::dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
            // The file that was meant is here: its refusal is the reason, not
            // the search's "not found" that follows. It names the file as
            // the caller did, relative to the working directory.
            const char* text = ::dlerror();
            const size_t prefix = local.size() - name.size();
            if (text && std::strncmp(text, local.c_str(), local.size()) == 0) {
                try {
                    takeReason(("./" + std::string(text + prefix)).c_str(), reason);
                } catch (const std::bad_alloc&) {
                    takeReason(text, reason);
                }
            } else {
                takeReason(text, reason);
            }
            refusedHere = true;
        }
    }
    void* h = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h) {
        if (reason) reason->clear();
        return h;
    }
    const char* searched = ::dlerror();
    if (!refusedHere) takeReason(searched, reason);
    return nullptr;
}

void* findSymbol(LibraryHandle library, const char* name) {
    if (!library || !name) return nullptr;
    return ::dlsym(library, name);
}

bool closeLibrary(LibraryHandle library) { return library && ::dlclose(library) == 0; }

void pinLibraryContaining(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname) return;
    // One more reference that is never given back, and the flag that makes
    // every later dlclose leave the library where it is.
    ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

bool changeDirectory(const char* nativePath) {
    if (!nativePath || !*nativePath) return false;
    const std::string path = toSystemPath(nativePath);
    return !path.empty() && ::chdir(path.c_str()) == 0;
}

}  // namespace vornimp::platform

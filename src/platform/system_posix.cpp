// POSIX side of the platform layer: dynamic libraries and the working directory.
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "codepage.h"
#include "dynamic_library.h"
#include "working_directory.h"

namespace vornimp::platform {

LibraryHandle openLibrary(const char* nativeName) {
    if (!nativeName || !*nativeName) return nullptr;
    const std::string name = toSystemPath(nativeName);
    if (name.empty()) return nullptr;
    // No file can have a longer name; the system loader would build its search
    // paths from it on the stack.
    const size_t slash = name.rfind('/');
    const size_t last = slash == std::string::npos ? name.size() : name.size() - slash - 1;
    if (name.size() >= PATH_MAX || last > NAME_MAX) return nullptr;
    // dlopen never searches the working directory for a bare name: look there first.
    if (name.find('/') == std::string::npos) {
        const std::string local = "./" + name;
        struct stat st;
        if (::stat(local.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (void* h = ::dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
        }
    }
    return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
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

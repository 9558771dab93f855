// The library as the JVM loads it: LoadLibraryA of its path, JNI_OnLoad and
// every native looked up by the names a 32-bit Windows JVM tries, in its
// order (the decorated standard-call name "_Name@bytes" first, then the plain
// name; the short name before the long one), JNI_OnUnload and FreeLibrary at
// the end.
#pragma once
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <set>
#include <string>

#include "vm/vm.h"

namespace winhost {

class Library {
public:
    explicit Library(Vm& vm) : vm_(vm) {}

    // Maps the library and runs JNI_OnLoad. Null when it loaded; otherwise
    // what System.load would throw (an UnsatisfiedLinkError, or what
    // JNI_OnLoad left pending).
    Object* load(const std::wstring& path);
    // The native's function in the library, or null (UnsatisfiedLinkError).
    void* link(Method& m);
    // JNI_OnUnload, when the library has one; what it left pending.
    Object* unload();
    // FreeLibrary; whether the system released it.
    bool release();

    HMODULE handle() const { return module_; }
    const std::wstring& path() const { return path_; }
    // Every name in the library's export table.
    const std::set<std::string>& exports() const { return exports_; }
    // How the JVM found JNI_OnLoad ("_JNI_OnLoad@8" or "JNI_OnLoad").
    const std::string& onLoadName() const { return onLoadName_; }
    jint version() const { return version_; }

private:
    void* find(const std::string& name);
    void checkDecoration(const std::string& name, int bytes, const std::string& declared);

    Vm& vm_;
    HMODULE module_ = nullptr;
    std::wstring path_;
    std::set<std::string> exports_;
    std::string onLoadName_;
    jint version_ = 0;
};

// The names in the export table of a mapped module.
std::set<std::string> exportNames(HMODULE module);
// Native text of the ANSI code page, as the ...A functions of Windows take it.
std::string ansi(const std::wstring& text);
std::string ansi(const std::u16string& text);

}  // namespace winhost

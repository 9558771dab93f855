/*
 * Maps a 32-bit DLL and finds the JNI functions in it for the host's VM. load comes first: it
 * fills module_, which the other steps test before doing anything, and exports_, which
 * checkDecoration searches for mismatched argument sizes. link then resolves natives one at a
 * time, while JNI_OnLoad and JNI_OnUnload are run through callEntry. unload has to precede
 * release, because release clears module_.
 */
#include "host/library.h"

#include <cstdio>
#include <cstdlib>

#include "host/native_call.h"

namespace winhost {

std::string ansi(const std::wstring& text) {
    if (text.empty()) return {};
    // The first call only measures. Since the length is passed explicitly, n counts no terminating
    // zero and the string gets exactly the converted bytes.
    const int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                          nullptr);
    return out;
}

std::string ansi(const std::u16string& text) { return ansi(std::wstring(text.begin(), text.end())); }

std::set<std::string> exportNames(HMODULE module) {
    std::set<std::string> names;
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A module without an export directory yields an empty set.
    if (!dir.VirtualAddress) return names;
    const auto* table = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* offsets = reinterpret_cast<const DWORD*>(base + table->AddressOfNames);
    // Only named exports are listed; a function exported by ordinal alone does not appear.
    for (DWORD i = 0; i < table->NumberOfNames; ++i)
        names.insert(reinterpret_cast<const char*>(base + offsets[i]));
    return names;
}

void* Library::find(const std::string& name) {
    const FARPROC p = ::GetProcAddress(module_, name.c_str());
    return reinterpret_cast<void*>(p);
}

// A name the library exports decorated with another byte count than the JVM
// passes tells of a function declared with other arguments.
void Library::checkDecoration(const std::string& name, int bytes, const std::string& declared) {
    for (const std::string& prefix : {name + "@", "_" + name + "@"}) {
        // The set is sorted, so all names sharing the prefix lie together from lower_bound on.
        // With JNI_OnLoad and 8 bytes, an exported "_JNI_OnLoad@4" is reported and "_JNI_OnLoad@8"
        // passes.
        for (auto it = exports_.lower_bound(prefix); it != exports_.end() && it->rfind(prefix, 0) == 0;
             ++it) {
            const int exported = std::atoi(it->c_str() + prefix.size());
            if (exported != bytes)
                vm_.stepViolation("linking " + name, "exported as " + *it + ": a function of " +
                                                         std::to_string(exported) +
                                                         " bytes of arguments, where the JVM passes " +
                                                         std::to_string(bytes) + " for " + declared);
        }
    }
}

Object* Library::load(const std::wstring& path) {
    path_ = path;
    module_ = ::LoadLibraryA(ansi(path).c_str());
    if (!module_) {
        // Read at once, before another system call can replace the error code.
        const DWORD error = ::GetLastError();
        return vm_.throwable(
            "java/lang/UnsatisfiedLinkError",
            utf16("Can't load library: " + ansi(path) + " (error " + std::to_string(error) + ")"));
    }
    // Must be filled before checkDecoration, which looks only at this set.
    exports_ = exportNames(module_);
    void* onLoad = nullptr;
    for (const char* name : {"_JNI_OnLoad@8", "JNI_OnLoad"}) {
        if ((onLoad = find(name))) {
            onLoadName_ = name;
            break;
        }
    }
    // Runs even when no entry was found, so a wrongly decorated JNI_OnLoad is reported instead of
    // passing for an absent one.
    checkDecoration("JNI_OnLoad", 8, "JNI_OnLoad(JavaVM*, void*)");
    if (!onLoad) {
        version_ = JNI_VERSION_1_1;
        return nullptr;
    }
    const NativeResult r =
        callEntry(vm_, onLoadName_, onLoad, {reinterpret_cast<uint32_t>(vm_.javaVm()), 0u}, 8);
    // Stored before the checks below, so version() also tells what a rejected library returned.
    // The module stays mapped in that case, until release.
    version_ = r.value.i;
    if (r.thrown) return r.thrown;
    if (version_ != JNI_VERSION_1_2 && version_ != JNI_VERSION_1_4 && version_ != JNI_VERSION_1_6 &&
        version_ != JNI_VERSION_1_8 && version_ != 0x00090000 && version_ != 0x000A0000) {
        char text[80];
        std::snprintf(text, sizeof text, "unsupported JNI version 0x%x required by ",
                      static_cast<unsigned>(version_));
        return vm_.throwable("java/lang/UnsatisfiedLinkError", utf16(text + ansi(path)));
    }
    return nullptr;
}

void* Library::link(Method& m) {
    if (!module_) return nullptr;
    const int bytes = m.argumentBytes();
    const std::string shortName = jniShortName(m);
    const std::string longName = jniLongName(m);
    const std::string declared = m.owner->javaName() + "." + m.name + m.sig;
    checkDecoration(shortName, bytes, declared);
    checkDecoration(longName, bytes, declared);
    // For a static f(int) in class A the arguments take 12 bytes (environment, class, int), so the
    // names tried are _Java_A_f@12, Java_A_f, _Java_A_f__I@12 and Java_A_f__I.
    for (const std::string& name : {"_" + shortName + "@" + std::to_string(bytes), shortName,
                                    "_" + longName + "@" + std::to_string(bytes), longName}) {
        if (void* p = find(name)) {
            // callNative names the function by this in its reports.
            m.linkedAs = name;
            return p;
        }
    }
    return nullptr;
}

Object* Library::unload() {
    if (!module_) return nullptr;
    void* onUnload = nullptr;
    std::string found;
    for (const char* name : {"_JNI_OnUnload@8", "JNI_OnUnload"}) {
        if ((onUnload = find(name))) {
            found = name;
            break;
        }
    }
    checkDecoration("JNI_OnUnload", 8, "JNI_OnUnload(JavaVM*, void*)");
    if (!onUnload) return nullptr;
    // JNI_OnUnload returns void, so only the pending exception is passed on.
    return callEntry(vm_, found, onUnload, {reinterpret_cast<uint32_t>(vm_.javaVm()), 0u}, 8).thrown;
}

bool Library::release() {
    if (!module_) return false;
    const bool released = ::FreeLibrary(module_) != 0;
    module_ = nullptr;
    // callNative caches addresses in Method::entry, and these point into unmapped memory once the
    // library is gone.
    vm_.unlinkNatives();
    return released;
}

}  // namespace winhost

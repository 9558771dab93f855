#include "module_entry_points.h"

#include <mutex>
#include <vector>

namespace vornimp {

ModuleEntryPoints moduleEntryPoints;

namespace {

platform::LibraryHandle tableSource = nullptr;
std::mutex mappedMutex;
std::vector<platform::LibraryHandle>& mapped() {
    static std::vector<platform::LibraryHandle> libraries;
    return libraries;
}

template <typename Fn>
Fn lookup(platform::LibraryHandle library, const char* name) {
    return reinterpret_cast<Fn>(platform::findSymbol(library, name));
}

}  // namespace

platform::LibraryHandle entryPointsSource() { return tableSource; }

bool resolveEntryPoints(platform::LibraryHandle library) {
    ModuleEntryPoints t;
    t.EDIConnect = lookup<EDIConnectFn>(library, "EDIConnect");
    t.EDIDisconnect = lookup<EDIDisconnectFn>(library, "EDIDisconnect");
    t.EDIFree = lookup<EDIFreeFn>(library, "EDIFree");
    t.EDIGetLastError = lookup<EDIGetLastErrorFn>(library, "EDIGetLastError");
    t.EDIVorn = lookup<EDIVornFn>(library, "EDIVorn");
    t.EDIFreeVornCookie = lookup<EDIFreeVornCookieFn>(library, "EDIFreeVornCookie");
    t.EDIVornGetObjects = lookup<EDIVornGetObjectsFn>(library, "EDIVornGetObjects");
    t.EDIVornGetObjectsExt = lookup<EDIVornGetObjectsExtFn>(library, "EDIVornGetObjectsExt");
    t.EDIFreeVornGetObjects = lookup<EDIFreeVornGetObjectsFn>(library, "EDIFreeVornGetObjects");
    moduleEntryPoints = t;
    tableSource = library;
    return t.EDIConnect && t.EDIDisconnect && t.EDIFree && t.EDIGetLastError && t.EDIVorn &&
           t.EDIFreeVornCookie;
}

void clearEntryPoints() {
    moduleEntryPoints = ModuleEntryPoints{};
    tableSource = nullptr;
}

void noteMappedLibrary(platform::LibraryHandle library) {
    std::lock_guard<std::mutex> lock(mappedMutex);
    mapped().push_back(library);
}

bool forgetMappedLibrary(platform::LibraryHandle library) {
    std::lock_guard<std::mutex> lock(mappedMutex);
    auto& all = mapped();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (*it == library) {
            all.erase(it);
            return true;
        }
    }
    return false;
}

bool isMappedLibrary(platform::LibraryHandle library) {
    std::lock_guard<std::mutex> lock(mappedMutex);
    for (platform::LibraryHandle h : mapped())
        if (h == library) return true;
    return false;
}

void freeModuleText(char* text) {
    if (text && moduleEntryPoints.EDIFree) moduleEntryPoints.EDIFree(text);
}

char* lastModuleError(int32_t connection) {
    char* text = nullptr;
    if (moduleEntryPoints.EDIGetLastError) moduleEntryPoints.EDIGetLastError(connection, &text);
    return text;
}

}  // namespace vornimp

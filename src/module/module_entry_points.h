// The one process-wide table of the loaded module's entry points.
#pragma once
#include <vornimp/module_abi.h>

#include "../platform/dynamic_library.h"

namespace vornimp {

struct ModuleEntryPoints {
    EDIConnectFn EDIConnect = nullptr;
    EDIDisconnectFn EDIDisconnect = nullptr;
    EDIFreeFn EDIFree = nullptr;
    EDIGetLastErrorFn EDIGetLastError = nullptr;
    EDIVornFn EDIVorn = nullptr;
    EDIFreeVornCookieFn EDIFreeVornCookie = nullptr;
    EDIVornGetObjectsFn EDIVornGetObjects = nullptr;
    EDIVornGetObjectsExtFn EDIVornGetObjectsExt = nullptr;
    EDIFreeVornGetObjectsFn EDIFreeVornGetObjects = nullptr;
};

extern ModuleEntryPoints moduleEntryPoints;

// The library the table was resolved from (null when the table is empty).
platform::LibraryHandle entryPointsSource();

// Resolves the table from `library`; true when all six mandatory entry points
// were found. The table is filled (found or not) either way.
bool resolveEntryPoints(platform::LibraryHandle library);

// Empties the table, so that nothing can call into a released library.
void clearEntryPoints();

// Remembers a library mapped by loadModule, so that only such handles are
// ever released.
void noteMappedLibrary(platform::LibraryHandle library);
// Forgets one mapping of `library`; false when it was never mapped by us.
bool forgetMappedLibrary(platform::LibraryHandle library);
// Whether `library` is still mapped by an earlier load.
bool isMappedLibrary(platform::LibraryHandle library);

// Hands back a module's error text (if any) through its EDIFree.
void freeModuleText(char* text);

// The module's last error text for `connection` through EDIGetLastError, or
// null. The caller hands it back with freeModuleText.
char* lastModuleError(int32_t connection);

// Module handle <-> the jlong Java keeps: the handle's value, sign-extended on
// 32-bit targets.
inline long long handleToJava(platform::LibraryHandle h) {
    return static_cast<long long>(reinterpret_cast<intptr_t>(h));
}
inline platform::LibraryHandle handleFromJava(long long h) {
    return reinterpret_cast<platform::LibraryHandle>(static_cast<intptr_t>(h));
}

}  // namespace vornimp

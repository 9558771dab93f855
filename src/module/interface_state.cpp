#include "module/interface_state.h"

#include "module/module_answer.h"
#include "module/module_loading.h"
#include "store/stream_control.h"

namespace vornimp {

std::atomic<platform::LibraryHandle> moduleHandle{nullptr};
std::atomic<int32_t> connectionHandle{0};
platform::NeverDestroyed<std::mutex> interfaceMutex;

void takeInterface(int32_t& connection, platform::LibraryHandle& library) {
    std::lock_guard<std::mutex> lock(*interfaceMutex);
    connection = connectionHandle.exchange(0);
    library = moduleHandle.exchange(nullptr);
}

void restoreInterface(int32_t connection, platform::LibraryHandle library) {
    std::lock_guard<std::mutex> lock(*interfaceMutex);
    if (connectionHandle.load() != 0 || moduleHandle.load()) return;
    connectionHandle = connection;
    moduleHandle = library;
}

char* disconnectModule(const ModuleEntryPoints& module, int32_t connection) {
    char* error = nullptr;
    if (connection != 0 && module.EDIDisconnect) module.EDIDisconnect(connection, &error);
    return error;
}

void shutDownInterface(int patienceMillis) {
    static const char inThisLibrary = 0;
    if (!endActiveStreamWithin(patienceMillis)) {
        // A worker is still inside the module: the module, its connection and
        // this library's code must all stay where they are for it. They are
        // the worker's now: the connection is never disconnected, and the
        // module's mapping is never released (JNI_OnUnload forgets it with
        // the others). A later load of this library's file finds this copy
        // still mapped and runs it again; the server loaded then finds no
        // interface open.
        platform::pinLibraryContaining(&inThisLibrary);
        int32_t connection = 0;
        platform::LibraryHandle library = nullptr;
        takeInterface(connection, library);
        disownLeftBehindWorkers();
        return;
    }
    {
        ModuleUse module;
        const ModuleText error(*module, disconnectModule(*module, connectionHandle.exchange(0)));
    }
    if (platform::LibraryHandle library = moduleHandle.exchange(nullptr)) {
        if (releaseMapping(library, patienceMillis) == Release::stuck)
            platform::pinLibraryContaining(&inThisLibrary);
    }
}

}  // namespace vornimp

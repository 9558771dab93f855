// The import interface's process-wide handles (ImportFramework.openInterface
// keeps them, closeInterface releases them, every import method uses the
// connection), and its end at library unload.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "module/module_entry_points.h"
#include "platform/dynamic_library.h"
#include "platform/never_destroyed.h"

namespace vornimp {

// Kept by openInterface, released by closeInterface.
extern std::atomic<platform::LibraryHandle> moduleHandle;
// The connection every import method passes to the module.
extern std::atomic<int32_t> connectionHandle;
// Held while the two handles are set or taken together, so that two closes
// never release one module twice. Never held across a wait or a module call.
extern platform::NeverDestroyed<std::mutex> interfaceMutex;

// Takes both handles away (a close): the interface is closed for everyone else.
void takeInterface(int32_t& connection, platform::LibraryHandle& library);
// Puts taken handles back (a close that could not close), unless the
// interface was opened anew meanwhile.
void restoreInterface(int32_t connection, platform::LibraryHandle library);

// EDIDisconnect of `connection` (none for 0); the module's error text, if
// any, for the caller to hand back.
char* disconnectModule(const ModuleEntryPoints& module, int32_t connection);

// The library is going (JNI_OnUnload): ends the stream, then disconnects the
// interface's connection and releases its module, reporting nothing. When a
// stream's worker cannot be stopped within `patienceMillis` (it is stuck in
// the module), the worker is left behind and so are the module and the
// connection it works with, and this library stays mapped for it; the
// interface is closed all the same, as far as the library's callers can see.
void shutDownInterface(int patienceMillis);

}  // namespace vornimp

// The one process-wide table of the loaded module's entry points.
//
// The table is published whole: a new table is written first and then made
// current by one atomic store, so a thread never sees half of one. A call
// into the module holds a ModuleUse for as long as it runs. Taking a table
// away (a load of another module, a failed load, a release) never waits: the
// calls that hold it finish on it. Only unmapping a library waits, a bounded
// time, for the calls that hold a table of that library (see
// awaitUsersOf), so no thread is ever inside a library that is being
// unmapped. Taking a use costs two atomic operations and no lock.
#pragma once
#include <vornimp/module_abi.h>

#include <atomic>

#include "platform/dynamic_library.h"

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
    // The library the entry points come from.
    platform::LibraryHandle source = nullptr;

    // The six entry points every module must have.
    bool complete() const {
        return EDIConnect && EDIDisconnect && EDIFree && EDIGetLastError && EDIVorn && EDIFreeVornCookie;
    }
    // Map queries need the query and the release of its answer: without the
    // release every answer would stay with the module for good.
    bool hasMapQueries() const { return EDIVornGetObjectsExt && EDIFreeVornGetObjects; }

    // Hands back a module's error text (if any) through EDIFree.
    void freeText(char* text) const {
        if (text && EDIFree) EDIFree(text);
    }
    // The module's last error text for `connection`, or null; hand it back
    // with freeText.
    char* lastError(int32_t connection) const {
        char* text = nullptr;
        if (EDIGetLastError) EDIGetLastError(connection, &text);
        return text;
    }
};

// The entry points `library` exports (missing ones are null).
ModuleEntryPoints lookUpEntryPoints(platform::LibraryHandle library);

// Makes `table` the current one, in place of the previous one, without
// waiting for the calls that hold that one. False (nothing published) only
// when every slot for a table is still held by calls into earlier modules.
bool publishEntryPoints(const ModuleEntryPoints& table);

// Takes the current table away; calls that hold it finish on it.
void clearEntryPoints();

// The same, when the current table comes from `library`.
void clearEntryPointsOf(platform::LibraryHandle library);

// Waits at most `patienceMillis` until no call holds a table of `library`;
// false when one still does then (a call stuck in the module). Never waits
// for the calling thread's own uses: when the calling thread holds one (a
// server's constructor called back into the library), false at once.
bool awaitUsersOf(platform::LibraryHandle library, int patienceMillis);

// Whether the calling thread holds a ModuleUse of a table of `library` now
// (true too when it holds more uses than it keeps track of).
bool thisThreadUses(platform::LibraryHandle library);

// How many tables have been published so far: a new value means a module
// (re)loaded since.
unsigned entryPointsGeneration();

// The library of the current table (null when there is none).
platform::LibraryHandle entryPointsSource();

// A hold on the current table for the length of one call into the module.
class ModuleUse {
public:
    ModuleUse();
    ~ModuleUse();
    ModuleUse(const ModuleUse&) = delete;
    ModuleUse& operator=(const ModuleUse&) = delete;

    // Whether a module is loaded: a table is current and it has EDIVorn.
    explicit operator bool() const { return table_ && table_->points.EDIVorn; }
    // The table; all entries null when there is none.
    const ModuleEntryPoints& operator*() const { return table_ ? table_->points : none_; }
    const ModuleEntryPoints* operator->() const { return &**this; }

    struct Table {
        ModuleEntryPoints points;
        std::atomic<int> users{0};
        // points.source, for threads that look at a table they do not hold.
        std::atomic<platform::LibraryHandle> library{nullptr};
    };

    // Uses held by one thread, innermost last, for the check of re-entry.
    static constexpr int kTrackedDepth = 8;

private:
    Table* table_ = nullptr;
    static const ModuleEntryPoints none_;
};

// Remembers a library mapped by loadModule, so that only such handles are
// ever released.
void noteMappedLibrary(platform::LibraryHandle library);
// Forgets one mapping of `library`; false when it was never mapped by us.
bool forgetMappedLibrary(platform::LibraryHandle library);
// Forgets every mapping loadModule made, releasing none (see JNI_OnUnload).
void forgetEveryMappedLibrary();
// Whether `library` is still mapped by an earlier load.
bool isMappedLibrary(platform::LibraryHandle library);
// How many mappings of `library` loadModule made that are not released yet.
int mappingsOf(platform::LibraryHandle library);

// Module handle <-> the jlong Java keeps: the handle's value, sign-extended on
// 32-bit targets.
inline long long handleToJava(platform::LibraryHandle h) {
    return static_cast<long long>(reinterpret_cast<intptr_t>(h));
}
inline platform::LibraryHandle handleFromJava(long long h) {
    return reinterpret_cast<platform::LibraryHandle>(static_cast<intptr_t>(h));
}

}  // namespace vornimp

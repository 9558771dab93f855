#include "module/module_entry_points.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace vornimp {

const ModuleEntryPoints ModuleUse::none_{};

namespace {

// Two tables are enough: the one current, and the one being written while
// the previous has been taken away and left by its last user. A slot is
// reused only once no call holds it; a call that read the current pointer
// just before it changed counts itself on the old slot, sees that it is no
// longer current and leaves it again, without reading any of its entries.
ModuleUse::Table tables[2];
std::atomic<ModuleUse::Table*> current{nullptr};
// Publishers and clearers, one at a time.
std::mutex publishMutex;
std::atomic<unsigned> publications{0};

std::mutex mappedMutex;
std::vector<platform::LibraryHandle>& mapped() {
    static std::vector<platform::LibraryHandle> libraries;
    return libraries;
}

template <typename Fn>
Fn lookup(platform::LibraryHandle library, const char* name) {
    return reinterpret_cast<Fn>(platform::findSymbol(library, name));
}

void waitUntilUnused(ModuleUse::Table& table) {
    for (int spins = 0; table.users.load() != 0; ++spins) {
        if (spins < 100)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Takes the current table away and waits for its users. publishMutex held.
void retireCurrent() {
    ModuleUse::Table* old = current.exchange(nullptr);
    if (old) waitUntilUnused(*old);
}

}  // namespace

ModuleUse::ModuleUse() {
    for (;;) {
        Table* t = current.load();
        if (!t) return;
        t->users.fetch_add(1);
        if (current.load() == t) {
            table_ = t;
            return;
        }
        t->users.fetch_sub(1);
    }
}

ModuleUse::~ModuleUse() {
    if (table_) table_->users.fetch_sub(1);
}

ModuleEntryPoints lookUpEntryPoints(platform::LibraryHandle library) {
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
    t.source = library;
    return t;
}

void publishEntryPoints(const ModuleEntryPoints& table) {
    std::lock_guard<std::mutex> lock(publishMutex);
    retireCurrent();
    // Neither slot is current now; pick one that no late reader still counts on.
    ModuleUse::Table* slot = &tables[0];
    for (;;) {
        if (tables[0].users.load() == 0) {
            slot = &tables[0];
            break;
        }
        if (tables[1].users.load() == 0) {
            slot = &tables[1];
            break;
        }
        std::this_thread::yield();
    }
    slot->points = table;
    publications.fetch_add(1);
    current.store(slot);
}

void clearEntryPoints() {
    std::lock_guard<std::mutex> lock(publishMutex);
    retireCurrent();
}

void clearEntryPointsOf(platform::LibraryHandle library) {
    std::lock_guard<std::mutex> lock(publishMutex);
    ModuleUse::Table* t = current.load();
    if (t && t->points.source == library) retireCurrent();
}

unsigned entryPointsGeneration() { return publications.load(); }

platform::LibraryHandle entryPointsSource() {
    ModuleUse use;
    return use->source;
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

}  // namespace vornimp

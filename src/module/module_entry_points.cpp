#include "module/module_entry_points.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/never_destroyed.h"

namespace vornimp {

const ModuleEntryPoints ModuleUse::none_{};

namespace {

// The slots for tables: the one current, and those taken away while calls
// still held them. A slot is reused only once no call holds it; a call that
// read the current pointer just before it changed counts itself on the old
// slot, sees that it is no longer current and leaves it again, without
// reading any of its entries. Slots live as long as the process, so such a
// late count never touches freed memory.
constexpr int kSlots = 16;
ModuleUse::Table tables[kSlots];
std::atomic<ModuleUse::Table*> current{nullptr};
// Publishers and clearers, one at a time (never held across a wait).
// (Never destroyed: where std::mutex has a destructor, exit would run it.)
platform::NeverDestroyed<std::mutex> publishMutex;
std::atomic<unsigned> publications{0};

// The tables this thread holds uses of, innermost last (trivially
// destructible: nothing is registered for the thread's end).
constinit thread_local int useDepth = 0;
constinit thread_local ModuleUse::Table* heldTables[ModuleUse::kTrackedDepth] = {};

// How long a load looks for a free slot while late readers leave one.
constexpr auto kSlotPatience = std::chrono::milliseconds(200);

platform::NeverDestroyed<std::mutex> mappedMutex;
// Never destroyed: a release at exit may still look at it.
std::vector<platform::LibraryHandle>& mapped() {
    static platform::NeverDestroyed<std::vector<platform::LibraryHandle>> libraries;
    return libraries.get();
}

template <typename Fn>
Fn lookup(platform::LibraryHandle library, const char* name) {
    return reinterpret_cast<Fn>(platform::findSymbol(library, name));
}

// Whether a call holds a table of `library`. A late reader that counts
// itself on a slot for a moment makes this true for that moment only.
bool usedBy(platform::LibraryHandle library) {
    for (ModuleUse::Table& t : tables)
        if (t.users.load() != 0 && t.library.load() == library) return true;
    return false;
}

}  // namespace

ModuleUse::ModuleUse() {
    for (;;) {
        Table* t = current.load();
        if (!t) return;
        t->users.fetch_add(1);
        if (current.load() == t) {
            table_ = t;
            if (useDepth < kTrackedDepth) heldTables[useDepth] = t;
            ++useDepth;
            return;
        }
        t->users.fetch_sub(1);
    }
}

ModuleUse::~ModuleUse() {
    if (!table_) return;
    --useDepth;
    table_->users.fetch_sub(1);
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

bool publishEntryPoints(const ModuleEntryPoints& table) {
    std::lock_guard<std::mutex> lock(*publishMutex);
    // The new table goes into a slot that is not current and that no call
    // counts on, and then replaces the previous one in a single store: a
    // call that overlaps the load finds one module or the other, never none.
    // A late reader that counts itself on the chosen slot for a moment reads
    // none of its entries (see ModuleUse), so writing them meanwhile is safe.
    ModuleUse::Table* old = current.load();
    const auto deadline = std::chrono::steady_clock::now() + kSlotPatience;
    ModuleUse::Table* slot = nullptr;
    while (!slot) {
        for (ModuleUse::Table& t : tables) {
            if (&t != old && t.users.load() == 0) {
                slot = &t;
                break;
            }
        }
        if (slot) break;
        // Every other slot is held by calls into earlier modules: the
        // previous table goes first, and its own slot is taken once the calls
        // that hold it have finished on it (until then no module is loaded).
        if (old) {
            if (current.load() == old) current.store(nullptr);
            if (old->users.load() == 0) {
                slot = old;
                break;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::yield();
    }
    slot->points = table;
    slot->library.store(table.source);
    publications.fetch_add(1);
    current.store(slot);
    return true;
}

void clearEntryPoints() {
    std::lock_guard<std::mutex> lock(*publishMutex);
    current.store(nullptr);
}

void clearEntryPointsOf(platform::LibraryHandle library) {
    std::lock_guard<std::mutex> lock(*publishMutex);
    ModuleUse::Table* t = current.load();
    if (t && t->points.source == library) current.store(nullptr);
}

bool thisThreadUses(platform::LibraryHandle library) {
    if (useDepth > ModuleUse::kTrackedDepth) return true;
    for (int i = 0; i < useDepth; ++i)
        if (heldTables[i]->points.source == library) return true;
    return false;
}

bool awaitUsersOf(platform::LibraryHandle library, int patienceMillis) {
    if (!library) return true;
    if (thisThreadUses(library)) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMillis);
    for (int spins = 0; usedBy(library); ++spins) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (spins < 100)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

unsigned entryPointsGeneration() { return publications.load(); }

platform::LibraryHandle entryPointsSource() {
    ModuleUse use;
    return use->source;
}

void noteMappedLibrary(platform::LibraryHandle library) {
    std::lock_guard<std::mutex> lock(*mappedMutex);
    mapped().push_back(library);
}

bool forgetMappedLibrary(platform::LibraryHandle library) {
    std::lock_guard<std::mutex> lock(*mappedMutex);
    auto& all = mapped();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (*it == library) {
            all.erase(it);
            // The list is never destroyed: its memory goes when it is empty,
            // so that an unloaded library leaves none behind.
            if (all.empty()) std::vector<platform::LibraryHandle>().swap(all);
            return true;
        }
    }
    return false;
}

void forgetEveryMappedLibrary() {
    std::lock_guard<std::mutex> lock(*mappedMutex);
    std::vector<platform::LibraryHandle>().swap(mapped());
}

bool isMappedLibrary(platform::LibraryHandle library) {
    std::lock_guard<std::mutex> lock(*mappedMutex);
    for (platform::LibraryHandle h : mapped())
        if (h == library) return true;
    return false;
}

int mappingsOf(platform::LibraryHandle library) {
    std::lock_guard<std::mutex> lock(*mappedMutex);
    int n = 0;
    for (platform::LibraryHandle h : mapped())
        if (h == library) ++n;
    return n;
}

}  // namespace vornimp

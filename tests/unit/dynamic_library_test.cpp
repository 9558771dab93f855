// Mapping modules: a bare file name is found in the working directory, and
// the entry points resolve from the mapped file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "module/module_entry_points.h"
#include "module/module_loading.h"
#include "platform/dynamic_library.h"
#include "platform/working_directory.h"

using namespace vornimp;

namespace {

class ModuleDirectory : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::changeDirectory(VORNIMP_TEST_MODULE_DIR)); }
    void TearDown() override { clearEntryPoints(); }
};

}  // namespace

TEST_F(ModuleDirectory, ABareNameIsFoundInTheWorkingDirectory) {
    platform::LibraryHandle library = platform::openLibrary(VORNIMP_TEST_MODULE_NAME);
    ASSERT_NE(library, nullptr);
    const ModuleEntryPoints table = lookUpEntryPoints(library);
    EXPECT_TRUE(table.complete());
    EXPECT_TRUE(table.hasMapQueries());
    publishEntryPoints(table);
    EXPECT_EQ(entryPointsSource(), library);
    EXPECT_NE(ModuleUse()->EDIVornGetObjectsExt, nullptr);
    clearEntryPoints();
    EXPECT_FALSE(ModuleUse());
    EXPECT_EQ(ModuleUse()->EDIVorn, nullptr);
    EXPECT_TRUE(platform::closeLibrary(library));
}

TEST_F(ModuleDirectory, MissingFilesAndDirectoriesFail) {
    EXPECT_EQ(platform::openLibrary("no-such-module.so"), nullptr);
    EXPECT_EQ(platform::openLibrary(""), nullptr);
    EXPECT_EQ(platform::openLibrary(nullptr), nullptr);
    EXPECT_FALSE(platform::changeDirectory("/no/such/directory"));
    EXPECT_FALSE(platform::changeDirectory(""));
    EXPECT_FALSE(platform::closeLibrary(nullptr));
}

TEST(MappedLibraries, OnlyHandlesThatWereMappedCanBeForgotten) {
    int a = 0, b = 0;
    noteMappedLibrary(&a);
    noteMappedLibrary(&a);  // the same library mapped twice
    EXPECT_FALSE(forgetMappedLibrary(&b));
    EXPECT_TRUE(forgetMappedLibrary(&a));
    EXPECT_TRUE(isMappedLibrary(&a));
    EXPECT_TRUE(forgetMappedLibrary(&a));
    EXPECT_FALSE(isMappedLibrary(&a));
    EXPECT_FALSE(forgetMappedLibrary(&a));
}

namespace {
int32_t VORN_CALL fakeVorn(int32_t, int32_t, int32_t, void*) { return 0; }
int32_t VORN_CALL otherVorn(int32_t, int32_t, int32_t, void*) { return 1; }

ModuleEntryPoints fakeTable(EDIVornFn vorn, void* source) {
    ModuleEntryPoints t;
    t.EDIVorn = vorn;
    t.source = source;
    return t;
}
}  // namespace

// Taking the table away, or loading another module, never waits for the call
// that holds it: the call finishes on its own table. Unmapping the library
// waits for that call, a bounded time.
TEST(EntryPointTable, OnlyTheUnmappingWaitsForTheCallsInFlightAndOnlyForAWhile) {
    using clock = std::chrono::steady_clock;
    struct Case {
        const char* what;
        int callMillis;      // how long the call in flight holds its table
        int patienceMillis;  // how long the unmapping waits for it
        bool idle;           // whether it may unmap then
    };
    for (const Case c : {Case{"a call that returns in time", 100, 2000, true},
                         Case{"a call stuck in the module", 3000, 200, false}}) {
        SCOPED_TRACE(c.what);
        int library = 0, next = 0;
        publishEntryPoints(fakeTable(fakeVorn, &library));
        std::atomic<bool> inCall{false};
        std::atomic<bool> callReturned{false};
        std::atomic<bool> sawItsOwnTable{false};
        std::thread call([&] {
            ModuleUse use;
            inCall = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(c.callMillis));
            sawItsOwnTable = use->EDIVorn == fakeVorn && use->source == &library;
            callReturned = true;
        });
        while (!inCall) std::this_thread::yield();

        auto start = clock::now();
        ASSERT_TRUE(publishEntryPoints(fakeTable(otherVorn, &next)));
        clearEntryPointsOf(&library);  // not current any more: nothing happens
        EXPECT_LT(clock::now() - start, std::chrono::milliseconds(50)) << "a load waited for a call";
        EXPECT_EQ(ModuleUse()->EDIVorn, otherVorn);
        clearEntryPoints();
        EXPECT_FALSE(ModuleUse());

        start = clock::now();
        EXPECT_EQ(awaitUsersOf(&library, c.patienceMillis), c.idle);
        const auto waited = clock::now() - start;
        EXPECT_EQ(callReturned.load(), c.idle);
        EXPECT_LT(waited, std::chrono::milliseconds(c.patienceMillis + 500)) << "waited beyond its bound";
        EXPECT_TRUE(awaitUsersOf(&next, 0)) << "another library's calls are not this one's";
        call.join();
        EXPECT_TRUE(sawItsOwnTable) << "the call lost its table under its feet";
        EXPECT_TRUE(awaitUsersOf(&library, 0));
    }
}

// A thread that holds a use of a library (a constructor that the library runs
// called back in) never waits for itself.
TEST(EntryPointTable, TheCallingThreadsOwnUseIsRecognisedAndNeverAwaited) {
    int library = 0, other = 0;
    publishEntryPoints(fakeTable(fakeVorn, &library));
    {
        ModuleUse outer;
        EXPECT_TRUE(thisThreadUses(&library));
        EXPECT_FALSE(thisThreadUses(&other));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(awaitUsersOf(&library, 5000));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
        // A nested call into a module loaded meanwhile holds that one too.
        publishEntryPoints(fakeTable(otherVorn, &other));
        ModuleUse inner;
        EXPECT_TRUE(thisThreadUses(&other));
        EXPECT_TRUE(thisThreadUses(&library));
        bool elsewhere = true;
        std::thread([&] { elsewhere = thisThreadUses(&library); }).join();
        EXPECT_FALSE(elsewhere);
    }
    EXPECT_FALSE(thisThreadUses(&library));
    EXPECT_FALSE(thisThreadUses(&other));
    clearEntryPoints();
}

// Readers on many threads while the table is published and taken away again
// and again: every reader sees a whole table or none (ThreadSanitizer checks
// the rest).
TEST(EntryPointTable, ReadersSeeAWholeTableOrNone) {
    int first = 0, second = 0;
    std::atomic<bool> stop{false};
    std::atomic<long> torn{0}, seen{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                ModuleUse use;
                if (!use) continue;
                ++seen;
                const bool whole = (use->EDIVorn == fakeVorn && use->source == &first) ||
                                   (use->EDIVorn == otherVorn && use->source == &second);
                if (!whole) ++torn;
            }
        });
    }
    for (int round = 0; round < 2000; ++round) {
        publishEntryPoints(fakeTable(round % 2 ? otherVorn : fakeVorn, round % 2 ? &second : &first));
        if (round % 3 == 0) clearEntryPoints();
    }
    stop = true;
    for (auto& t : readers) t.join();
    clearEntryPoints();
    EXPECT_EQ(torn.load(), 0);
}

// A load of another module replaces the table in one step: a call that
// overlaps it finds the one module or the other, never none.
TEST(EntryPointTable, ALoadReplacesTheTableWithoutAMomentOfNone) {
    int first = 0, second = 0;
    publishEntryPoints(fakeTable(fakeVorn, &first));
    std::atomic<bool> stop{false};
    std::atomic<long> none{0}, seen{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                ModuleUse use;
                if (use)
                    ++seen;
                else
                    ++none;
            }
        });
    }
    for (int round = 0; round < 20000; ++round)
        ASSERT_TRUE(
            publishEntryPoints(fakeTable(round % 2 ? otherVorn : fakeVorn, round % 2 ? &second : &first)));
    stop = true;
    for (auto& t : readers) t.join();
    clearEntryPoints();
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(none.load(), 0) << "calls found no module while another was loaded";
}

// With every other slot held by calls stuck in earlier modules, a load takes
// the slot of the table it replaces once that table's calls are done; while
// one still holds it, the load gives up within its bound.
TEST(EntryPointTable, WithEveryOtherSlotHeldALoadReusesTheSlotItReplaces) {
    constexpr int kHeld = 15;  // every slot but one
    int libraries[kHeld + 2] = {};
    std::atomic<int> holding{0};
    std::atomic<bool> letGo{false};
    std::vector<std::thread> stuck;
    for (int i = 0; i < kHeld; ++i) {
        ASSERT_TRUE(publishEntryPoints(fakeTable(fakeVorn, &libraries[i])));
        stuck.emplace_back([&] {
            ModuleUse use;
            ++holding;
            while (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        while (holding.load() != i + 1) std::this_thread::yield();
    }
    ASSERT_TRUE(publishEntryPoints(fakeTable(fakeVorn, &libraries[kHeld])));
    {
        // The last free slot is the current one, and a call holds it.
        ModuleUse call;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(publishEntryPoints(fakeTable(otherVorn, &libraries[kHeld + 1])));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_TRUE(call) << "the call lost its table under its feet";
        EXPECT_EQ(call->source, &libraries[kHeld]);
    }
    ASSERT_TRUE(publishEntryPoints(fakeTable(fakeVorn, &libraries[kHeld])));
    EXPECT_TRUE(publishEntryPoints(fakeTable(otherVorn, &libraries[kHeld + 1])));
    EXPECT_EQ(ModuleUse()->source, &libraries[kHeld + 1]);
    letGo = true;
    for (auto& t : stuck) t.join();
    clearEntryPoints();
}

// A load of a library while the release of its last mapping runs, again and
// again, the load set off a little later each round: whichever comes first,
// the module that the load mapped has its table afterwards.
TEST(ModuleMappings, ALoadOverlappingTheLastReleaseOfItsLibraryKeepsItsTable) {
    int withoutTable = 0;
    for (int round = 0; round < 4000; ++round) {
        const LoadOutcome first = mapModule(VORNIMP_TEST_MODULE_DIR, VORNIMP_TEST_MODULE_NAME);
        ASSERT_EQ(first.result, Loaded::kMapped);
        std::atomic<int> ready{0};
        LoadOutcome second;
        std::thread load([&] {
            ++ready;
            while (ready.load() < 2) {}
            for (std::atomic<int> spin{0}; spin.load(std::memory_order_relaxed) < round % 400;)
                spin.fetch_add(1, std::memory_order_relaxed);
            second = mapModule(VORNIMP_TEST_MODULE_DIR, VORNIMP_TEST_MODULE_NAME);
        });
        ++ready;
        while (ready.load() < 2) {}
        const Release released = releaseMapping(first.library, 1000);
        load.join();
        ASSERT_EQ(released, Release::released);
        ASSERT_EQ(second.result, Loaded::kMapped);
        if (!ModuleUse()) ++withoutTable;
        ASSERT_EQ(releaseMapping(second.library, 1000), Release::released);
    }
    EXPECT_EQ(withoutTable, 0) << "rounds of 4000 that left a mapped module without its table";
}

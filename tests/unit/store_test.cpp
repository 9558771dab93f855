// The prefetch store against the test module: order, hand-backs, failures,
// the queue bound, and the worker under a slow module, a slow consumer, a
// drain in the middle, streams started back to back, readers taking turns on
// a ring that keeps running full and empty, ends from another thread, and a
// new stream started while another thread reads the old one.
// These tests also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../../testing/module/testmodule_control.h"
#include "store/handshake.h"
#include "store/object_store.h"

using namespace vornimp;

namespace {

constexpr int32_t kConnection = 7;

StreamModule testModule(platform::LibraryHandle source = nullptr) {
    StreamModule m;
    m.connection = kConnection;
    m.vorn = EDIVorn;
    m.freeCookie = EDIFreeVornCookie;
    m.lastError = EDIGetLastError;
    m.freeText = EDIFree;
    m.source = source;
    return m;
}

std::string ledgerReport() {
    std::string report(8192, '\0');
    report.resize(tm_ledger_report(report.data(), report.size()));
    return report;
}

int64_t fetches() { return tm_calls_of(TM_VORN, VORN_CMD_FETCH_OBJECT); }
int64_t handBacks(int32_t command) { return tm_calls_of(TM_FREE_COOKIE, command); }

tm_script listScript() { return tm_script_for(TM_ON_COMMAND, VORN_CMD_LIST_OBJECTS, nullptr); }
tm_script fetchScript() { return tm_script_for(TM_ON_COMMAND, VORN_CMD_FETCH_OBJECT, nullptr); }

// Command 10 lists `count` objects "ID0" ... with `status`.
void listObjects(int32_t count, int32_t status = 1) {
    ASSERT_TRUE(tm_set_answer_status_list(listScript(), count, "KOD", "ID", status)) << tm_control_error();
}

// Every object fetched through `script` gets one attribute.
void fetchWithOneAttribute(tm_script script = fetchScript()) {
    static AttributeRecord attribute{static_cast<int32_t>(sizeof(AttributeRecord)), "NAZWA", "wartość"};
    KartexObjectRecord answer{};
    answer.size = sizeof answer;
    answer.status = 1;
    answer.attributes = &attribute;
    answer.attributeCount = 1;
    ASSERT_TRUE(tm_set_answer_record(script, &answer)) << tm_control_error();
}

std::string identifierOf(const ObjectHolder* holder) {
    if (!holder || !holder->record) return "<none>";
    return std::string(holder->record->identifier, strnlen(holder->record->identifier, 48));
}

// Takes objects until the end; their identifiers (or "!" + failure text).
std::vector<std::string> takeAll(ObjectStore& store, std::chrono::microseconds pause = {}) {
    std::vector<std::string> seen;
    while (const ObjectHolder* h = store.takeNext()) {
        // Appended rather than `"!" + std::string(...)`: GCC 12 at -O3 warns
        // (-Wrestrict) about the insert that operator+ inlines, wrongly.
        seen.push_back(h->record ? identifierOf(h) : std::string("!").append(h->failureText));
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    return seen;
}

std::vector<std::string> reversedIdentifiers(int32_t count) {
    std::vector<std::string> ids;
    for (int32_t i = count - 1; i >= 0; --i) ids.push_back("ID" + std::to_string(i));
    return ids;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { tm_reset(); }
    void TearDown() override {
        store.drain();
        EXPECT_TRUE(tm_ledger_balanced()) << ledgerReport();
    }

    // Waits (at most 2 s) until the worker has filled the ring.
    void awaitFullRing() {
        for (int i = 0; i < 2000 && store.queuedNow() < 100; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Takes the rest of the stream; how many of its objects were converted ahead.
    int32_t takeAllCountingConverted() {
        int32_t converted = 0;
        while (const ObjectHolder* h = store.takeNext()) converted += h->encoded ? 1 : 0;
        return converted;
    }

    ObjectStore store{100};
};

TEST_F(StoreTest, DeliversLastEntryFirstAndHandsEachObjectBackBeforeTheNext) {
    listObjects(3);
    fetchWithOneAttribute();
    ASSERT_EQ(0, store.startStream(testModule(), "TERYT", "KOD", true, 5));
    EXPECT_EQ(3, store.count());

    const char* expected[] = {"ID2", "ID1", "ID0"};
    for (int i = 0; i < 3; ++i) {
        const ObjectHolder* h = store.takeNext();
        ASSERT_NE(nullptr, h);
        ASSERT_NE(nullptr, h->record);
        EXPECT_EQ(nullptr, h->failureText);
        EXPECT_EQ(expected[i], identifierOf(h));
        EXPECT_EQ("KOD", std::string(h->record->code));
        EXPECT_EQ(1, h->record->status);
        EXPECT_EQ(1, h->record->attributeCount);
        ASSERT_NE(nullptr, h->record->attributes);
        EXPECT_STREQ("NAZWA", h->record->attributes[0].text1);
        EXPECT_EQ(h, store.current());
        EXPECT_EQ(i, handBacks(VORN_CMD_FETCH_OBJECT)) << "the previous object goes back first";
    }
    EXPECT_EQ(nullptr, store.takeNext());
    EXPECT_EQ(3, handBacks(VORN_CMD_FETCH_OBJECT));
    EXPECT_EQ(nullptr, store.current());
    // After the end and before the drain, takeNext does not block.
    EXPECT_EQ(nullptr, store.takeNext());

    EXPECT_EQ(0, handBacks(VORN_CMD_LIST_OBJECTS));
    store.drain();
    EXPECT_EQ(1, handBacks(VORN_CMD_LIST_OBJECTS));
    store.drain();
    EXPECT_EQ(1, handBacks(VORN_CMD_LIST_OBJECTS)) << "a second drain calls nothing";
    EXPECT_EQ(3, fetches());
}

TEST_F(StoreTest, FilterRecordCarriesCutTextsFlagAndParameter) {
    struct Case {
        const char* code;
        const char* territory;
        bool flag;
        int32_t parameter;
        std::string sentCode;
        std::string sentTerritory;
    };
    const std::string code40(40, 'K'), territory20(20, 'T');
    const Case cases[] = {
        {"KOD", "TERYT", true, -3, "KOD", "TERYT"},
        {code40.c_str(), territory20.c_str(), false, 1 << 20, std::string(31, 'K'), std::string(15, 'T')},
        {"", "", false, 0, "", ""},
    };
    for (const Case& c : cases) {
        tm_reset();
        listObjects(0);
        ASSERT_EQ(0, store.startStream(testModule(), c.territory, c.code, c.flag, c.parameter));
        tm_call call{};
        ASSERT_EQ(1, tm_call_count());
        ASSERT_TRUE(tm_call_at(0, &call));
        EXPECT_EQ(VORN_CMD_LIST_OBJECTS, call.command);
        EXPECT_EQ(kConnection, call.connection);
        EXPECT_EQ(0, call.argument);
        ASSERT_EQ(static_cast<int32_t>(sizeof(ObjectFilterRecord)), call.requestLength);
        ObjectFilterRecord sent;
        std::memcpy(&sent, call.request, sizeof sent);
        EXPECT_EQ(static_cast<int32_t>(sizeof(ObjectFilterRecord)), sent.size);
        EXPECT_EQ(c.sentCode, std::string(sent.code, strnlen(sent.code, sizeof sent.code - 1)));
        EXPECT_EQ(0, sent.code[c.sentCode.size()]);
        EXPECT_EQ(c.sentTerritory,
                  std::string(sent.territory, strnlen(sent.territory, sizeof sent.territory - 1)));
        EXPECT_EQ(0, sent.territory[c.sentTerritory.size()]);
        EXPECT_EQ(c.flag ? 1 : 0, sent.flag);
        const int32_t parameter = sent.parameter;  // packed: no reference to it
        EXPECT_EQ(c.parameter, parameter);
        EXPECT_EQ(nullptr, store.takeNext());
        store.drain();
        EXPECT_TRUE(tm_ledger_balanced()) << ledgerReport();
    }
}

TEST_F(StoreTest, ObjectsWithoutContentAreNeitherFetchedNorHandedBack) {
    listObjects(4, 3);
    ASSERT_EQ(0, store.startStream(testModule(), "T", "KOD", false, 0));
    int taken = 0;
    while (const ObjectHolder* h = store.takeNext()) {
        ASSERT_NE(nullptr, h->record);
        EXPECT_EQ("ID" + std::to_string(3 - taken), identifierOf(h));
        EXPECT_STREQ("KOD", h->record->code);
        EXPECT_EQ(3, h->record->status);
        const KartexObjectRecord& r = *h->record;
        EXPECT_TRUE(!r.attributes && !r.points && !r.relations && !r.documents && !r.edges && !r.hatches &&
                    !r.symbols && !r.texts);
        EXPECT_EQ(0, r.attributeCount + r.pointCount + r.relationCount + r.documentCount + r.edgeCount +
                         r.hatchCount + r.symbolCount + r.textCount);
        ++taken;
    }
    EXPECT_EQ(4, taken);
    EXPECT_EQ(0, fetches());
    EXPECT_EQ(0, handBacks(VORN_CMD_FETCH_OBJECT));
}

TEST_F(StoreTest, FailedFetchBecomesAFailureTextAndTheStreamGoesOn) {
    struct Case {
        const char* moduleText;  // null: the module gives none
        std::string expected;
    };
    // Native (Windows-1250) text: "ł" is B3, "ą" B9.
    const Case cases[] = {
        {"brak danych",
         "!Pobieranie obiektu o identyfikatorze ID2 generuje b\xB3\xB9"
         "d [brak danych]."},
        {nullptr,
         "!Pobieranie obiektu o identyfikatorze ID2 generuje b\xB3\xB9"
         "d [-7]."},
    };
    for (const Case& c : cases) {
        tm_reset();
        listObjects(5);
        fetchWithOneAttribute();
        const tm_script failing = tm_script_for(TM_ON_FETCH, 0, "ID2");
        tm_set_result(failing, -7);
        tm_set_error_text(failing, c.moduleText);
        ASSERT_EQ(0, store.startStream(testModule(), "T", "KOD", false, 0));
        std::vector<std::string> expected = {"ID4", "ID3", c.expected, "ID1", "ID0"};
        EXPECT_EQ(expected, takeAll(store));
        EXPECT_EQ(c.moduleText ? 1 : 0, tm_calls_of(TM_FREE, -1)) << "the module's text goes back";
        store.drain();
        EXPECT_TRUE(tm_ledger_balanced()) << ledgerReport();
    }
}

TEST_F(StoreTest, CommandTenResults) {
    struct Case {
        int32_t result;
        bool listOnFailure;  // the module hangs a list even though it refuses
        int32_t expected;
    };
    const Case cases[] = {{-4, false, 0}, {3, false, 3}, {-1, true, -1}};
    for (const Case& c : cases) {
        tm_reset();
        if (c.listOnFailure || c.result == -4)
            listObjects(2);
        else
            tm_set_answer_empty(listScript());
        tm_set_result(listScript(), c.result);
        EXPECT_EQ(c.expected, store.startStream(testModule(), "T", "KOD", false, 0));
        EXPECT_EQ(c.expected == 0, store.active());
        if (c.expected == 0) {
            EXPECT_EQ(reversedIdentifiers(2), takeAll(store));
        } else {
            EXPECT_EQ(0, fetches());
            EXPECT_EQ(c.listOnFailure ? 1 : 0, handBacks(VORN_CMD_LIST_OBJECTS))
                << "a list hung on a refused request goes back at once";
            EXPECT_EQ(nullptr, store.takeNext()) << "no stream: takeNext must not block";
        }
        store.drain();
        EXPECT_EQ(c.expected == 0 || c.listOnFailure ? 1 : 0, handBacks(VORN_CMD_LIST_OBJECTS));
        EXPECT_TRUE(tm_ledger_balanced()) << ledgerReport();
    }
}

TEST_F(StoreTest, EmptyListsEndAtOnce) {
    struct Case {
        const void* items;
        int32_t count;
    };
    ObjectStatusRecord one{};
    const Case cases[] = {{&one, 0}, {nullptr, 0}, {nullptr, 3}};
    for (const Case& c : cases) {
        tm_reset();
        ASSERT_TRUE(tm_set_answer_list(listScript(), c.items, c.count)) << tm_control_error();
        ASSERT_EQ(0, store.startStream(testModule(), "T", "KOD", false, 0));
        EXPECT_EQ(c.count, store.count());
        EXPECT_EQ(nullptr, store.takeNext());
        EXPECT_EQ(0, fetches());
        store.drain();
        EXPECT_TRUE(tm_ledger_balanced()) << ledgerReport();
    }
}

TEST_F(StoreTest, NoStreamNeverBlocks) {
    EXPECT_EQ(nullptr, store.takeNext());
    EXPECT_EQ(nullptr, store.current());
    EXPECT_EQ(0, store.count());
    store.drain();
    EXPECT_EQ(0, tm_call_count());
}

TEST_F(StoreTest, WorkerStaysAtMostCapacityAhead) {
    listObjects(1000);
    ASSERT_EQ(0, store.startStream(testModule(), "T", "KOD", false, 0));
    // Let the instant module fill the queue; the worker must then stop.
    awaitFullRing();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(100u, store.queuedNow());
    EXPECT_EQ(100, fetches());

    // Every object fetched but not yet taken is in the queue: at most 100.
    int64_t taken = 0;
    while (store.takeNext()) {
        ++taken;
        ASSERT_LE(fetches() - taken, 100) << "after " << taken;
    }
    EXPECT_EQ(1000, taken);
    EXPECT_LE(store.queuedPeak(), 100u);
}

TEST_F(StoreTest, SlowModuleFeedsAWaitingConsumerInOrder) {
    listObjects(300);
    fetchWithOneAttribute();
    tm_set_delay_us(fetchScript(), 200);
    ASSERT_EQ(0, store.startStream(testModule(), "T", "KOD", false, 0));
    EXPECT_EQ(reversedIdentifiers(300), takeAll(store));
}

TEST_F(StoreTest, SlowConsumerWithAFullQueue) {
    ObjectStore smallStore(4);
    listObjects(60);
    fetchWithOneAttribute();
    ASSERT_EQ(0, smallStore.startStream(testModule(), "T", "KOD", false, 0));
    EXPECT_EQ(reversedIdentifiers(60), takeAll(smallStore, std::chrono::microseconds(300)));
    EXPECT_EQ(4u, smallStore.queuedPeak());
    smallStore.drain();
}

TEST_F(StoreTest, DrainWhileStreamingStopsTheWorkerAndHandsEverythingBack) {
    for (const int64_t delay : {0, 300}) {
        tm_reset();
        listObjects(5000);
        fetchWithOneAttribute();
        tm_set_delay_us(fetchScript(), delay);
        ASSERT_EQ(0, store.startStream(testModule(), "T", "KOD", false, 0));
        for (int i = 0; i < 5; ++i) ASSERT_NE(nullptr, store.takeNext());
        store.drain();
        EXPECT_FALSE(store.active());
        EXPECT_EQ(nullptr, store.current());
        const int64_t fetched = fetches();
        EXPECT_LT(fetched, 5000);
        EXPECT_EQ(fetched, handBacks(VORN_CMD_FETCH_OBJECT));
        EXPECT_EQ(1, handBacks(VORN_CMD_LIST_OBJECTS));
        EXPECT_TRUE(tm_ledger_balanced()) << ledgerReport();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(fetched, fetches()) << "no worker runs after the drain";
        EXPECT_EQ(nullptr, store.takeNext());
    }
}

TEST_F(StoreTest, NewStreamEndsAnUndrainedOne) {
    for (int round = 0; round < 20; ++round) {
        tm_reset();
        listObjects(50 + round);
        fetchWithOneAttribute();
        tm_set_delay_us(fetchScript(), round % 2 ? 50 : 0);
        ASSERT_EQ(0, store.startStream(testModule(), "T", "A", false, 0));
        for (int i = 0; i < round % 4; ++i) ASSERT_NE(nullptr, store.takeNext());

        listObjects(7);
        ASSERT_EQ(0, store.startStream(testModule(), "T", "B", false, 0));
        EXPECT_EQ(1, handBacks(VORN_CMD_LIST_OBJECTS)) << "the first list went back before the second came";
        EXPECT_EQ(7, store.count());
        EXPECT_EQ(reversedIdentifiers(7), takeAll(store));
        store.drain();
        EXPECT_TRUE(tm_ledger_balanced()) << "round " << round << "\n" << ledgerReport();
    }
}

TEST_F(StoreTest, EndStreamUsingOnlyEndsTheStreamOfThatLibrary) {
    int here = 0, elsewhere = 0;
    listObjects(10);
    ASSERT_EQ(0, store.startStream(testModule(&here), "T", "KOD", false, 0));
    ASSERT_NE(nullptr, store.takeNext());
    EXPECT_TRUE(store.endStreamUsingWithin(&elsewhere, std::chrono::seconds(1)));
    EXPECT_TRUE(store.active());
    EXPECT_TRUE(store.endStreamUsingWithin(nullptr, std::chrono::seconds(1)));
    EXPECT_TRUE(store.active());
    EXPECT_TRUE(store.endStreamUsingWithin(&here, std::chrono::seconds(1)));
    EXPECT_FALSE(store.active());
    EXPECT_EQ(1, handBacks(VORN_CMD_LIST_OBJECTS));
    EXPECT_EQ(nullptr, store.takeNext());
}

TEST_F(StoreTest, ReadersTakingTurnsGetEveryObjectOnceInOrderThroughFullAndEmptyRings) {
    // Small rings fill and empty all the time; the module pauses now and then
    // (the readers find the ring empty, spin and sleep) and the readers pause
    // too, some while they hold the stream (the worker finds it full).
    constexpr int32_t kObjects = 3000;
    constexpr int kReaders = 4;
    for (const uint32_t capacity : {1u, 3u, 100u}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        tm_reset();
        tm_set_call_log_limit(0);
        listObjects(kObjects);
        fetchWithOneAttribute();
        for (int32_t i = 0; i < kObjects; i += 97) {
            const tm_script pausing = tm_script_for(TM_ON_FETCH, 0, ("ID" + std::to_string(i)).c_str());
            tm_set_delay_us(pausing, i % 2 ? 40 : 400);
            fetchWithOneAttribute(pausing);
        }
        ObjectStore ring(capacity);
        ASSERT_EQ(0, ring.startStream(testModule(), "T", "KOD", false, 0));

        std::vector<std::string> seen;  // under the reader lock
        std::atomic<bool> over{false};
        std::vector<std::thread> readers;
        for (int r = 0; r < kReaders; ++r) {
            readers.emplace_back([&, r] {
                std::minstd_rand random(static_cast<unsigned>(r + 1));
                while (!over.load()) {
                    ObjectStore::Reader reader(ring);
                    const int burst = 1 + static_cast<int>(random() % 24);
                    for (int i = 0; i < burst; ++i) {
                        const ObjectHolder* h = reader.takeNext();
                        if (!h) {
                            over.store(true);
                            break;
                        }
                        if (!h->record || h->record->attributeCount != 1 ||
                            std::strcmp(h->record->attributes[0].text1, "NAZWA") != 0)
                            seen.push_back("!damaged");
                        else
                            seen.push_back(identifierOf(h));
                        if (random() % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                    }
                }
            });
        }
        for (std::thread& t : readers) t.join();
        EXPECT_EQ(reversedIdentifiers(kObjects), seen);
        EXPECT_LE(ring.queuedPeak(), capacity);
        ring.drain();
        EXPECT_EQ(kObjects, fetches());
        EXPECT_EQ(kObjects, handBacks(VORN_CMD_FETCH_OBJECT));
        EXPECT_EQ(1, handBacks(VORN_CMD_LIST_OBJECTS));
        EXPECT_TRUE(tm_ledger_balanced()) << ledgerReport();
    }
}

TEST_F(StoreTest, AnEndFromAnotherThreadReleasesAReaderWaitingOnAnEmptyRing) {
    listObjects(10);
    fetchWithOneAttribute();
    tm_set_delay_us(tm_script_for(TM_ON_FETCH, 0, "ID8"), 300000);
    ASSERT_EQ(0, store.startStream(testModule(), "T", "KOD", false, 0));
    ASSERT_EQ("ID9", identifierOf(store.takeNext()));
    std::atomic<bool> returned{false};
    static const ObjectHolder notYet;
    const ObjectHolder* last = &notYet;
    std::thread reader([&] {
        last = store.takeNext();  // waits for ID8
        returned.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(returned.load());
    const auto start = std::chrono::steady_clock::now();
    store.drain();  // waits for the fetch of ID8 to come out of the module
    reader.join();
    EXPECT_EQ(nullptr, last);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(store.active());
    EXPECT_EQ(2, fetches());
    EXPECT_EQ(2, handBacks(VORN_CMD_FETCH_OBJECT));
}

TEST_F(StoreTest, DrainWithinLeavesAWorkerStuckInTheModuleBehindAndItHandsBackWhatItHolds) {
    struct Case {
        const char* name;
        int64_t fetchMicros;  // of ID7, the third object
        int patienceMillis;
        bool leftBehind;
    };
    const Case cases[] = {{"the fetch ends within the patience", 50000, 2000, false},
                          {"the fetch outlasts the patience", 300000, 50, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tm_reset();
        listObjects(10);
        fetchWithOneAttribute();
        tm_set_delay_us(tm_script_for(TM_ON_FETCH, 0, "ID7"), c.fetchMicros);
        ASSERT_EQ(0, store.startStream(testModule(), "T", "KOD", false, 0));
        ASSERT_EQ("ID9", identifierOf(store.takeNext()));
        // The module logs a fetch as it returns: once ID8 is in, the worker
        // is inside the fetch of ID7.
        for (int i = 0; i < 2000 && fetches() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(!c.leftBehind, store.drainWithin(std::chrono::milliseconds(c.patienceMillis)));
        EXPECT_FALSE(store.active());
        EXPECT_EQ(nullptr, store.takeNext());
        if (c.leftBehind) {
            EXPECT_EQ(0, handBacks(VORN_CMD_LIST_OBJECTS)) << "the list stays with the stuck worker";
        }
        // Once out of the module the worker hands back its object and the
        // list (when left behind), and fetches nothing more.
        for (int i = 0; i < 100 && !tm_ledger_balanced(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(tm_ledger_balanced()) << ledgerReport();
        EXPECT_EQ(1, handBacks(VORN_CMD_LIST_OBJECTS));
        EXPECT_EQ(3, fetches());
        EXPECT_EQ(3, handBacks(VORN_CMD_FETCH_OBJECT));
    }
}

// The reader lock knows its owner: an end asked for on the reader's own
// thread (a server's constructor calling back in) is refused at once, and one
// from another thread waits for the reader only as long as its patience.
TEST_F(StoreTest, AnEndNeverWaitsForTheReaderOnItsOwnThreadNorBeyondItsPatience) {
    using clock = std::chrono::steady_clock;
    listObjects(3);
    fetchWithOneAttribute();
    ASSERT_EQ(0, store.startStream(testModule(), "T", "KOD", false, 0));
    std::atomic<bool> holding{false}, letGo{false};
    std::thread reader([&] {
        ObjectStore::Reader r(store);
        EXPECT_TRUE(store.readByThisThread());
        const ObjectHolder* taken = r.takeNext();
        EXPECT_EQ("ID2", identifierOf(taken));
        const auto start = clock::now();
        EXPECT_FALSE(store.drainWithin(std::chrono::seconds(5)));
        EXPECT_LT(clock::now() - start, std::chrono::milliseconds(100));
        EXPECT_EQ(taken, store.currentOfOwnReader());
        holding = true;
        while (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ("ID2", identifierOf(r.current())) << "the object went under its reader";
    });
    while (!holding) std::this_thread::yield();
    EXPECT_FALSE(store.readByThisThread());
    EXPECT_EQ(nullptr, store.currentOfOwnReader());
    const auto start = clock::now();
    EXPECT_FALSE(store.drainWithin(std::chrono::milliseconds(200)));
    const auto waited = clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_LT(waited, std::chrono::seconds(2));
    letGo = true;
    reader.join();
    // The stream was stopped for its reader: the next call sees the end.
    EXPECT_EQ(nullptr, store.takeNext());
    EXPECT_TRUE(store.drainWithin(std::chrono::seconds(2)));
    EXPECT_FALSE(store.active());
}

// A new stream started on one thread while a reader on another holds the
// old one: between two calls, converting its object, or inside the module
// handing its last object back. The new stream waits for the reader: nothing
// of the old stream goes back under the reader's feet (nor twice), the
// reader's object stays whole while it holds it, its next call sees the end
// of its stream (never an object of the new one), and the new stream then
// starts and delivers all of its objects.
TEST_F(StoreTest, ANewStreamWaitsForTheReaderOfTheOldOne) {
    // How long the new stream is watched for anything it must not do while
    // the reader holds the old one; without the wait it does it in
    // microseconds.
    constexpr auto kWatch = std::chrono::milliseconds(300);
    struct Case {
        const char* name;
        bool insideHandBack;
    };
    const Case cases[] = {{"a reader holding its object", false},
                          {"a reader inside the module handing its object back", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tm_reset();
        listObjects(5);
        fetchWithOneAttribute();
        if (c.insideHandBack) {
            // The stream's first hand-back, the reader's, stays in the module.
            ASSERT_TRUE(tm_set_hold(tm_script_once(TM_ON_RELEASE, VORN_CMD_FETCH_OBJECT, nullptr), 1));
        }
        ASSERT_EQ(0, store.startStream(testModule(), "T", "A", false, 0));

        std::atomic<bool> placed{false}, watched{false}, underReader{false};
        std::string heldIdentifier, heldAttribute;
        bool nextIsEnd = false;
        std::thread reader([&] {
            ObjectStore::Reader r(store);
            const ObjectHolder* h = r.takeNext();
            if (!c.insideHandBack) {
                placed = true;
                while (!watched) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // After the stream was ended under it, the object is gone: not read then.
                if (underReader) return;
                heldIdentifier = identifierOf(h);
                heldAttribute = h && h->record && h->record->attributeCount == 1
                                    ? std::string(h->record->attributes[0].text1,
                                                  strnlen(h->record->attributes[0].text1,
                                                          sizeof h->record->attributes[0].text1))
                                    : "<none>";
                if (r.current() != h) heldIdentifier = "<not current>";
            }
            const ObjectHolder* next = r.takeNext();  // inside the module when insideHandBack
            if (!underReader) nextIsEnd = next == nullptr;
        });
        if (c.insideHandBack) {
            ASSERT_TRUE(tm_await_held(1, 5000)) << "the reader's hand-back reached the module";
        } else {
            while (!placed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const int64_t handedBackBefore = handBacks(VORN_CMD_FETCH_OBJECT);

        listObjects(7);
        std::atomic<bool> started{false};
        std::optional<int32_t> result;
        std::thread starter([&] {
            result = store.startStream(testModule(), "T", "B", false, 0);
            started = true;
        });
        const auto until = std::chrono::steady_clock::now() + kWatch;
        auto reached = [&] {
            return started || handBacks(VORN_CMD_FETCH_OBJECT) != handedBackBefore ||
                   handBacks(VORN_CMD_LIST_OBJECTS) != 0 || tm_calls_of(TM_VORN, VORN_CMD_LIST_OBJECTS) != 1;
        };
        while (!reached() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        underReader = reached();
        EXPECT_FALSE(underReader) << "the new stream ended the old one under its reader: "
                                  << handBacks(VORN_CMD_FETCH_OBJECT) - handedBackBefore << " objects and "
                                  << handBacks(VORN_CMD_LIST_OBJECTS) << " lists handed back, startStream "
                                  << (started ? "returned" : "running");
        watched = true;
        if (c.insideHandBack) tm_release_held();
        reader.join();
        starter.join();
        if (underReader) {
            store.drain();
            continue;
        }

        if (!c.insideHandBack) {
            EXPECT_EQ("ID4", heldIdentifier);
            EXPECT_EQ("NAZWA", heldAttribute) << "the object stays whole while its reader holds it";
        }
        EXPECT_TRUE(nextIsEnd) << "the reader's next call ends its stream";
        EXPECT_EQ(std::optional<int32_t>(0), result);
        EXPECT_EQ(1, handBacks(VORN_CMD_LIST_OBJECTS)) << "the old list went back before the new one came";
        EXPECT_EQ(reversedIdentifiers(7), takeAll(store));
        store.drain();
        EXPECT_TRUE(tm_ledger_balanced()) << ledgerReport();
    }
}

}  // namespace

// The reader's look past the current object, as the stream's batches use it:
// what it shows ahead is exactly what takeNext hands out next, it stops at
// what the worker has published, nothing shown ahead goes back before
// takeNext reaches it, and a reader on a ring that keeps running full and
// empty never sees a slot the worker is filling (ThreadSanitizer).
TEST_F(StoreTest, TheLookAheadShowsWhatTakeNextHandsOutNext) {
    constexpr int32_t kCount = 3000;
    listObjects(kCount);
    fetchWithOneAttribute();
    ASSERT_EQ(0, store.startStream(testModule(), "T", "KOD", false, 0));
    std::vector<std::string> promised;  // identifiers shown ahead, not yet taken
    uint64_t stream = 0;
    int32_t taken = 0;
    for (;;) {
        ObjectStore::Reader reader(store);
        if (taken == 0) {
            EXPECT_EQ(0u, reader.readyAhead(50)) << "before the first takeNext nothing is current";
        }
        const ObjectHolder* h = reader.takeNext();
        if (!h) break;
        if (stream == 0) stream = reader.stream();
        EXPECT_EQ(stream, reader.stream());
        EXPECT_TRUE(store.live(stream));
        EXPECT_EQ(static_cast<uint32_t>(taken), reader.position());
        const std::string id = identifierOf(h);
        if (!promised.empty()) {
            EXPECT_EQ(promised.front(), id) << "at " << taken;
            promised.erase(promised.begin());
        }
        ++taken;
        // Every object the reader knows of is either current or still with the store.
        EXPECT_EQ(taken - 1, handBacks(VORN_CMD_FETCH_OBJECT));
        const uint32_t ahead = reader.readyAhead(taken % 7 == 0 ? 3 : 60);
        EXPECT_LE(ahead, taken % 7 == 0 ? 3u : 60u);
        EXPECT_LE(static_cast<int32_t>(ahead), kCount - taken);
        for (uint32_t k = 0; k < ahead; ++k) {
            const std::string next = identifierOf(reader.ahead(k));
            if (k < promised.size())
                EXPECT_EQ(promised[k], next);
            else
                promised.push_back(next);
            EXPECT_EQ(1, reader.ahead(k)->record->attributeCount);
        }
        // A reader that pauses now and then lets the ring fill up.
        if (taken % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(kCount, taken);
    EXPECT_TRUE(promised.empty());
    store.drain();
    EXPECT_FALSE(store.live(stream)) << "an ended stream is not live";
    EXPECT_EQ(kCount, handBacks(VORN_CMD_FETCH_OBJECT));
}

// The worker's conversion ahead: "<identifier>:<attribute count>"; nothing
// for identifiers ending in 7 (as for an object that does not fit).
std::string conversionOf(const KartexObjectRecord& r) {
    return std::string(r.identifier, strnlen(r.identifier, sizeof r.identifier)) + ":" +
           std::to_string(r.attributeCount);
}

size_t convertAhead(const KartexObjectRecord& r, unsigned char* out, size_t capacity) {
    const std::string text = conversionOf(r);
    if (text.size() > capacity || text[text.find(':') - 1] == '7') return 0;
    std::memcpy(out, text.data(), text.size());
    return text.size();
}

std::string convertedOf(const ObjectHolder* h) {
    return h->encoded ? std::string(reinterpret_cast<const char*>(h->encoded), h->encodedBytes) : "";
}

TEST_F(StoreTest, TheWorkerConvertsAheadWhatItFetchesWhileHalfTheRingIsQueued) {
    StreamModule module = testModule();
    module.encodeAhead = &convertAhead;
    {
        // A reader that lets the ring fill: the first half was fetched while
        // less was queued, the second half while at least half was.
        listObjects(400);
        fetchWithOneAttribute();
        ASSERT_EQ(0, store.startStream(module, "T", "KOD", false, 0));
        awaitFullRing();
        int32_t position = 0, converted = 0;
        while (const ObjectHolder* h = store.takeNext()) {
            ASSERT_TRUE(h->record);
            const std::string id = identifierOf(h);
            if (h->encoded) {
                ++converted;
                // Its own record's, intact while it was queued.
                EXPECT_EQ(conversionOf(*h->record), convertedOf(h)) << "at " << position;
            } else {
                EXPECT_TRUE(position < 50 || position >= 100 || id.back() == '7')
                    << id << " was fetched while half the ring was queued, at " << position;
            }
            EXPECT_FALSE(h->encoded && id.back() == '7') << id;
            // A reader a little slower than the module; the worker refills
            // the ring meanwhile, and leaves the current object alone.
            if (++position % 8 == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                if (h->encoded) {
                    EXPECT_EQ(conversionOf(*h->record), convertedOf(h)) << "after a pause at " << id;
                }
            }
        }
        EXPECT_EQ(400, position);
        EXPECT_GE(converted, 45);
        store.drain();
    }
    {
        // A reader that does not take them: the worker converts nothing. (A
        // module slow enough that the reader says so before half the ring
        // is queued.)
        tm_reset();
        listObjects(150);
        fetchWithOneAttribute();
        tm_set_delay_us(fetchScript(), 200);
        ASSERT_EQ(0, store.startStream(module, "T", "KOD", false, 0));
        ObjectStore::Reader(store).takeConverted(false);
        awaitFullRing();
        EXPECT_EQ(0, takeAllCountingConverted());
        store.drain();
    }
    {
        // A reader that waits for a slow module: nothing is ever half queued.
        tm_reset();
        listObjects(60);
        fetchWithOneAttribute();
        tm_set_delay_us(fetchScript(), 300);
        ASSERT_EQ(0, store.startStream(module, "T", "KOD", false, 0));
        EXPECT_EQ(0, takeAllCountingConverted());
    }
}

TEST_F(StoreTest, AStreamBeingEndedIsNotLiveAndShowsNothingAhead) {
    listObjects(50);
    fetchWithOneAttribute();
    ASSERT_EQ(0, store.startStream(testModule(), "T", "KOD", false, 0));
    uint64_t first = 0;
    {
        ObjectStore::Reader reader(store);
        ASSERT_NE(nullptr, reader.takeNext());
        first = reader.stream();
    }
    ASSERT_EQ(0, store.startStream(testModule(), "T", "KOD", false, 0));
    ObjectStore::Reader reader(store);
    ASSERT_NE(nullptr, reader.takeNext());
    EXPECT_NE(first, reader.stream()) << "every stream its own serial";
    EXPECT_FALSE(store.live(first));
    EXPECT_TRUE(store.live(reader.stream()));
}

// The reader lock under contention: threads that take it in turns (some
// patient for an hour, some for seconds) each find it held by nobody else,
// every waiter is woken once the lock is free, and each knows whether it holds
// it. The lock's own look at itself is an hour apart here, so a lost wake-up
// leaves a waiter asleep (a waiter without the lock); now and then a holder
// keeps it a while, so that the others do fall asleep.
TEST(OwnedLockTest, ExcludesWakesEveryWaiterAndKnowsItsOwner) {
    OwnedLock lock(std::chrono::hours(1));
    constexpr int kThreads = 6;
    constexpr int kRounds = 20000;
    long counter = 0;  // written under the lock only
    std::atomic<int> inside{0};
    std::atomic<int> lostWakeups{0};
    std::atomic<int> wrongOwner{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n) {
        threads.emplace_back([&, n] {
            for (int r = 0; r < kRounds; ++r) {
                const auto patience = n % 2 == 0 ? std::chrono::seconds(3600) : std::chrono::seconds(5);
                if (!lock.try_lock_for(patience)) {
                    lostWakeups.fetch_add(1);
                    continue;
                }
                if (inside.fetch_add(1) != 0 || !lock.heldByThisThread()) wrongOwner.fetch_add(1);
                ++counter;
                if (r % 64 == n) std::this_thread::sleep_for(std::chrono::microseconds(100));
                inside.fetch_sub(1);
                lock.unlock();
                if (lock.heldByThisThread()) wrongOwner.fetch_add(1);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(0, lostWakeups.load());
    EXPECT_EQ(0, wrongOwner.load());
    EXPECT_EQ(static_cast<long>(kThreads) * kRounds, counter);
}

// The handshake of a frequent side and a rare one (each stores its flag, then
// loads the other's): in no round may both miss the other's store. The two
// sides start each round together, so that without the barriers the loads
// would overtake the stores in some rounds.
TEST(HandshakeTest, OneSideAlwaysSeesTheOther) {
    constexpr int kRounds = 20000;
    std::atomic<int> frequentFlag{0}, rareFlag{0};
    std::atomic<int> round{0}, done{0};
    int frequentSaw[kRounds] = {};
    int rareSaw[kRounds] = {};
    std::thread frequent([&] {
        for (int r = 0; r < kRounds; ++r) {
            while (round.load(std::memory_order_acquire) != r + 1) {}
            store::frequentSideStore(frequentFlag, 1);
            frequentSaw[r] = rareFlag.load();
            done.fetch_add(1, std::memory_order_acq_rel);
        }
    });
    std::thread rare([&] {
        for (int r = 0; r < kRounds; ++r) {
            while (round.load(std::memory_order_acquire) != r + 1) {}
            rareFlag.store(1);
            store::rareSideBarrier();
            rareSaw[r] = frequentFlag.load();
            done.fetch_add(1, std::memory_order_acq_rel);
        }
    });
    for (int r = 0; r < kRounds; ++r) {
        frequentFlag.store(0, std::memory_order_relaxed);
        rareFlag.store(0, std::memory_order_relaxed);
        round.store(r + 1, std::memory_order_release);
        while (done.load(std::memory_order_acquire) != 2 * (r + 1)) {}
    }
    frequent.join();
    rare.join();
    int missed = 0;
    for (int r = 0; r < kRounds; ++r) missed += frequentSaw[r] == 0 && rareSaw[r] == 0;
    EXPECT_EQ(0, missed) << "rounds in which neither side saw the other, of " << kRounds
                         << (store::asymmetricHandshakes() ? " (process barrier)" : " (fences)");
}

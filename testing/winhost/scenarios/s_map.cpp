// Map queries as the map-graphics side runs them: a module loaded through
// KXPool, a connection per thread, eight threads querying at once with
// boundaries and statistics, every object of every answer compared with the
// records it was made from.
#include <mutex>
#include <thread>

#include "scenarios/host.h"
#include "scenarios/objects.h"

namespace winhost {
namespace {

// The scenario runs in three stages. The main thread loads the module, opens one connection per
// worker and ties a different answer to each, so objects delivered to the wrong thread fail the
// comparison. The workers then query in parallel and share one list of errors, written under a
// mutex. After the join the main thread checks the calls the module recorded, queries once more
// without statistics, and disconnects before it unloads the module.
constexpr const char* kPool = "vorn/server/kxgraphics/KXPool";
constexpr const char* kConnection = "vorn/server/kxgraphics/KXConnection";
constexpr const char* kFunctions = "vorn/server/kxgraphics/KXFunctions";
constexpr int kThreads = 8;
constexpr int kObjects = 24;
constexpr int kRounds = 4;

// The range constructor turns each char into one char16_t, which is right only for ASCII, so the
// Polish letter is put in front as a UTF-16 literal. A call with "K", 2 and 5 gives ŻK2-5.
std::u16string numbered(const char* prefix, int a, int b) {
    const std::string text = std::string(prefix) + std::to_string(a) + "-" + std::to_string(b);
    return u"Ż" + std::u16string(text.begin(), text.end());
}

// Takes the first method of that name and ignores signatures, so an overloaded name could give the
// wrong one. A missing name throws Failed, so callers need no null check.
Method& native(Vm& vm, const char* cls, const char* name) {
    for (auto& m : vm.cls(cls).methods)
        if (m->name == name) return *m;
    throw Failed(std::string("host: no native ") + name);
}

// The values go in x first, while the module's record is checked with y first further down. The
// signature DDDDB and the list of values must change together.
Object* boundary(Host& host, double xMin, double yMin, double xMax, double yMax, int8_t flag) {
    return host.vm.construct(
        "vorn/idl/TFlaggedBoundary", "(DDDDB)V",
        {Value::f64(xMin), Value::f64(yMin), Value::f64(xMax), Value::f64(yMax), Value::b(flag)});
}

Register mapQueries(60, "map query with boundaries and statistics on 8 threads at once", [](Host& host) {
    Records records;
    const int64_t module =
        host.ok(kPool, "loadModule", {host.str(host.polishDirectory), host.str(host.relayName)}).j;
    expect(module != 0, "loadModule gave 0");
    const tm_script connects = host.script(TM_ON_CONNECT);
    // The connects are answered 101, 102 and so on up to 108, so worker c owns connection 101 + c
    // and a script can be tied to that number.
    host.tm.tm_set_result(connects, 101);
    host.tm.tm_set_result_step(connects, 1);

    std::vector<int64_t> connections;
    std::vector<std::vector<KartexObjectRecord>> answers(kThreads);
    for (int c = 0; c < kThreads; ++c) {
        connections.push_back(host.ok(kConnection, "connect", {host.str(u"mapa")}).j);
        expect(connections.back() == 101 + c, "connect gave " + std::to_string(connections.back()));
        // The number c * 100 + i is unique across connections because i stays below 24: object 5
        // of worker 2 gets 205.
        for (int i = 0; i < kObjects; ++i)
            answers[static_cast<size_t>(c)].push_back(
                records.mapObject(u"BUDYNEK", numbered("K", c, i), c * 100 + i));
        const tm_script s = host.script(TM_ON_GET_OBJECTS_FOR, static_cast<int32_t>(connections.back()));
        // The list is filled before data() is taken, because a later push_back could move the
        // records away from that pointer.
        host.tm.tm_set_answer_list(s, answers[static_cast<size_t>(c)].data(), kObjects);
        double statistics[8];
        for (int k = 0; k < 8; ++k) statistics[k] = c + k + 0.5;
        host.tm.tm_set_statistics(s, statistics);
        host.tm.tm_set_delay_us(s, 300);
    }

    Object* codes = host.strings({u"BUDYNEK", u"DRZEWO"}).l;
    Object* boundaries = host.objects("vorn/idl/TFlaggedBoundary", {boundary(host, 10, 20, 30, 40, 1),
                                                                    boundary(host, -1.5, -2.5, 1e9, 2e9, 4),
                                                                    boundary(host, 0, 0, 1, 1, 3)})
                             .l;
    Object* query = host.vm.string(u"zapytanie – ŻÓŁW");
    Method& withStatistics = native(host.vm, kFunctions, "getObjectsWithStatistics");
    std::mutex errorsMutex;
    std::vector<std::string> errors;
    std::vector<std::thread> threads;
    for (int c = 0; c < kThreads; ++c) {
        // c is captured by value because the loop goes on changing it; the rest is captured by
        // reference and must stay alive until the join below.
        threads.emplace_back([&, c] {
            host.vm.attach("map query " + std::to_string(c), false);
            // An exception that leaves a thread's function ends the process through
            // std::terminate, so a failed expectation is caught here and carried to the main
            // thread as text.
            try {
                for (int round = 0; round < kRounds; ++round) {
                    // A new object each round, so values left by the round before cannot satisfy
                    // the check.
                    Object* statistics = host.vm.construct("vorn/server/kxgraphics/EdiStatistics", "()V", {});
                    // Declared outside the block so the result outlives the bound, which covers
                    // the native call and not the comparisons.
                    NativeResult r;
                    {
                        Bound bound("KXFunctions.getObjectsWithStatistics on thread " + std::to_string(c),
                                    30000);
                        r = callNative(
                            host.vm, withStatistics, nullptr,
                            {Value::ref(query), Value::i32(0), Value::ref(codes), Value::ref(boundaries),
                             Value::i64(connections[static_cast<size_t>(c)]), Value::ref(statistics)});
                    }
                    const std::string where =
                        "thread " + std::to_string(c) + " round " + std::to_string(round);
                    expect(!r.thrown, where + ": threw " + host.vm.describe(r.thrown));
                    expect(r.value.l && r.value.l->elements.size() == kObjects,
                           where + ": not " + std::to_string(kObjects) + " objects");
                    expect(r.value.l->cls->component->name == "vorn/eservice/impexp/KartexObject",
                           where + ": an array of " + r.value.l->cls->javaName());
                    for (int i = 0; i < kObjects; ++i)
                        expectMapObject(host, r.value.l->elements[static_cast<size_t>(i)],
                                        answers[static_cast<size_t>(c)][static_cast<size_t>(i)],
                                        where + " object " + std::to_string(i));
                    for (int k = 0; k < 8; ++k)
                        expectDouble(statistics, "s" + std::to_string(k), c + k + 0.5, where + " statistics");
                }
            } catch (const Failed& f) {
                std::lock_guard<std::mutex> lock(errorsMutex);
                errors.push_back(f.what());
            }
            host.vm.detach(host.vm.current());
        });
    }
    for (std::thread& t : threads) t.join();
    host.checkRules();
    // The message is evaluated even when the list is empty, so front() must be guarded. Only the
    // first failure collected is shown.
    expect(errors.empty(), errors.empty() ? "" : errors.front());

    // What the module got: the codes, the boundaries y first with their flags
    // translated, the mode's module value.
    const std::vector<tm_call> calls = host.callsOf(TM_GET_OBJECTS_EXT);
    expect(calls.size() == kThreads * kRounds, std::to_string(calls.size()) + " queries reached the module");
    for (const tm_call& call : calls) {
        expect(call.codeCount == 2 && call.boundaryCount == 3 && call.argument == 2,
               "a query with other codes, boundaries or mode");
        const auto* b = reinterpret_cast<const BoundaryRecord*>(call.attached2);
        // The length is checked before b is indexed, so b[2] is read only if three whole records
        // arrived.
        expect(call.attached2Length == 3 * static_cast<int32_t>(sizeof(BoundaryRecord)),
               "not three boundary records");
        expect(b[0].size == sizeof(BoundaryRecord) && b[0].yMin == 20 && b[0].xMin == 10 && b[0].yMax == 40 &&
                   b[0].xMax == 30,
               "the first boundary is not stored y first");
        // The Java flags 1, 4 and 3 arrive as 2, 1 and 0.
        expect(b[0].flagBits == 2 && b[1].flagBits == 1 && b[2].flagBits == 0,
               "the boundary flags are not translated");
        const auto* codeRecords = reinterpret_cast<const CodeFilterRecord*>(call.attached);
        expect(fromField(codeRecords[1].code) == u"DRZEWO", "the codes did not reach the module");
        expect(std::string(reinterpret_cast<const char*>(call.text), static_cast<size_t>(call.textLength)) ==
                   ansi(std::u16string(u"zapytanie – ŻÓŁW")),
               "the query text did not reach the module as the code page's bytes");
    }
    // Counted before the extra getObjects below, whose own answer is not part of the 32.
    expect(host.callsOf(TM_FREE_GET_OBJECTS).size() == kThreads * kRounds,
           "not every answer was handed back");

    // Without statistics, mode 3 is the module's 1.
    const Value plain = host.ok(kFunctions, "getObjects",
                                {Value::ref(query), Value::i32(3), Value::ref(nullptr), Value::ref(nullptr),
                                 Value::i64(connections[0])});
    // Connection 101 still has worker 0's script, so 24 objects come back although no codes or
    // boundaries were sent.
    expect(plain.l && plain.l->elements.size() == kObjects, "getObjects did not answer");
    const std::vector<tm_call> last = host.callsOf(TM_GET_OBJECTS_EXT);
    expect(last.back().argument == 1 && last.back().codeCount == 0 && last.back().boundaryCount == 0,
           "getObjects sent another mode, codes or boundaries");

    for (int64_t c : connections) host.ok(kConnection, "disconnect", {Value::i64(c)});
    expect(host.ok(kPool, "unloadModule", {Value::i64(module)}).i == 1,
           "unloadModule did not release the module");
});

}  // namespace
}  // namespace winhost

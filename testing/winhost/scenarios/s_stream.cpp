// The object stream as the server reads it: filterKartexObjects, then
// getNextObject on one of the three store classes until it returns null, the
// worker fetching ahead on its own thread all the while; and closeInterface
// in the middle of a stream whose worker is inside a fetch.
#include "scenarios/host.h"
#include "scenarios/objects.h"

namespace winhost {
namespace {

constexpr const char* kFramework = "vorn/admin/extimp/ImportFramework";
// Read from index 11 down, the failing object 7 comes at the fifth call and the empty object 4 at
// the eighth. Ordinary objects come before, between and after them, so the stream must carry on
// past both.
constexpr int kListed = 12;
constexpr int kWithoutContent = 4;  // listed with status 2: passed on unfetched
constexpr int kFailing = 7;         // its fetch fails

// Gives Łódź-7 for 7. The digits are ASCII, so widening them one by one is exact, and the Polish
// prefix makes a wrong text conversion show up when identifiers are compared.
std::u16string identifier(int i) {
    const std::string d = std::to_string(i);
    return u"Łódź-" + std::u16string(d.begin(), d.end());
}

// The store class whose getNextObject is read, with the function name and source line that the
// exception of the failing fetch is expected to report.
struct StoreCase {
    const char* storeClass;
    const char* function;
    int line;
};

// One stream read to its end through `store`: the objects in the reverse of
// the list's order, the failed fetch raised at its own call, the object
// without content empty, and every getter of an ObjectData.
void readStream(Host& host, const StoreCase& c) {
    Records records;
    host.openInterface();
    std::vector<ObjectStatusRecord> list;
    // The answers are all scripted before filterKartexObjects is called, because the worker may
    // start fetching as soon as the stream exists.
    for (int i = 0; i < kListed; ++i)
        list.push_back(records.status(u"BUDYNEK", identifier(i), i == kWithoutContent ? 2 : 1));
    host.tm.tm_set_answer_list(host.script(TM_ON_COMMAND, VORN_CMD_LIST_OBJECTS), list.data(), kListed);
    // One record answers the ordinary fetches, so its code and identifier stay empty here. The
    // loop below puts the expected ones into its own copy for each object.
    KartexObjectRecord object = records.mapObject(u"", u"", 3);
    const tm_script fetch = host.script(TM_ON_COMMAND, VORN_CMD_FETCH_OBJECT);
    host.tm.tm_set_answer_record(fetch, &object);
    // Slow enough that the worker is inside a fetch while objects are taken.
    host.tm.tm_set_delay_us(fetch, 1500);
    // This script is tied to the identifier of object 7, not to the fetch command in general. Its
    // error text is the part in square brackets of the message expected below.
    const tm_script failing = host.script(TM_ON_FETCH, 0, ansi(identifier(kFailing)).c_str());
    host.tm.tm_set_result(failing, 5);
    host.tm.tm_set_error_text(failing, ansi(u"obiekt uszkodzony – żółty").c_str());

    // The flag is true, the parameter 42 and the territory holds Polish letters, so a filter
    // record left at zeros or converted wrongly cannot pass the check at the end.
    Object* kartexStore =
        host.ok(kFramework, "filterKartexObjects",
                {host.str(u"ŚRÓDMIEŚCIE"), host.str(u"BUDYNEK"), Value::z(true), Value::i32(42)})
            .l;
    expectClass(kartexStore, "vorn/admin/extimp/KartexObjectStore", "filterKartexObjects");
    expectLong(kartexStore, "count", kListed, "the store");
    // filterKartexObjects returns a KartexObjectStore. For the other two classes a store is
    // constructed by hand with the count alone, so the case relies on getNextObject finding the
    // open stream without help from the store object.
    Object* store = std::string(c.storeClass) == "vorn/admin/extimp/KartexObjectStore"
                        ? kartexStore
                        : host.vm.construct(c.storeClass, "(J)V", {Value::i64(kListed)});

    for (int i = kListed - 1; i >= 0; --i) {
        const std::string where = "object " + std::to_string(i);
        // host.call is used here, not host.ok, because the exception of object 7 is an expected
        // result and has to be inspected in r.thrown.
        NativeResult r = host.call(c.storeClass, "getNextObject", {}, store);
        if (i == kFailing) {
            host.expectReport(r.thrown, {u"Próba importu obiektu zakończyła się błędem.",
                                         u"Pobieranie obiektu o identyfikatorze " + identifier(i) +
                                             u" generuje błąd [obiekt uszkodzony – żółty].",
                                         u".\\ImportFramework", utf16(c.function), c.line});
            // The failure uses up one call and does not end the stream: the next call must deliver
            // object 6.
            continue;
        }
        expect(!r.thrown, where + ": getNextObject threw " + host.vm.describe(r.thrown));
        KartexObjectRecord expected = object;
        setField(expected.code, u"BUDYNEK");
        setField(expected.identifier, identifier(i));
        if (i == kWithoutContent) {
            // The record starts zeroed and gets back just the code, the identifier and status 2.
            // All its counts are therefore 0, and the comparison expects an object without parts.
            KartexObjectRecord empty{};
            std::memcpy(empty.code, expected.code, sizeof empty.code);
            std::memcpy(empty.identifier, expected.identifier, sizeof empty.identifier);
            empty.status = 2;
            expected = empty;
        }
        const std::string storeClass = c.storeClass;
        if (storeClass == "vorn/admin/extimp/KartexObjectStore") {
            expectMapObject(host, r.value.l, expected, where);
        } else if (storeClass == "vorn/admin/extimp/ZentoObjectStore") {
            expectZentoObject(host, r.value.l, expected, where);
        } else {
            // An ObjectData carries counts, and its parts come from eight native getters called on
            // it. They are all read here before the next getNextObject.
            Object* data = r.value.l;
            expectObjectData(host, data, expected, where);
            constexpr const char* kData = "vorn/admin/extimp/ObjectData";
            expectAttributes(host, host.ok(kData, "getAttributes", {}, data).l, expected.attributes,
                             expected.attributeCount, where + " attributes");
            expectPoints(host, host.ok(kData, "getVertices", {}, data).l, expected.points,
                         expected.pointCount, where + " vertices");
            expectRelations(host, host.ok(kData, "getRelations", {}, data).l, expected.relations,
                            expected.relationCount, where + " relations");
            expectDocuments(host, host.ok(kData, "getDocuments", {}, data).l, expected.documents,
                            expected.documentCount, where + " documents");
            expectEdges(host, host.ok(kData, "getEdges", {}, data).l, expected.edges, expected.edgeCount,
                        where + " edges");
            expectHatches(host, host.ok(kData, "getHatches", {}, data).l, expected.hatches,
                          expected.hatchCount, where + " hatches");
            expectSymbols(host, host.ok(kData, "getSymbols", {}, data).l, expected.symbols,
                          expected.symbolCount, where + " symbols");
            expectTexts(host, host.ok(kData, "getTexts", {}, data).l, expected.texts, expected.textCount,
                        where + " texts");
        }
    }
    expect(host.ok(c.storeClass, "getNextObject", {}, store).l == nullptr, "an object after the last one");
    // Exactly one release is asked for, so both a list that was kept (0) and one released twice
    // (2) fail.
    expect(host.callsOf(TM_FREE_COOKIE, VORN_CMD_LIST_OBJECTS).size() == 1,
           "the list was not handed back once");
    // After the end, at once and again: null.
    expect(host.ok(c.storeClass, "getNextObject", {}, store, 2000).l == nullptr, "an object after the end");
    // at(0) throws if no filter call was recorded. The request is then read as the raw record:
    // Java's true has to arrive as 1 in flag.
    const std::vector<tm_call> filters = host.callsOf(TM_VORN, VORN_CMD_LIST_OBJECTS);
    const auto* filter = reinterpret_cast<const ObjectFilterRecord*>(filters.at(0).request);
    expect(fromField(filter->territory) == u"ŚRÓDMIEŚCIE" && filter->flag == 1 && filter->parameter == 42,
           "the filter record does not carry the territory, flag and parameter");
    host.closeInterface();
}

// The registrations below pick their case by index, so the order of these rows matters.
const StoreCase kStores[] = {
    {"vorn/admin/extimp/KartexObjectStore", "Java_vorn_admin_extimp_KartexObjectStore_getNextObject", 901},
    {"vorn/admin/extimp/ZentoObjectStore", "Java_vorn_admin_extimp_ZentoObjectStore_getNextObject", 883},
    {"vorn/admin/extimp/ObjectStore", "Java_vorn_admin_extimp_ObjectStore_getNextObject", 866},
};

Register kartexStream(50, "stream: read to its end through KartexObjectStore",
                      [](Host& h) { readStream(h, kStores[0]); });
Register zentoStream(51, "stream: read to its end through ZentoObjectStore",
                     [](Host& h) { readStream(h, kStores[1]); });
Register dataStream(52, "stream: read to its end through ObjectStore and the ObjectData getters",
                    [](Host& h) { readStream(h, kStores[2]); });

// closeInterface while the worker is inside a fetch: it returns within its
// bound, the module is released, every object fetched goes back, and the
// store gives null afterwards without waiting.
Register closeMidStream(53, "stream: closeInterface in the middle, the worker fetching", [](Host& host) {
    Records records;
    host.openInterface();
    host.tm.tm_set_answer_status_list(host.script(TM_ON_COMMAND, VORN_CMD_LIST_OBJECTS), 200, "BUDYNEK", "ID",
                                      1);
    KartexObjectRecord object = records.mapObject(u"", u"", 4);
    const tm_script fetch = host.script(TM_ON_COMMAND, VORN_CMD_FETCH_OBJECT);
    host.tm.tm_set_answer_record(fetch, &object);
    // 20000 microseconds are 20 ms, so 200 fetches one after another would take about 4 seconds.
    // Taking two objects is far shorter, which leaves the worker busy when the close comes.
    host.tm.tm_set_delay_us(fetch, 20000);
    Object* store = host.ok(kFramework, "filterKartexObjects",
                            {host.str(u"CENTRUM"), host.str(u"BUDYNEK"), Value::z(false), Value::i32(0)})
                        .l;
    for (int i = 0; i < 2; ++i)
        expect(host.ok("vorn/admin/extimp/KartexObjectStore", "getNextObject", {}, store).l != nullptr,
               "no object");
    // closeInterface is a static native, hence the null receiver.
    const Value closed = host.ok(kFramework, "closeInterface", {}, nullptr, 5000);
    expect(closed.i == 1, "closeInterface did not release the module");
    expect(!mapped(std::wstring(host.relayName.begin(), host.relayName.end())), "the module is still mapped");
    // This guards the scenario itself: had all 200 fetches run, the close would not have come in
    // the middle and the checks around it would prove nothing.
    expect(host.tm.tm_calls_of(TM_VORN, VORN_CMD_FETCH_OBJECT) < 200,
           "the stream had ended before the close");
    // The store object outlives the interface, so a caller may still ask it for an object after
    // the close.
    expect(host.ok("vorn/admin/extimp/KartexObjectStore", "getNextObject", {}, store, 2000).l == nullptr,
           "an object after the close");
});

}  // namespace
}  // namespace winhost

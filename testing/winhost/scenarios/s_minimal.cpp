// The minimal sample module, as a site would first try it: the interface
// opened on it, its configurations, its catalogue (without command 8, so the
// basic layout), a definition, its stream (an object of status 2 passed on
// unfetched, from the list's end to its start), and its map query.
#include "scenarios/host.h"
#include "scenarios/objects.h"

namespace winhost {
namespace {

constexpr const char* kFramework = "vorn/admin/extimp/ImportFramework";

// The steps share one open interface: openInterface comes first and closeInterface last, so the
// catalogue, the stream and the map query are all asked of the same opened module.
Register minimal(80, "the minimal sample module: catalogue, stream, map query", [](Host& host) {
    const std::wstring& path = host.paths.minimal;
    const size_t slash = path.find_last_of(L"\\/");
    // The path is split at its last separator of either kind: for C:\m\a.dll slash is 4, dir is
    // C:\m and file is a.dll. Without a separator slash is npos, npos + 1 wraps to 0, and both
    // parts become the whole path.
    const std::wstring dir = path.substr(0, slash);
    const std::wstring file = path.substr(slash + 1);
    // The code units are copied one by one from wchar_t to char16_t, which loses nothing on
    // Windows, where both are 16 bits wide.
    const Value opened = host.ok(kFramework, "openInterface",
                                 {host.str(std::u16string(dir.begin(), dir.end())),
                                  host.str(std::u16string(file.begin(), file.end())), host.str(u"")});
    expect(opened.i == 1, "openInterface gave false");

    const Object* configs = host.ok(kFramework, "getConfigs").l;
    // The pointer is tested before size() is read, so a null array fails the check instead of
    // being dereferenced. The same pattern guards each array below.
    expect(configs && configs->elements.size() == 2, "not two configurations");
    expectString(configs->elements[1], "text1", u"PELNA", "configuration 1");
    expectString(configs->elements[1], "text2", u"Punkty i linie", "configuration 1");
    expectInt(configs->elements[1], "number3", 2, "configuration 1");

    const Object* codes = host.ok(kFramework, "getCodeInfos").l;
    expect(codes && codes->elements.size() == 2, "not two codes");
    expectString(codes->elements[0], "text1", u"PUNKT", "code 0");
    expectString(codes->elements[0], "text6", u"Punkt pomiarowy", "code 0");
    expectInt(codes->elements[0], "number7", 10, "code 0");
    expectInt(codes->elements[0], "number8", 0, "code 0");

    const Object* definitions = host.ok(kFramework, "getCodesDef", {host.strings({u"LINIA"})}).l;
    expect(definitions && definitions->elements.size() == 1, "no definition");
    const Object* attributes = (*definitions->elements[0])["attributes"].l;
    expect(attributes && attributes->elements.size() == 1, "not one attribute definition");
    expectString(attributes->elements[0], "text2", u"Numer obiektu", "attribute definition");
    // A definition without relations must carry a null array here; an empty array would fail this
    // check.
    expect(!(*definitions->elements[0])["relations"].l, "relation definitions where there are none");

    Object* store = host.ok(kFramework, "filterKartexObjects",
                            {host.str(u"T1"), host.str(u"PUNKT"), Value::z(false), Value::i32(0)})
                        .l;
    expectLong(store, "count", 3, "the store");
    // The index counts the calls, so order[0] is what the first getNextObject must deliver.
    const char16_t* order[] = {u"P-3", u"P-2", u"P-1"};
    for (int i = 0; i < 3; ++i) {
        const Object* o = host.ok("vorn/admin/extimp/KartexObjectStore", "getNextObject", {}, store).l;
        const std::string where = "stream object " + std::to_string(i);
        expectClass(o, "vorn/eservice/impexp/KartexObject", where);
        expectString(o, "identifier", order[i], where);
        // The object without content comes first, at i == 0. It must have null arrays, while the
        // two after it must have one symbol each.
        expectBoolean(o, "withoutContent", i == 0, where);
        if (i == 0) {
            expect(!(*o)["attributes"].l && !(*o)["symbols"].l, where + " has parts, unfetched");
        } else {
            const Object* symbols = (*o)["symbols"].l;
            expect(symbols && symbols->elements.size() == 1, where + " has no symbol");
        }
    }
    // Null marks the end of the stream: three calls give objects, and the fourth must give null.
    expect(!host.ok("vorn/admin/extimp/KartexObjectStore", "getNextObject", {}, store).l, "a fourth object");

    // The connection is a 64-bit handle, read through j. getObjects takes it as its last argument
    // and disconnect gives it back.
    const int64_t connection = host.ok("vorn/server/kxgraphics/KXConnection", "connect", {host.str(u"")}).j;
    // One boundary from (0, 0) to (1000, 1000) with flag 0, in the order of the constructor's
    // (DDDDB)V. The point (140, 130) expected below lies inside it.
    Object* boundaries = host.objects("vorn/idl/TFlaggedBoundary",
                                      {host.vm.construct("vorn/idl/TFlaggedBoundary", "(DDDDB)V",
                                                         {Value::f64(0), Value::f64(0), Value::f64(1000),
                                                          Value::f64(1000), Value::b(0)})})
                             .l;
    const Object* found = host.ok("vorn/server/kxgraphics/KXFunctions", "getObjects",
                                  {host.str(u"T1"), Value::i32(0), host.strings({u"LINIA"}),
                                   Value::ref(boundaries), Value::i64(connection)})
                              .l;
    expect(found && found->elements.size() == 1, "the map query did not find the one line of T1");
    const Object* edges = (*found->elements[0])["edges"].l;
    expect(edges && edges->elements.size() == 1, "the line has no edge");
    const Object* points = (*edges->elements[0])["points"].l;
    expect(points && points->elements.size() == 2, "the edge has not two points");
    expectDouble(points->elements[1], "x", 140, "the edge's second point");
    expectDouble(points->elements[1], "y", 130, "the edge's second point");
    // The connection is given back while the interface is still open.
    host.ok("vorn/server/kxgraphics/KXConnection", "disconnect", {Value::i64(connection)});
    host.closeInterface();
});

}  // namespace
}  // namespace winhost

// The import's metadata and control commands with Polish texts, as a server
// drives them: configurations and the catalogue in both layouts, code
// definitions, parameters, the cross-check, deletions, the end of an import
// and the removal of an export. Texts go to the module as the ANSI code
// page's bytes and come back from it decoded with that code page.
#include <cstring>

#include "scenarios/host.h"
#include "scenarios/objects.h"

namespace winhost {
namespace {

// Each scenario opens the interface, scripts what the module will answer, calls the natives of
// ImportFramework and closes the interface again. The checks look at both sides: the Java objects
// that come back, or the report that is thrown, and the calls the module recorded, with their
// request bytes, attached records and the handing back of answers. Standing scripts give the
// normal answers, while a refusal meant for a single call is set with once, so that calls before
// and after it can succeed within the same scenario.
constexpr const char* kFramework = "vorn/admin/extimp/ImportFramework";
const std::u16string kSource = u".\\ImportFramework";

// The order of the checks matters: null is ruled out before the class is read, and a class without
// a component, which is no array, fails before its component's name is read. Since the count is
// checked too, a caller may index up to n - 1 without further tests.
const Object* arrayOf(const Value& v, std::string_view cls, size_t n, const std::string& what) {
    expect(v.l != nullptr, what + " is null");
    expect(v.l->cls->component && v.l->cls->component->name == cls, what + " is a " + v.l->cls->javaName());
    expect(v.l->elements.size() == n,
           what + " has " + std::to_string(v.l->elements.size()) + " elements, not " + std::to_string(n));
    return v.l;
}

// The field of a request record the library wrote, as the module got it.
std::string bytesAt(const unsigned char* record, size_t offset, size_t width) {
    // strnlen stops at the first zero or at the width, so a text that fills its field needs no
    // terminator and the next field is never read. Bytes behind the first zero are not compared.
    const char* field = reinterpret_cast<const char*>(record) + offset;
    return std::string(field, strnlen(field, width));
}

// The message names the field but does not print the bytes, so a failure has to be looked up by
// its what text.
void expectBytes(const std::string& got, const std::string& want, const std::string& what) {
    expect(got == want, what + ": the module got other bytes than the code page's for the Java text");
}

// The limit counts bytes, so this is applied to a text already converted by ansi(). A text shorter
// than the limit comes back whole.
std::string cut(const std::string& bytes, size_t limit) { return bytes.substr(0, limit); }

Register catalogue(30, "catalogue: configurations and codes with Polish texts, both layouts", [](Host& host) {
    Records records;
    host.openInterface();
    // One number is positive and one negative, so a value read as unsigned or with the wrong width
    // would show in number3.
    ConfigurationRecord configs[2] = {
        records.configuration(u"Podstawowa zażółć", u"Opis gęślą jaźń – pełny", 7),
        records.configuration(u"Pełna", u"Źdźbło", -3)};
    host.tm.tm_set_answer_list(host.script(TM_ON_COMMAND, VORN_CMD_CONFIGURATIONS), configs, 2);
    const Object* got =
        arrayOf(host.ok(kFramework, "getConfigs"), "vorn/admin/extimp/meta/Configuration", 2, "getConfigs");
    for (size_t i = 0; i < 2; ++i) {
        const std::string w = "configuration " + std::to_string(i);
        // The expected text is decoded from the record the module hands out, not repeated from the
        // literal, so the check follows what the module really sends.
        expectString(got->elements[i], "text1", fromField(configs[i].text1), w);
        expectString(got->elements[i], "text2", fromField(configs[i].text2), w);
        expectInt(got->elements[i], "number3", configs[i].number3, w);
    }
    expect(host.callsOf(TM_FREE_COOKIE, VORN_CMD_CONFIGURATIONS).size() == 1,
           "the configurations were not handed back");

    // The extended layout refused: the basic one, the numbers it lacks 0,
    // handed back with its own code only.
    host.tm.tm_set_result(host.once(TM_ON_COMMAND, VORN_CMD_CODE_INFOS_EXT), 1);
    // The braces zero both records. The second code sets just text1 and number7, so its other
    // texts must arrive as empty strings and not as leftovers of the first code.
    CodeInfoRecord basic[2]{};
    // Each record carries its own size, so it is set for every element and not once for the array.
    for (auto& b : basic) b.size = sizeof b;
    setField(basic[0].text1, u"BUDYNEK");
    setField(basic[0].text3, u"Budynki");
    setField(basic[0].text5, u"Łódź");
    setField(basic[0].text6, u"Budynek mieszkalny – wielorodzinny");
    basic[0].number7 = 5;
    setField(basic[1].text1, u"ŻWIR");
    basic[1].number7 = -1;
    host.tm.tm_set_answer_list(host.script(TM_ON_COMMAND, VORN_CMD_CODE_INFOS), basic, 2);
    got = arrayOf(host.ok(kFramework, "getCodeInfos"), "vorn/admin/extimp/meta/CodeInfo", 2, "getCodeInfos");
    for (size_t i = 0; i < 2; ++i) {
        const std::string w = "basic code " + std::to_string(i);
        expectString(got->elements[i], "text1", fromField(basic[i].text1), w);
        expectInt(got->elements[i], "number2", 0, w);
        expectString(got->elements[i], "text3", fromField(basic[i].text3), w);
        expectInt(got->elements[i], "number4", 0, w);
        expectString(got->elements[i], "text5", fromField(basic[i].text5), w);
        expectString(got->elements[i], "text6", fromField(basic[i].text6), w);
        expectInt(got->elements[i], "number7", basic[i].number7, w);
        expectInt(got->elements[i], "number8", 0, w);
    }
    // The two counts belong together: one answer was given, in the basic layout, and the refused
    // extended request must leave nothing to hand back.
    expect(host.callsOf(TM_FREE_COOKIE, VORN_CMD_CODE_INFOS).size() == 1 &&
               host.callsOf(TM_FREE_COOKIE, VORN_CMD_CODE_INFOS_EXT).empty(),
           "the basic catalogue went back with another code than 3");

    // The extended layout: the words at 176 and 172 are arguments 7 and 8.
    CodeInfoExtRecord extended[1]{};
    extended[0].size = sizeof extended[0];
    setField(extended[0].text1, u"DRZEWO");
    // The numbers 2, 4, 7 and 8 all differ, so two words exchanged between record and constructor
    // cannot go unnoticed, as they would if both were 0.
    extended[0].number2 = 2;
    setField(extended[0].text3, u"Drzewa");
    extended[0].number4 = 4;
    setField(extended[0].text5, u"ąę");
    setField(extended[0].text6, u"Drzewo liściaste");
    extended[0].number7 = 7;
    extended[0].number8 = 8;
    host.tm.tm_set_answer_list(host.script(TM_ON_COMMAND, VORN_CMD_CODE_INFOS_EXT), extended, 1);
    // The same native is called a second time in the same session. It must ask for the extended
    // layout again, so the earlier refusal must not be remembered.
    got = arrayOf(host.ok(kFramework, "getCodeInfos"), "vorn/admin/extimp/meta/CodeInfo", 1, "getCodeInfos");
    const Object* info = got->elements[0];
    expectString(info, "text1", u"DRZEWO", "extended code");
    expectInt(info, "number2", 2, "extended code");
    expectString(info, "text5", u"ąę", "extended code");
    expectString(info, "text6", u"Drzewo liściaste", "extended code");
    expectInt(info, "number7", 7, "extended code");
    expectInt(info, "number8", 8, "extended code");
    host.closeInterface();
});

Register definitions(31, "code definitions with Polish texts, a code the module refuses", [](Host& host) {
    host.openInterface();
    // Zeroed for the sake of the second attribute, which sets text1 and number8 alone: its other
    // texts are expected empty, its other numbers 0 and its flag false.
    AttributeDefinitionRecord attributes[2]{};
    for (auto& a : attributes) a.size = sizeof a;
    setField(attributes[0].text1, u"wysokość");
    setField(attributes[0].text2, u"Wysokość budynku w metrach");
    attributes[0].number3 = 3;
    setField(attributes[0].text4, u"liczba");
    attributes[0].number5 = 5;
    setField(attributes[0].text6, u"m²");
    attributes[0].flag7 = 1;
    attributes[0].number8 = 7;  // at the unaligned offset 157
    setField(attributes[1].text1, u"kształt");
    attributes[1].number8 = -1;
    RelationDefinitionRecord relations[1]{};
    relations[0].size = sizeof relations[0];
    setField(relations[0].text1, u"należy do");
    setField(relations[0].text2, u"Działka ewidencyjna");
    CodeConfigurationRecord configurations[1]{};
    configurations[0].size = sizeof configurations[0];
    setField(configurations[0].text1, u"styl");
    configurations[0].number2 = 1;
    configurations[0].number3 = 2;
    setField(configurations[0].text4, u"czerwień");
    configurations[0].value5 = 2.5e-3;
    configurations[0].flag6 = 1;
    // The record holds pointers to the three arrays and their counts, not the parts themselves.
    // The arrays must therefore stay alive and unchanged until the last getCodesDef of this
    // scenario, which asks for BUDYNEK again.
    CodeDefinitionRecord building{};
    building.attributes = attributes;
    building.attributeCount = 2;
    building.relations = relations;
    building.relationCount = 1;
    building.configurations = configurations;
    building.configurationCount = 1;
    // The script is chosen by the code's text in code page bytes, so the library must convert the
    // code correctly to get this answer at all. DRZEWO is given no script and serves as the
    // definition without parts.
    host.tm.tm_set_answer_record(host.script(TM_ON_DEFINITION, 0, ansi(u"BUDYNEK").c_str()), &building);
    const tm_script meadow = host.script(TM_ON_DEFINITION, 0, ansi(u"ŁĄKA").c_str());
    // A result other than 0 is the refusal; the text set with it must turn up in brackets in the
    // report further down.
    host.tm.tm_set_result(meadow, 3);
    host.tm.tm_set_error_text(meadow, ansi(u"brak definicji – żółw").c_str());

    const Object* got = arrayOf(host.ok(kFramework, "getCodesDef", {host.strings({u"BUDYNEK", u"DRZEWO"})}),
                                "vorn/admin/extimp/meta/CodeDefinition", 2, "getCodesDef");
    const Object* b = got->elements[0];
    expectString(b, "code", u"BUDYNEK", "BUDYNEK");
    // The field is wrapped in a Value so that the nested array gets the same checks of null, class
    // and count as a returned one.
    const Object* a = arrayOf(Value::ref((*b)["attributes"].l), "vorn/admin/extimp/meta/AttributeDefinition",
                              2, "BUDYNEK.attributes");
    for (size_t i = 0; i < 2; ++i) {
        const std::string w = "attribute definition " + std::to_string(i);
        const AttributeDefinitionRecord& r = attributes[i];
        expectString(a->elements[i], "text1", fromField(r.text1), w);
        expectString(a->elements[i], "text2", fromField(r.text2), w);
        expectInt(a->elements[i], "number3", r.number3, w);
        expectString(a->elements[i], "text4", fromField(r.text4), w);
        expectInt(a->elements[i], "number5", r.number5, w);
        expectString(a->elements[i], "text6", fromField(r.text6), w);
        expectBoolean(a->elements[i], "flag7", r.flag7 != 0, w);
        expectInt(a->elements[i], "number8", r.number8, w);
    }
    const Object* rel = arrayOf(Value::ref((*b)["relations"].l), "vorn/admin/extimp/meta/RelationDefinition",
                                1, "BUDYNEK.relations");
    expectString(rel->elements[0], "text1", u"należy do", "relation definition");
    expectString(rel->elements[0], "text2", u"Działka ewidencyjna", "relation definition");
    const Object* cfg = arrayOf(Value::ref((*b)["configurations"].l),
                                "vorn/admin/extimp/meta/CodeConfiguration", 1, "BUDYNEK.configurations");
    expectString(cfg->elements[0], "text4", u"czerwień", "code configuration");
    expectDouble(cfg->elements[0], "value5", 2.5e-3, "code configuration");
    expectBoolean(cfg->elements[0], "flag6", true, "code configuration");
    // The definitions come back in the order the codes were asked, so DRZEWO is element 1.
    const Object* tree = got->elements[1];
    expectString(tree, "code", u"DRZEWO", "DRZEWO");
    expect(!(*tree)["attributes"].l && !(*tree)["relations"].l && !(*tree)["configurations"].l,
           "a definition without parts has arrays, where empty parts give null");
    // One for each code asked: the definition without parts has to be handed back like the full
    // one.
    expect(host.callsOf(TM_FREE_COOKIE, VORN_CMD_CODE_DEFINITION).size() == 2,
           "not every definition was handed back");

    // A code the module refuses: its report, and the codes after it still asked.
    Object* thrown = host.throws(kFramework, "getCodesDef", {host.strings({u"ŁĄKA", u"BUDYNEK"})});
    // The refused code stands first in the request, so the report must name ŁĄKA although BUDYNEK
    // after it succeeds.
    host.expectReport(thrown, {u"Wywołanie EDIVorn GetCodes zakończyło się błędem.",
                               u"Nie można pobrać danych dla kodu ŁĄKA. [brak definicji – żółw]", kSource,
                               u"Java_vorn_admin_extimp_ImportFramework_getCodesDef", 548});
    // The count runs over the whole scenario: two codes from the first getCodesDef and two from
    // this one make 4. The count of answers handed back is 4 as well, so a refused definition is
    // released too.
    expect(host.callsOf(TM_VORN, VORN_CMD_CODE_DEFINITION).size() == 4,
           "the code after the refused one was not asked");
    expect(host.callsOf(TM_FREE_COOKIE, VORN_CMD_CODE_DEFINITION).size() == 4,
           "not every definition was handed back");
    host.closeInterface();
});

Register parameters(
    40, "parameters: import and export parameters in the code page, a refusal", [](Host& host) {
        host.openInterface();
        // The third text is 40 characters long on purpose: it passes the limit of 32 bytes, while
        // the other two stay below it.
        const std::vector<std::u16string> texts = {u"ZAŻÓŁĆ", u"gęślą jaźń", std::u16string(40, u'p')};
        host.ok(kFramework, "setParams", {host.strings(texts)});
        // All the parameters travel in one command, with one record for each text in the attached
        // block.
        const std::vector<tm_call> sent = host.callsOf(TM_VORN, VORN_CMD_SET_PARAMS);
        expect(sent.size() == 1, "setParams issued " + std::to_string(sent.size()) + " commands");
        expect(sent[0].attachedLength == 3 * static_cast<int32_t>(sizeof(ParameterRecord)),
               "not three parameter records");
        for (size_t i = 0; i < texts.size(); ++i) {
            const unsigned char* r = sent[0].attached + i * sizeof(ParameterRecord);
            int32_t size;
            // The block is a plain run of bytes with no promise of alignment, so the size is
            // copied out and not read through an int32_t pointer.
            std::memcpy(&size, r, 4);
            expect(size == sizeof(ParameterRecord), "a parameter record's size is " + std::to_string(size));
            // Up to 100 bytes are read although 32 are expected. With a width of 32 here, a text
            // of 40 letters sent uncut would look correct.
            expectBytes(bytesAt(r, 4, 100), cut(ansi(texts[i]), 32), "parameter " + std::to_string(i));
        }

        host.ok(kFramework, "setExportParam",
                {host.str(u"zasób – źródło"), host.str(u"KOD"), host.str(u"ścieżka/żółta")});
        const std::vector<tm_call> exported = host.callsOf(TM_VORN, VORN_CMD_EXPORT_PARAMS);
        expect(exported.size() == 1, "setExportParam issued no command 9");
        // The three fields follow each other without a gap: 4 + 128 = 132 and 132 + 32 = 164. The
        // texts are shorter than their fields, so none is expected to be cut.
        expectBytes(bytesAt(exported[0].request, 4, 128), ansi(u"zasób – źródło"), "export text 1");
        expectBytes(bytesAt(exported[0].request, 132, 32), ansi(u"KOD"), "export text 2");
        expectBytes(bytesAt(exported[0].request, 164, 256), ansi(u"ścieżka/żółta"), "export text 3");

        // Set only after the successful setParams has been checked. The refusal covers the whole
        // command, and the report names the first parameter of the list.
        const tm_script refused = host.once(TM_ON_COMMAND, VORN_CMD_SET_PARAMS);
        host.tm.tm_set_result(refused, 1);
        host.tm.tm_set_error_text(refused, ansi(u"odmowa – źle").c_str());
        Object* thrown = host.throws(kFramework, "setParams", {host.strings(texts)});
        host.expectReport(thrown, {u"Wywołanie EDIVorn SetParams zakończyło się błędem.",
                                   u"Ustawienie parametru ZAŻÓŁĆ nie powiodło się. [odmowa – źle]", kSource,
                                   u"Java_vorn_admin_extimp_ImportFramework_setParams", 660});
        host.closeInterface();
    });

// The signature must match the values: two strings, then a boolean. This flag is the Java side's,
// while the module's record holds a status number.
Object* statusInfo(Host& host, const std::u16string& code, const std::u16string& identifier, bool flag) {
    return host.vm.construct("vorn/admin/extimp/data/ObjectStatusInfo",
                             "(Ljava/lang/String;Ljava/lang/String;Z)V",
                             {host.str(code), host.str(identifier), Value::z(flag)});
}

Register crossCheck(
    41, "cross-check: Polish identifiers reach the module as the code page's bytes, and come back",
    [](Host& host) {
        Records records;
        host.openInterface();
        const std::u16string codes[3] = {u"BUDYNEK", u"DRZEWO", u"ŁĄKA"};
        const std::u16string ids[3] = {u"Łódź-ŻÓŁW-1", u"ąęśćźń-2", u"Ń-3"};
        // Three records answer a question about two, so the result's length must follow the
        // module's answer and not the request.
        ObjectStatusRecord answer[3] = {records.status(codes[0], ids[0], 1),
                                        records.status(codes[1], ids[1], 0),
                                        records.status(codes[2], ids[2], 2)};
        host.tm.tm_set_answer_list(host.script(TM_ON_COMMAND, VORN_CMD_OBJECT_STATUS), answer, 3);
        const Value asked = host.objects(
            "vorn/admin/extimp/data/ObjectStatusInfo",
            {statusInfo(host, codes[0], ids[0], true), statusInfo(host, codes[1], ids[1], false)});
        const Object* got = arrayOf(host.ok(kFramework, "crossCheck", {asked}),
                                    "vorn/admin/extimp/data/ObjectStatusInfo", 3, "crossCheck");
        for (size_t i = 0; i < 3; ++i) {
            const std::string w = "status " + std::to_string(i);
            expectString(got->elements[i], "code", codes[i], w);
            expectString(got->elements[i], "identifier", ids[i], w);
            // Status 1 is the only one that gives false: the answers 1, 0 and 2 become false, true
            // and true.
            expectBoolean(got->elements[i], "flag", answer[i].status != 1, w);
        }
        const std::vector<tm_call> sent = host.callsOf(TM_VORN, VORN_CMD_OBJECT_STATUS);
        expect(sent.size() == 1 &&
                   sent[0].attachedLength == 2 * static_cast<int32_t>(sizeof(ObjectStatusRecord)),
               "the cross-check did not send two records");
        // Two records and not three, since ŁĄKA occurs in the answer alone. The code takes 32
        // bytes from offset 4, so the identifier starts at 36.
        for (size_t i = 0; i < 2; ++i) {
            const unsigned char* r = sent[0].attached + i * sizeof(ObjectStatusRecord);
            expectBytes(bytesAt(r, 4, 32), ansi(codes[i]), "code " + std::to_string(i));
            expectBytes(bytesAt(r, 36, 48), ansi(ids[i]), "identifier " + std::to_string(i));
        }
        host.closeInterface();
    });

Register closing(42, "deletions, the end of an import, the removal of an export", [](Host& host) {
    Records records;
    host.openInterface();
    ObjectStatusRecord deleted[2] = {records.status(u"BUDYNEK", u"Usunięty-1", 1),
                                     records.status(u"DRZEWO", u"Ścięte-2", 3)};
    host.tm.tm_set_answer_list(host.script(TM_ON_COMMAND, VORN_CMD_DELETIONS), deleted, 2);
    const Object* got = arrayOf(host.ok(kFramework, "getDeleteObjects", {host.str(u"wybór")}),
                                "vorn/admin/extimp/data/ObjectStatusInfo", 2, "getDeleteObjects");
    expectString(got->elements[1], "identifier", u"Ścięte-2", "deletion 1");
    // The same rule as in the cross-check: a deletion with status 1 has the flag false.
    expectBoolean(got->elements[0], "flag", false, "deletion 0");
    const std::vector<tm_call> asked = host.callsOf(TM_VORN, VORN_CMD_DELETIONS);
    expect(asked.size() == 1, "no command 11");
    // The selector is read from offset 12 with a width of 16, so a text written at the wrong place
    // or in another encoding fails here.
    expectBytes(bytesAt(asked[0].request, 12, 16), ansi(u"wybór"), "the selector");
    expect(host.callsOf(TM_FREE_COOKIE, VORN_CMD_DELETIONS).size() == 1,
           "the deletions were not handed back");

    // One list of arguments serves both endImport and deleteExport, which take the same three
    // texts.
    const std::vector<Value> end = {host.str(u"import źródłowy"), host.str(u"KOD"),
                                    host.str(u"Zakończono – żółć")};
    host.ok(kFramework, "endImport", end);
    const std::vector<tm_call> ended = host.callsOf(TM_VORN, VORN_CMD_END_IMPORT);
    expect(ended.size() == 1, "no command 12");
    expectBytes(bytesAt(ended[0].request, 4, 128), ansi(u"import źródłowy"), "end of import, text 1");
    expectBytes(bytesAt(ended[0].request, 164, 256), ansi(u"Zakończono – żółć"), "end of import, text 3");
    const tm_script endFails = host.once(TM_ON_COMMAND, VORN_CMD_END_IMPORT);
    // For the end of an import -2 is a failure and must raise the report, while the removal below
    // accepts the same number. The two natives cannot share one test of the result.
    host.tm.tm_set_result(endFails, -2);
    host.tm.tm_set_error_text(endFails, ansi(u"import już zakończony").c_str());
    host.expectReport(host.throws(kFramework, "endImport", end),
                      {u"Błąd kończenia importu",
                       u"Podczas kończenia importu w KARTEX Mapa wystapił błąd -> [import już zakończony]",
                       kSource, u"Java_vorn_admin_extimp_ImportFramework_endImport", 741});

    // The removal of an export: 0, 3 and -2 are success.
    for (const int32_t result : {0, 3, -2}) {
        // The script is set anew in each pass because once covers a single call. The pass succeeds
        // if host.ok accepts the call, with no report thrown for 0, 3 or -2.
        host.tm.tm_set_result(host.once(TM_ON_COMMAND, VORN_CMD_DELETE_EXPORT), result);
        host.ok(kFramework, "deleteExport", end);
    }
    const tm_script removalFails = host.once(TM_ON_COMMAND, VORN_CMD_DELETE_EXPORT);
    // The counterpart to the loop above: 1 is outside the accepted results, so the module's text
    // must reach the report in brackets.
    host.tm.tm_set_result(removalFails, 1);
    host.tm.tm_set_error_text(removalFails, ansi(u"zasób nieznany").c_str());
    host.expectReport(
        host.throws(kFramework, "deleteExport", end),
        {u"Bład podczas usuwania informacji o zasobie",
         u"Podczas usuwania informacji o zasobie w systemie KARTEX Mapa wystąpił błąd -> [zasób nieznany]",
         kSource, u"Java_vorn_admin_extimp_ImportFramework_deleteExport", 768});
    host.closeInterface();
});

}  // namespace
}  // namespace winhost

// The sample module, called straight through its entry points as the library
// calls it: every answer is checked against the sample database, and every
// test ends with everything handed out given back.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <vornimp/module_abi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

extern "C" {
// C linkage carries no parameter types, so a signature here that differed from the module's
// definition would still link. Change both together.
int32_t VORN_CALL EDIConnect(const char* login, char** errorText);
int32_t VORN_CALL EDIDisconnect(int32_t connection, char** errorText);
int32_t VORN_CALL EDIFree(char* text);
int32_t VORN_CALL EDIGetLastError(int32_t connection, char** errorText);
int32_t VORN_CALL EDIVorn(int32_t connection, int32_t reserved, int32_t command, void* record);
int32_t VORN_CALL EDIFreeVornCookie(int32_t command, void* record);
int32_t VORN_CALL EDIVornGetObjectsExt(int32_t connection, const char* queryText, CodeFilterRecord* codes,
                                       int32_t codeCount, int32_t mode, BoundaryRecord* boundaries,
                                       int32_t boundaryCount, KartexObjectRecord** answer,
                                       int32_t* answerCount, StatisticsRecord* statistics);
int32_t VORN_CALL EDIFreeVornGetObjects(KartexObjectRecord** answer, int32_t* answerCount);
// The number of blocks handed out and not yet given back. Tests compare it before and after a
// call, and TearDown expects it to be zero.
int32_t VORN_CALL SampleOutstandingBlocks(void);
}

namespace {

// Record fields are packed: assertions take them as values (+field), since a
// reference bound to an unaligned field is undefined.

const char* const kSecret = "Tajne-Haslo-77";

// Copies an error text and gives the original back through EDIFree, so the caller keeps only an
// ordinary string. A null text becomes an empty one.
std::string take(char* text) {
    std::string s = text ? text : "";
    if (text) EDIFree(text);
    return s;
}

std::string lastError(int32_t connection) {
    char* text = nullptr;
    EDIGetLastError(connection, &text);
    return take(text);
}

// Fills the whole field with zeros, then copies at most N - 1 characters, so the last byte stays
// zero and a longer text is cut.
template <std::size_t N>
void put(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::strncpy(field, text.c_str(), N - 1);
}

// Reads no further than the field's width, so a field filled to its last byte without a terminator
// still gives a bounded string.
template <std::size_t N>
std::string get(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Zeroes the record and sets its size word, which the module compares with the size it expects and
// refuses when they differ.
template <class R>
R record() {
    R r;
    std::memset(&r, 0, sizeof r);
    r.size = sizeof r;
    return r;
}

std::string temporaryPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

// Both streams close on return, so the copy is complete on disk before a test opens it as a
// database.
void copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
}

// One connection for the length of a scope. Answers that the module keeps for a connection are
// expected to be gone after the disconnect, so tests declare the Session before whatever depends
// on it.
struct Session {
    int32_t id = 0;
    explicit Session(const std::string& login = "") {
        char* error = nullptr;
        id = EDIConnect(login.c_str(), &error);
        // The streamed part is evaluated only when the expectation fails, so the error text is
        // taken just in that case.
        EXPECT_NE(id, 0) << take(error);
    }
    ~Session() {
        char* error = nullptr;
        EXPECT_EQ(EDIDisconnect(id, &error), 0);
        take(error);
    }
    int32_t vorn(int32_t command, void* r) const { return EDIVorn(id, 0, command, r); }
};

class SampleModule : public ::testing::Test {
protected:
    // Runs after the test body has ended, when its Session and Answer locals are already
    // destroyed. Whatever is still counted here was really left behind.
    void TearDown() override { EXPECT_EQ(SampleOutstandingBlocks(), 0) << "blocks not given back"; }
};

// ---- Login -----------------------------------------------------------------

TEST_F(SampleModule, LoginsNameTheDatabaseAndAnOptionalUser) {
    // Covers an empty login, a bare file name, a full path, and key=value pairs with and without a
    // space after the semicolon.
    const std::vector<std::string> accepted = {"", "sample.db", SAMPLE_DATABASE,
                                               std::string("database=") + SAMPLE_DATABASE + "; mode=ro",
                                               "db=sample.db;user=operator;password=przyklad"};
    for (const auto& login : accepted) {
        char* error = nullptr;
        const int32_t id = EDIConnect(login.c_str(), &error);
        EXPECT_NE(id, 0) << login << ": " << take(error);
        EXPECT_EQ(EDIDisconnect(id, &error), 0);
    }
}

TEST_F(SampleModule, ARefusedLoginSaysWhyWithoutRepeatingTheLogin) {
    const std::string notADatabase = temporaryPath("not-a-database.db");
    // The temporary stream closes at the end of this statement, so the text is written before the
    // module opens the file. The secret is in the content as well, so a message quoting the file
    // would be noticed.
    std::ofstream(notADatabase) << "this is text, " << kSecret << "\n";

    const std::string secret = kSecret;
    // Each row pairs a login with a fragment of the expected message. The secret moves through
    // path, file name, password, user, key and value. The fragments are plain ASCII and stop
    // before Polish letters, so the comparison does not depend on the code page.
    const std::vector<std::tuple<std::string, std::string>> refused = {
        {"database=/nonexistent/" + secret + ".db", "Plik bazy danych podany w loginie nie istnieje"},
        {"/nonexistent/" + secret + ".db", "Plik bazy danych podany w loginie nie istnieje"},
        {secret + ".db", "podany w loginie (wzgl"},
        {"database=" + notADatabase, "nie jest baz"},
        {"user=operator;password=" + secret, "Nieprawid"},
        {"user=" + secret + ";password=przyklad", "Nieprawid"},
        {"pasword=" + secret, "Nieznany klucz"},
        {secret + "=1", "Nieznany klucz"},
        {"mode=" + secret, "Tryb"},
        {"user=operator;" + secret, "bez znaku"},
    };
    for (const auto& [login, why] : refused) {
        char* error = nullptr;
        EXPECT_EQ(EDIConnect(login.c_str(), &error), 0) << login;
        const std::string text = take(error);
        EXPECT_NE(text.find(why), std::string::npos) << login << " -> " << text;
        // Holds for each refused login, whichever place the secret was in.
        EXPECT_EQ(text.find(kSecret), std::string::npos) << text;
    }
    std::remove(notADatabase.c_str());
#ifndef _WIN32
    // A file the module may not read: it says so (root reads every file, so not there).
    if (geteuid() != 0) {
        const std::string unreadable = temporaryPath("unreadable.db");
        std::ofstream(unreadable) << "x";
        std::filesystem::permissions(unreadable, std::filesystem::perms::none);
        char* error = nullptr;
        EXPECT_EQ(EDIConnect(("database=" + unreadable).c_str(), &error), 0);
        EXPECT_NE(take(error).find("Brak prawa odczytu pliku bazy danych podany w loginie"),
                  std::string::npos);
        // Removing a file depends on the rights to its directory, so it works although the file
        // itself grants none.
        std::remove(unreadable.c_str());
    }
#endif
}

// ---- Catalogue ----------------------------------------------------------------

TEST_F(SampleModule, CatalogueInBothLayoutsAndTheConfigurations) {
    Session s;
    // The same record serves three commands in turn; each answer is released before the next
    // command overwrites the pointer to it.
    ListRecord list = record<ListRecord>();
    ASSERT_EQ(s.vorn(VORN_CMD_CONFIGURATIONS, &list), 0);
    // A hard assertion, because the lines below index into the array. The same pattern guards
    // array access elsewhere in these tests.
    ASSERT_EQ(+list.count, 3);
    auto* configurations = static_cast<ConfigurationRecord*>(list.items);
    EXPECT_EQ(get(configurations[0].text1), "PODSTAWOWA");
    EXPECT_EQ(+configurations[2].number3, 3);
    EXPECT_EQ(EDIFreeVornCookie(VORN_CMD_CONFIGURATIONS, &list), 0);

    ASSERT_EQ(s.vorn(VORN_CMD_CODE_INFOS_EXT, &list), 0);
    ASSERT_EQ(+list.count, 8);
    auto* ext = static_cast<CodeInfoExtRecord*>(list.items);
    EXPECT_EQ(get(ext[1].text1), "BUDYNEK");
    EXPECT_EQ(+ext[1].number2, 3);
    EXPECT_EQ(get(ext[1].text3), "EWIDENCJA");
    EXPECT_EQ(+ext[1].number4, 20);
    EXPECT_EQ(+ext[1].number7, 500);
    EXPECT_EQ(+ext[1].number8, 2);
    // A release with the wrong command code is refused and frees nothing.
    const int32_t before = SampleOutstandingBlocks();
    EXPECT_NE(EDIFreeVornCookie(VORN_CMD_CODE_INFOS, &list), 0);
    EXPECT_EQ(SampleOutstandingBlocks(), before);
    // The matching command still releases the list, which shows that the refused attempt left the
    // block intact.
    EXPECT_EQ(EDIFreeVornCookie(VORN_CMD_CODE_INFOS_EXT, &list), 0);

    ASSERT_EQ(s.vorn(VORN_CMD_CODE_INFOS, &list), 0);
    ASSERT_EQ(+list.count, 8);
    auto* basic = static_cast<CodeInfoRecord*>(list.items);
    EXPECT_EQ(get(basic[6].text1), "OPIS");
    EXPECT_EQ(+basic[6].number7, 500);
    EXPECT_EQ(EDIFreeVornCookie(VORN_CMD_CODE_INFOS, &list), 0);
}

TEST_F(SampleModule, CodeDefinitionsAndAnUnknownCode) {
    Session s;
    CodeDefinitionRecord d = record<CodeDefinitionRecord>();
    put(d.code, "BUDYNEK");
    ASSERT_EQ(s.vorn(VORN_CMD_CODE_DEFINITION, &d), 0);
    ASSERT_EQ(+d.attributeCount, 4);
    ASSERT_EQ(+d.relationCount, 1);
    ASSERT_EQ(+d.configurationCount, 2);
    EXPECT_EQ(get(d.attributes[1].text1), "kondygnacje");
    // Fields of the second attribute, which follows from the order of the answer; a change in the
    // sample's order breaks these checks.
    EXPECT_EQ(+d.attributes[1].number3, 2);
    EXPECT_EQ(+d.attributes[1].flag7, 1);
    EXPECT_EQ(+d.attributes[1].number8, 2);
    EXPECT_EQ(get(d.relations[0].text1), "LEZY_NA");
    EXPECT_EQ(get(d.configurations[1].text1), "PELNA");
    EXPECT_EQ(+d.configurations[1].value5, 1.0);
    EXPECT_EQ(EDIFreeVornCookie(VORN_CMD_CODE_DEFINITION, &d), 0);

    // A code without relations: the module's pairs stay empty where it has nothing.
    put(d.code, "DRZEWO");
    ASSERT_EQ(s.vorn(VORN_CMD_CODE_DEFINITION, &d), 0);
    EXPECT_EQ(+d.relationCount, 0);
    EXPECT_EQ(+d.relations, nullptr);
    EXPECT_EQ(+d.attributeCount, 2);
    EXPECT_EQ(EDIFreeVornCookie(VORN_CMD_CODE_DEFINITION, &d), 0);

    std::memset(&d, 0xAB, sizeof d);  // what the module finds must not matter
    d.size = sizeof d;
    put(d.code, "NIE_MA_TAKIEGO");
    EXPECT_NE(s.vorn(VORN_CMD_CODE_DEFINITION, &d), 0);
    // After a failed command the pointers must be null and no longer the 0xAB pattern, because the
    // caller still passes the record to the release, as the end of this test does.
    EXPECT_EQ(+d.attributes, nullptr);
    EXPECT_EQ(+d.relationCount, 0);
    EXPECT_EQ(+d.configurations, nullptr);
    EXPECT_NE(lastError(s.id).find("NIE_MA_TAKIEGO"), std::string::npos);
    EXPECT_EQ(EDIFreeVornCookie(VORN_CMD_CODE_DEFINITION, &d), 0);
}

// ---- Object stream -------------------------------------------------------------

TEST_F(SampleModule, StreamOfAListFetchedFromItsLastEntryToItsFirst) {
    Session s;
    ObjectFilterRecord filter = record<ObjectFilterRecord>();
    put(filter.code, "BUDYNEK");
    put(filter.territory, "CENTRUM");
    ASSERT_EQ(s.vorn(VORN_CMD_LIST_OBJECTS, &filter), 0);
    // The totals at the end account for all of these: 4 withdrawn entries are skipped, and the
    // remaining 320 split into 317 fetched and 3 failing.
    ASSERT_EQ(+filter.count, 324);
    EXPECT_EQ(get(filter.list[0].identifier), "CEN-BUDYNEK-0001");
    // Index 16 is the seventeenth building, a withdrawn one; the cross-check test asks for the
    // same object by its identifier.
    EXPECT_EQ(+filter.list[16].status, 2);

    int fetched = 0, withdrawn = 0;
    std::vector<std::string> failures;
    // Going backwards means that failures[0] is the failing object nearest the end of the list,
    // and that entry 0 is the last one fetched.
    for (int32_t i = filter.count - 1; i >= 0; --i) {
        const ObjectStatusRecord& entry = filter.list[i];
        if (entry.status != 1) {
            ++withdrawn;
            continue;
        }
        KartexObjectRecord object;
        std::memset(&object, 0xAB, sizeof object);  // as uninitialised as the library's may be
        object.size = sizeof object;
        std::memcpy(object.code, entry.code, sizeof object.code);
        std::memcpy(object.identifier, entry.identifier, sizeof object.identifier);
        if (s.vorn(VORN_CMD_FETCH_OBJECT, &object) != 0) {
            failures.push_back(get(entry.identifier) + ": " + lastError(s.id));
            // The first and the last of the eight pairs stand for the rest: a refused fetch has to
            // empty the record, whose bytes were 0xAB before.
            EXPECT_EQ(+object.attributes, nullptr);
            EXPECT_EQ(+object.texts, nullptr);
        } else {
            ++fetched;
            EXPECT_EQ(+object.status, 1);
            // One building is checked in full, its numbers taken from the sample database.
            if (i == 0) {
                ASSERT_EQ(+object.attributeCount, 4);
                // The escape ends before the u, which is no hexadecimal digit. A following letter
                // from a to f would be read as part of it.
                EXPECT_EQ(get(object.attributes[0].text2), "ul. D\xB3uga 1");  // Windows-1250
                ASSERT_EQ(+object.pointCount, 1);
                EXPECT_EQ(+object.points[0].x, 5045.0);
                EXPECT_EQ(+object.points[0].y, 3045.0);
                ASSERT_EQ(+object.relationCount, 1);
                EXPECT_EQ(get(object.relations[0].text3), "CEN-DZIALKA-0001");
                ASSERT_EQ(+object.documentCount, 1);
                ASSERT_EQ(+object.hatchCount, 1);
                ASSERT_EQ(+object.hatches[0].pointCount, 5);
                EXPECT_EQ(+object.hatches[0].points[2].x, 5060.0);
                ASSERT_EQ(+object.textCount, 1);
                EXPECT_EQ(+object.texts[0].pointCount, 0);
                EXPECT_EQ(+object.texts[0].noPadding, 0);
                EXPECT_EQ(+object.texts[0].padding, 2);
                // This text has no reference point, so the coordinate holds the marker value and
                // not zero.
                EXPECT_EQ(+object.texts[0].referenceX, VORN_NO_REFERENCE);
                EXPECT_EQ(+object.edgeCount, 0);
                EXPECT_EQ(+object.edges, nullptr);
            }
        }
        // Called after failures too: with null pairs there is nothing to release, and that counts
        // as success.
        EXPECT_EQ(EDIFreeVornCookie(VORN_CMD_FETCH_OBJECT, &object), 0);
    }
    EXPECT_EQ(withdrawn, 4);
    EXPECT_EQ(fetched, 317);
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_NE(failures[0].find("CEN-BUDYNEK-0250: "), std::string::npos);
    EXPECT_NE(failures[0].find("budynek 250"), std::string::npos) << failures[0];
    EXPECT_EQ(EDIFreeVornCookie(VORN_CMD_LIST_OBJECTS, &filter), 0);
    EXPECT_EQ(+filter.list, nullptr);
}

TEST_F(SampleModule, ListFilters) {
    Session s;
    // One row per filter: the first four fields go into the request, the others describe the
    // outcome. `why` is a fragment the error text must contain, looked at only when the call
    // fails.
    struct Case {
        const char* code;
        const char* territory;
        uint8_t flag;
        int32_t parameter;
        int32_t result;  // 0, or -1 for any failure
        int32_t count;
        const char* why;
    };
    const Case cases[] = {
        {"BUDYNEK", "CENTRUM", 1, 0, 0, 320, ""},  // only objects with content
        {"BUDYNEK", "CENTRUM", 0, 10, 0, 10, ""},  // at most this many
        {"BUDYNEK", "", 0, 0, 0, 648, ""},         // every territory
        {"", "OSIEDLE", 0, 0, 0, 6479, ""},        // every code
        {"NIE_MA", "CENTRUM", 0, 0, -1, 0, "NIE_MA"},
        {"BUDYNEK", "ZADNE", 0, 0, -1, 0, "ZADNE"},
    };
    // The counts fit together: flag 1 drops the 4 withdrawn of 324 buildings and leaves 320, and
    // with no territory named the two districts give 2 * 324 = 648.
    for (const Case& c : cases) {
        ObjectFilterRecord filter = record<ObjectFilterRecord>();
        put(filter.code, c.code);
        put(filter.territory, c.territory);
        filter.flag = c.flag;
        filter.parameter = c.parameter;
        const int32_t result = s.vorn(VORN_CMD_LIST_OBJECTS, &filter);
        // Any non-zero result is folded to -1, so the table does not depend on particular error
        // codes.
        EXPECT_EQ(result == 0 ? 0 : -1, c.result) << c.code << "/" << c.territory;
        EXPECT_EQ(+filter.count, c.count) << c.code << "/" << c.territory;
        if (result != 0) {
            EXPECT_NE(lastError(s.id).find(c.why), std::string::npos);
        }
        EXPECT_EQ(EDIFreeVornCookie(VORN_CMD_LIST_OBJECTS, &filter), 0);
    }
}

// ---- Map object query ----------------------------------------------------------

struct Answer {
    KartexObjectRecord* objects = nullptr;
    int32_t count = 0;
    StatisticsRecord statistics{};
    int32_t result = 0;
    // Gives the answer back at the end of each scope, also when the query failed or found nothing
    // and `objects` is still null.
    ~Answer() { EDIFreeVornGetObjects(&objects, &count); }
};

// Calls the map query with vectors in place of pointer and count pairs. An empty vector is passed
// as null with count 0, which means no restriction.
void query(Answer& a, int32_t connection, const char* text, const std::vector<std::string>& codes,
           const std::vector<BoundaryRecord>& boundaries) {
    std::vector<CodeFilterRecord> filters;
    for (const auto& code : codes) {
        auto f = record<CodeFilterRecord>();
        put(f.code, code);
        filters.push_back(f);
    }
    // The entry point takes a pointer to non-const boundaries, so it gets a copy.
    std::vector<BoundaryRecord> b = boundaries;
    a.result = EDIVornGetObjectsExt(connection, text, filters.empty() ? nullptr : filters.data(),
                                    static_cast<int32_t>(filters.size()), 0, b.empty() ? nullptr : b.data(),
                                    static_cast<int32_t>(b.size()), &a.objects, &a.count, &a.statistics);
}

BoundaryRecord boundary(double xMin, double yMin, double xMax, double yMax) {
    auto b = record<BoundaryRecord>();
    b.xMin = xMin;
    b.yMin = yMin;
    b.xMax = xMax;
    b.yMax = yMax;
    return b;
}

TEST_F(SampleModule, MapQueriesByCodesBoundariesAndTerritory) {
    Session s;
    // A rectangle in the first territory that holds 4 buildings and 4 parcels, hence the count of
    // 8 below.
    const BoundaryRecord firstBlock = boundary(5020, 3020, 5120, 3120);
    struct Case {
        const char* text;
        std::vector<std::string> codes;
        std::vector<BoundaryRecord> boundaries;
        int32_t count;
    };
    // With two rectangles an object in either one counts: 4 buildings from each make 8, and naming
    // the territory leaves 4. An unknown code is an empty success here, whereas the list command
    // refuses it.
    const Case cases[] = {
        {"", {"BUDYNEK", "DZIALKA"}, {firstBlock}, 8},
        {"", {"BUDYNEK"}, {firstBlock, boundary(7020, 3020, 7120, 3120)}, 8},  // a block in each territory
        {"OSIEDLE", {"BUDYNEK"}, {firstBlock, boundary(7020, 3020, 7120, 3120)}, 4},
        {"", {}, {}, 12958},
        {"OSIEDLE", {}, {}, 6479},
        {"", {"NIE_MA"}, {}, 0},
        {"", {"ULICA"}, {boundary(0, 0, 1, 1)}, 0},
    };
    for (const Case& c : cases) {
        Answer a;
        query(a, s.id, c.text, c.codes, c.boundaries);
        EXPECT_EQ(+a.result, 0);
        EXPECT_EQ(+a.count, c.count) << c.text << " " << c.codes.size();
        EXPECT_EQ(+a.statistics.values[0], c.count);
        if (c.count == 0) {
            EXPECT_EQ(+a.objects, nullptr);
        }
    }

    Answer a;
    query(a, s.id, "", {"BUDYNEK", "DZIALKA"}, {firstBlock});
    ASSERT_EQ(+a.count, 8);
    EXPECT_EQ(+a.statistics.values[1], 4 * 4 + 4 * 3);  // attributes
    // A building brings 1 point of its own and 5 of its hatch, which makes 6; the total is 24 + 20
    // = 44.
    EXPECT_EQ(+a.statistics.values[2], 4 * 6 + 4 * 5);  // points, those of the hatches included
    EXPECT_EQ(+a.statistics.values[4], 8);              // hatches
    EXPECT_EQ(+a.statistics.values[6], 4);              // texts
    // The parcel comes first although the filter names buildings first, so the answer does not
    // follow the order of the codes.
    EXPECT_EQ(get(a.objects[0].code), "DZIALKA");
    EXPECT_EQ(+a.objects[0].size, static_cast<int32_t>(sizeof(KartexObjectRecord)));
}

TEST_F(SampleModule, LabelsCarryTextsOfAllEightKindsAndStreetsAnEdgeWithoutPoints) {
    Session s;
    Answer labels;
    query(labels, s.id, "CENTRUM", {"OPIS"}, {boundary(5020, 3020, 5120, 3120)});
    ASSERT_EQ(+labels.count, 1);
    const KartexObjectRecord& label = labels.objects[0];
    ASSERT_EQ(+label.textCount, 8);
    std::set<int> kinds;
    for (int i = 0; i < label.textCount; ++i) {
        const TextRecord& t = label.texts[i];
        const bool curved = t.pointCount != 0;
        // A text without points must carry a null pointer, and one with points a real one.
        EXPECT_EQ(curved, t.points != nullptr);
        const bool referenced = t.referenceX != VORN_NO_REFERENCE && t.referenceY != VORN_NO_REFERENCE;
        // Packs three yes/no properties into a number from 0 to 7. A curved text without reference
        // but with padding gives 4 + 0 + 1 = 5. Eight texts yielding eight different numbers means
        // that each combination occurs once.
        kinds.insert(curved * 4 + referenced * 2 + (t.noPadding == 0));
    }
    EXPECT_EQ(kinds.size(), 8u);

    Answer streets;
    query(streets, s.id, "CENTRUM", {"ULICA"}, {});
    ASSERT_EQ(+streets.count, 20);
    const KartexObjectRecord& first = streets.objects[0];
    ASSERT_EQ(+first.edgeCount, 3);
    EXPECT_EQ(+first.edges[0].pointCount, 23);
    EXPECT_NE(+first.edges[0].points, nullptr);
    // The third edge has no points, so its pointer stays null although the edge itself is listed.
    EXPECT_EQ(+first.edges[2].points, nullptr);
    EXPECT_EQ(+streets.objects[1].edgeCount, 2);
}

TEST_F(SampleModule, AnUnknownConnectionFailsAndSaysSo) {
    Answer a;
    query(a, 987654, "", {}, {});
    EXPECT_NE(+a.result, 0);
    // The error can be asked for under a number that never belonged to a connection, and the text
    // names that number.
    EXPECT_NE(lastError(987654).find("987654"), std::string::npos);
    ListRecord list = record<ListRecord>();
    EXPECT_NE(EDIVorn(987654, 0, VORN_CMD_CONFIGURATIONS, &list), 0);
    char* error = nullptr;
    EXPECT_NE(EDIDisconnect(987654, &error), 0);
    EXPECT_NE(take(error).find("987654"), std::string::npos);
}

// Changes the database over a connection of its own, so the module sees it as a commit by someone
// else. Without the create flag a wrong path fails and does not leave a new file behind.
void execute(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Objects are kept in memory once read; a change that another connection
// commits is seen by the next list or query all the same.
TEST_F(SampleModule, ChangesCommittedElsewhereReachTheNextQuery) {
    // Works on a copy, since the update would otherwise change the sample that the other tests
    // count on.
    const std::string copy = temporaryPath("samplemodule-changes.db");
    copyFile(SAMPLE_DATABASE, copy);
    {
        Session s("database=" + copy);
        // Asks anew on each call and copies the text out before the Answer releases it. An empty
        // string stands for no object or no attribute.
        auto species = [&] {
            Answer a;
            query(a, s.id, "CENTRUM", {"DRZEWO"}, {});
            return a.count > 0 && a.objects[0].attributeCount > 0 ? get(a.objects[0].attributes[0].text2)
                                                                  : "";
        };
        // This first query also brings the object into the module's memory, so the one after the
        // update shows whether stale data is still served.
        EXPECT_EQ(species(), "lipa drobnolistna");
        execute(copy,
                "UPDATE attribute SET value = 'buk zwyczajny' WHERE seq = 1 AND object_id = "
                "(SELECT id FROM object WHERE identifier = 'CEN-DRZEWO-0001')");
        EXPECT_EQ(species(), "buk zwyczajny");
    }
    // The inner block has closed the session by now; Windows would not delete a file that is still
    // open.
    std::remove(copy.c_str());
}

// ---- Control commands ------------------------------------------------------------

TEST_F(SampleModule, CrossCheckAnswersKeptUntilTheNextAndDeletions) {
    Session s;
    std::vector<ObjectStatusRecord> asked(3, record<ObjectStatusRecord>());
    const char* const objects[3][2] = {
        {"BUDYNEK", "CEN-BUDYNEK-0001"}, {"BUDYNEK", "CEN-BUDYNEK-0017"}, {"BUDYNEK", "CEN-NIE-MA"}};
    for (int i = 0; i < 3; ++i) {
        put(asked[i].code, objects[i][0]);
        put(asked[i].identifier, objects[i][1]);
    }
    StatusQueryRecord q = record<StatusQueryRecord>();
    // The record only borrows the array, so `asked` has to live until both calls are done.
    q.objects = asked.data();
    q.count = 3;
    ASSERT_EQ(s.vorn(VORN_CMD_OBJECT_STATUS, &q), 0);
    ASSERT_EQ(+q.resultCount, 3);
    EXPECT_EQ(+q.results[0].status, 1);
    EXPECT_EQ(+q.results[1].status, 2);
    // An unknown object is no failure: it comes back in its place with status 0 and its
    // identifier.
    EXPECT_EQ(+q.results[2].status, 0);
    EXPECT_EQ(get(q.results[2].identifier), "CEN-NIE-MA");
    // The module holds this answer itself, so a second call must leave the count unchanged. The
    // test never releases it and relies on the disconnect to do so before TearDown counts.
    const int32_t held = SampleOutstandingBlocks();
    ASSERT_EQ(s.vorn(VORN_CMD_OBJECT_STATUS, &q), 0);  // replaces the first answer
    EXPECT_EQ(SampleOutstandingBlocks(), held);

    DeletionQueryRecord d = record<DeletionQueryRecord>();
    put(d.selector, "CENTRUM");
    ASSERT_EQ(s.vorn(VORN_CMD_DELETIONS, &d), 0);
    ASSERT_EQ(+d.resultCount, 3);
    EXPECT_EQ(get(d.results[2].identifier), "CEN-DRZEWO-0004");
    EXPECT_EQ(EDIFreeVornCookie(VORN_CMD_DELETIONS, &d), 0);
    put(d.selector, "NIC");
    ASSERT_EQ(s.vorn(VORN_CMD_DELETIONS, &d), 0);
    // A selector that matches nothing succeeds with a null list, so no release follows.
    EXPECT_EQ(+d.resultCount, 0);
    EXPECT_EQ(+d.results, nullptr);
}

// Reads a single number over a read-only connection of its own. The result is -1 when the
// statement yields no row, which no count can equal.
int64_t countRows(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    const int64_t n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return n;
}

TEST_F(SampleModule, ExportsAndImportEndsAreWrittenUnlessReadOnly) {
    const std::string copy = temporaryPath("samplemodule-writes.db");
    copyFile(SAMPLE_DATABASE, copy);
    {
        Session s("database=" + copy);
        ExportRecord e = record<ExportRecord>();
        put(e.text1, "ZASOB-1");
        put(e.text2, "CENTRUM");
        put(e.text3, "eksport testowy");
        EXPECT_EQ(s.vorn(VORN_CMD_EXPORT_PARAMS, &e), 0);
        EXPECT_EQ(s.vorn(VORN_CMD_END_IMPORT, &e), 0);
        EXPECT_EQ(s.vorn(VORN_CMD_DELETE_EXPORT, &e), 0);
        EXPECT_EQ(s.vorn(VORN_CMD_DELETE_EXPORT, &e), 3);  // nothing left to remove

        std::vector<ParameterRecord> parameters(2, record<ParameterRecord>());
        put(parameters[0].text, "WARSTWA=20");
        put(parameters[1].text, "SKALA=500");
        ListRecord p = record<ListRecord>();
        p.items = parameters.data();
        p.count = 2;
        EXPECT_EQ(s.vorn(VORN_CMD_SET_PARAMS, &p), 0);
        // The count is still 2 here, so a null list that claims entries has to be refused.
        p.items = nullptr;
        EXPECT_NE(s.vorn(VORN_CMD_SET_PARAMS, &p), 0);
    }
    // Read after the session has closed. The end of the import stays recorded, while the export
    // entry was taken out again by the delete command.
    EXPECT_EQ(countRows(copy, "SELECT count(*) FROM import_end WHERE text1 = 'ZASOB-1'"), 1);
    EXPECT_EQ(countRows(copy, "SELECT count(*) FROM export_resource"), 0);
    {
        Session s("database=" + copy + ";mode=ro");
        ExportRecord e = record<ExportRecord>();
        put(e.text1, "ZASOB-2");
        // Each writing command must fail on a read-only login and say why.
        for (int32_t command : {VORN_CMD_EXPORT_PARAMS, VORN_CMD_END_IMPORT, VORN_CMD_DELETE_EXPORT}) {
            EXPECT_NE(s.vorn(command, &e), 0);
            EXPECT_NE(lastError(s.id).find("tylko do odczytu"), std::string::npos);
        }
    }
    std::remove(copy.c_str());
}

TEST_F(SampleModule, RecordsOfTheWrongSizeAndUnknownCommandsAreRefused) {
    Session s;
    ListRecord list = record<ListRecord>();
    list.size = 12345;
    EXPECT_NE(s.vorn(VORN_CMD_CONFIGURATIONS, &list), 0);
    EXPECT_NE(lastError(s.id).find("12345"), std::string::npos);
    list.size = sizeof list;
    EXPECT_NE(s.vorn(5, &list), 0);
    // The space and the full stop tie the match to the whole number, so a message about command 15
    // would not pass.
    EXPECT_NE(lastError(s.id).find(" 5."), std::string::npos);
    EXPECT_NE(s.vorn(VORN_CMD_CONFIGURATIONS, nullptr), 0);
}

// ---- Threads -----------------------------------------------------------------------

// Map queries from many threads, on their own connections and on one shared
// connection, while a stream is fetched on that shared connection; each
// thread's failures stay its own.
TEST_F(SampleModule, ManyThreadsAtOnce) {
    Session shared;
    // The threads only count mismatches, and the main thread checks the sum once all have ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // `t` is captured by value because the loop changes it while the threads run; the other
        // captures are references to locals that outlive the join.
        threads.emplace_back([&, t] {
            Session own;
            // Odd threads use their own connection and even ones the shared one, so four query
            // threads and the fetching thread meet on it.
            const int32_t connection = t % 2 ? own.id : shared.id;
            for (int i = 0; i < 15; ++i) {
                Answer a;
                query(a, connection, "", {"BUDYNEK", "DZIALKA"}, {boundary(5020, 3020, 5120, 3120)});
                if (a.result != 0 || a.count != 8) ++wrong;
                CodeDefinitionRecord d = record<CodeDefinitionRecord>();
                // A code unique to thread and round, such as BRAK_2_7. If threads on one
                // connection shared their last error, the check below would sometimes find another
                // thread's code.
                const std::string code = "BRAK_" + std::to_string(t) + "_" + std::to_string(i);
                put(d.code, code);
                if (EDIVorn(connection, 0, VORN_CMD_CODE_DEFINITION, &d) == 0) ++wrong;
                if (lastError(connection).find(code) == std::string::npos) ++wrong;
                EDIFreeVornCookie(VORN_CMD_CODE_DEFINITION, &d);
            }
        });
    }
    threads.emplace_back([&] {
        ObjectFilterRecord filter = record<ObjectFilterRecord>();
        put(filter.code, "DRZEWO");
        put(filter.territory, "OSIEDLE");
        if (shared.vorn(VORN_CMD_LIST_OBJECTS, &filter) != 0 || filter.count != 540) ++wrong;
        int failed = 0;
        for (int32_t i = filter.count - 1; i >= 0; --i) {
            KartexObjectRecord object = record<KartexObjectRecord>();
            // Only the identifier is filled in; the code stays empty, and the fetch has to manage
            // with that.
            std::memcpy(object.identifier, filter.list[i].identifier, sizeof object.identifier);
            if (shared.vorn(VORN_CMD_FETCH_OBJECT, &object) != 0) {
                ++failed;
                if (lastError(shared.id).find("drzewo") == std::string::npos) ++wrong;
            } else if (object.symbolCount != 1 || object.attributeCount != 2) {
                ++wrong;
            }
            EDIFreeVornCookie(VORN_CMD_FETCH_OBJECT, &object);
        }
        // Exactly one tree of the 540 fails, so the other 539 were fetched with one symbol and two
        // attributes each.
        if (failed != 1) ++wrong;
        EDIFreeVornCookie(VORN_CMD_LIST_OBJECTS, &filter);
    });
    // Joining comes first: the threads use `shared` and `wrong` by reference, and the sum is final
    // only after the last one ends.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

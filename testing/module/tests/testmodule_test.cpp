// The test module itself: its ledger, its pattern overwrite, its call log and
// its behaviour under concurrent calls. Everything else stands on these.
#include <gtest/gtest.h>
#include <testmodule_control.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Calls the report twice, like snprintf: with a null buffer of size 0 it gives just the full
// length n, then n + 1 bytes make room for the terminator, which resize drops again. The length
// comes from the first call, so the ledger must not change in between, or the text is cut short or
// padded.
std::string report() {
    const size_t n = tm_ledger_report(nullptr, 0);
    std::string s(n + 1, '\0');
    tm_ledger_report(&s[0], s.size());
    s.resize(n);
    return s;
}

// The module's state is process-global, so scripts, log and ledger would leak from one test into
// the next. Resetting on both sides also covers a test that stops early on a failed ASSERT: what
// it left outstanding is freed and any held call is let go.
class TestModuleTest : public ::testing::Test {
protected:
    void SetUp() override { tm_reset(); }
    void TearDown() override { tm_reset(); }
};

// A zeroed record with its size word filled in. The size must be right, because the ledger counts
// a wrong size word as a misuse and would spoil tests that expect a balanced ledger.
ListRecord listRequest() {
    ListRecord r{};
    r.size = sizeof r;
    return r;
}

// ---- ledger ---------------------------------------------------------------------

struct MisuseCase {
    const char* name;
    // Must cause exactly one misuse, since the loop below checks for a count of 1; any preparing
    // or tidying call in it has to be correct use.
    std::function<void()> provoke;
    // A fragment of the expected report line, searched for with find, so the text around it may
    // vary.
    const char* reported;
};

TEST_F(TestModuleTest, LedgerReportsEveryKindOfMisuse) {
    const MisuseCase cases[] = {
        {"second release",
         [] {
             // The first release is correct and takes the answer back; the second one finds
             // nothing left to take and is the single misuse.
             ListRecord r = listRequest();
             EDIVorn(1, 0, VORN_CMD_CONFIGURATIONS, &r);
             EDIFreeVornCookie(VORN_CMD_CONFIGURATIONS, &r);
             EDIFreeVornCookie(VORN_CMD_CONFIGURATIONS, &r);
         },
         "second release of the answer of command 1"},
        {"wrong code",
         [] {
             // The answer belongs to command 8 but is first handed back as command 3. That attempt
             // must leave the answer on the record, so that the correct release after it adds no
             // second misuse.
             ListRecord r = listRequest();
             EDIVorn(1, 0, VORN_CMD_CODE_INFOS_EXT, &r);
             EDIFreeVornCookie(VORN_CMD_CODE_INFOS, &r);
             EDIFreeVornCookie(VORN_CMD_CODE_INFOS_EXT, &r);
         },
         "wrong command code, the record holds the answer of command 8"},
        {"unknown record",
         [] {
             ListRecord r = listRequest();
             EDIFreeVornCookie(VORN_CMD_CONFIGURATIONS, &r);
         },
         "the module hung nothing on that record"},
        {"record reused while holding an answer",
         [] {
             // The second EDIVorn is the misuse, because the first answer still hangs on the
             // record. One release afterwards is accepted and leaves the count at 1.
             ListRecord r = listRequest();
             EDIVorn(1, 0, VORN_CMD_CONFIGURATIONS, &r);
             EDIVorn(1, 0, VORN_CMD_CONFIGURATIONS, &r);
             EDIFreeVornCookie(VORN_CMD_CONFIGURATIONS, &r);
         },
         "which still holds the answer of command 1"},
        {"wrong size word",
         [] {
             // One byte too large is enough to be noticed. Command 2 hangs no answer on its
             // record, so nothing has to be released.
             ListRecord r = listRequest();
             r.size = static_cast<int32_t>(sizeof r) + 1;
             EDIVorn(1, 0, VORN_CMD_SET_PARAMS, &r);
         },
         "size word is"},
        {"arguments out of order",
         [] {
             // Connection and second argument are swapped here: 0 goes in as the connection and 1
             // as the argument that must be 0. The count of 1 shows that the connection 0 is not
             // counted as well.
             ExportRecord e{};
             e.size = sizeof e;
             EDIVorn(0, 1, VORN_CMD_END_IMPORT, &e);
         },
         "as its second argument, which must be 0"},
        {"text freed twice",
         [] {
             // A real text is needed first, or the report would say "never handed out" instead of
             // "already freed". The non-zero result 5 makes the command fail, and EDIGetLastError
             // on the same connection then hands out "nie".
             const tm_script s = tm_script_for(TM_ON_COMMAND, VORN_CMD_EXPORT_PARAMS, nullptr);
             tm_set_result(s, 5);
             tm_set_error_text(s, "nie");
             ExportRecord e{};
             e.size = sizeof e;
             EDIVorn(1, 0, VORN_CMD_EXPORT_PARAMS, &e);
             char* text = nullptr;
             EDIGetLastError(1, &text);
             EDIFree(text);
             EDIFree(text);
         },
         "already freed"},
        {"text never handed out",
         [] {
             // A stack array, so the module has to recognise the pointer as foreign and leave it
             // alone; passing it to a heap free would be undefined behaviour.
             char own[] = "own";
             EDIFree(own);
         },
         "never handed out"},
        {"objects answer handed back with another count",
         [] {
             KartexObjectRecord object{};
             object.size = sizeof object;
             tm_set_answer_copies(tm_script_for(TM_ON_GET_OBJECTS, 0, nullptr), &object, 3);
             KartexObjectRecord* answer = nullptr;
             int32_t count = 0;
             EDIVornGetObjectsExt(1, "", nullptr, 0, 2, nullptr, 0, &answer, &count, nullptr);
             // Three objects were handed out, and the count is lowered to 2 before the release.
             // The ledger compares the count handed back with its own and names the 3 it recorded.
             count = 2;
             EDIFreeVornGetObjects(&answer, &count);
         },
         "the answer had 3 objects"},
        {"EDIVornGetObjects called", [] { EDIVornGetObjects(); }, "never to be called"},
    };
    for (const MisuseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, not once per case, so the misuse of the previous
        // case has to be cleared here for the count of 1 to hold.
        tm_reset();
        c.provoke();
        tm_ledger_state state;
        tm_ledger(&state);
        EXPECT_EQ(1, state.misuses) << report();
        EXPECT_NE(std::string::npos, report().find(c.reported)) << report();
        // A misuse alone makes the ledger unbalanced, even in cases such as the wrong command
        // code, where the answer did come back in the end.
        EXPECT_FALSE(tm_ledger_balanced());
    }
}

TEST_F(TestModuleTest, OutstandingAnswersAndTextsAreListedUntilHandedBack) {
    ConfigurationRecord conf[2]{};
    for (auto& c : conf) c.size = sizeof c;
    ASSERT_TRUE(tm_set_answer_list(tm_script_for(TM_ON_COMMAND, VORN_CMD_CONFIGURATIONS, nullptr), conf, 2));
    const tm_script connect = tm_script_for(TM_ON_CONNECT, 0, nullptr);
    // For EDIConnect the failing result is 0, not a non-zero value. The text then comes straight
    // through the errorText argument, with no EDIGetLastError call.
    tm_set_result(connect, 0);
    tm_set_error_text(connect, "odmowa");

    ListRecord r = listRequest();
    EDIVorn(1, 0, VORN_CMD_CONFIGURATIONS, &r);
    char* text = nullptr;
    EXPECT_EQ(0, EDIConnect("x", &text));
    ASSERT_NE(nullptr, text);

    tm_ledger_state state;
    tm_ledger(&state);
    // The list has two records but counts as one answer, because it is handed back with a single
    // release.
    EXPECT_EQ(1, state.outstandingAnswers);
    EXPECT_EQ(1, state.outstandingTexts);
    EXPECT_EQ(0, state.misuses);
    const std::string listed = report();
    EXPECT_NE(std::string::npos, listed.find("answer of command 1")) << listed;
    EXPECT_NE(std::string::npos, listed.find("\"odmowa\"")) << listed;

    // The answer and the text go back through different calls: the cookie release with the
    // command's code for the record, EDIFree for the text. With both returned and no misuse the
    // ledger balances.
    EDIFreeVornCookie(VORN_CMD_CONFIGURATIONS, &r);
    EDIFree(text);
    EXPECT_TRUE(tm_ledger_balanced()) << report();
}

// A hand-back can be held like any call (a release that never returns): it
// takes the answer back only once it is let go, and only its own command's.
TEST_F(TestModuleTest, AHeldReleaseTakesTheAnswerBackOnlyWhenLetGo) {
    ConfigurationRecord conf{};
    conf.size = sizeof conf;
    ASSERT_TRUE(tm_set_answer_list(tm_script_for(TM_ON_COMMAND, VORN_CMD_CONFIGURATIONS, nullptr), &conf, 1));
    // Set before the release thread starts, so that the release is sure to find the hold. The
    // command code in the target limits the hold to hand-backs of command 1.
    ASSERT_TRUE(tm_set_hold(tm_script_for(TM_ON_RELEASE, VORN_CMD_CONFIGURATIONS, nullptr), 1));
    ListRecord r = listRequest();
    EDIVorn(1, 0, VORN_CMD_CONFIGURATIONS, &r);
    // Needs a thread of its own, because a held call does not return until it is let go. It uses r
    // by reference, so it must be joined before r goes out of scope.
    std::thread release([&] { EDIFreeVornCookie(VORN_CMD_CONFIGURATIONS, &r); });
    // Waits up to 20 seconds until the release is really being held. Without this the ledger could
    // be read before the thread had even made its call, and the outstanding answer would prove
    // nothing.
    ASSERT_TRUE(tm_await_held(1, 20000));
    tm_ledger_state state;
    tm_ledger(&state);
    EXPECT_EQ(1, state.outstandingAnswers);
    // Must come before the join, which would otherwise wait for a call that is still held.
    tm_release_held();
    release.join();
    EXPECT_TRUE(tm_ledger_balanced()) << report();
}

// Which answers the library must hand back follows what it does with them: a
// failed command 8 is followed by command 3 on the same record without a
// release; a fetched object whose status is not 1 is never handed back; a
// command 7 answer is kept by the module.
TEST_F(TestModuleTest, AnswersTheLibraryDoesNotHandBackAreNotOutstanding) {
    // Result 1 makes command 8 fail with an empty answer, so the record owes nothing. Command 3
    // may then use the same record without the "still holds the answer" misuse, and the one
    // release belongs to command 3.
    tm_set_result(tm_script_for(TM_ON_COMMAND, VORN_CMD_CODE_INFOS_EXT, nullptr), 1);
    ListRecord r = listRequest();
    EDIVorn(1, 0, VORN_CMD_CODE_INFOS_EXT, &r);
    EDIVorn(1, 0, VORN_CMD_CODE_INFOS, &r);
    EDIFreeVornCookie(VORN_CMD_CODE_INFOS, &r);

    KartexObjectRecord answer{};
    answer.size = sizeof answer;
    answer.status = 4;
    // Keyed by identifier, so the request below has to carry "S4" in its identifier field to get
    // this answer. The call itself succeeds; it is the status 4 that frees the caller from handing
    // the object back.
    tm_set_answer_record(tm_script_for(TM_ON_FETCH, 0, "S4"), &answer);
    KartexObjectRecord fetched{};
    fetched.size = sizeof fetched;
    std::strcpy(fetched.identifier, "S4");
    EDIVorn(1, 0, VORN_CMD_FETCH_OBJECT, &fetched);
    EXPECT_EQ(4, fetched.status);

    ObjectStatusRecord status{};
    status.size = sizeof status;
    tm_set_answer_list(tm_script_for(TM_ON_COMMAND, VORN_CMD_OBJECT_STATUS, nullptr), &status, 1);
    StatusQueryRecord q{};
    q.size = sizeof q;
    // The single result is kept by the module and not released here; releasing it is left to
    // tm_reset.
    EDIVorn(1, 0, VORN_CMD_OBJECT_STATUS, &q);
    EXPECT_EQ(1, q.resultCount);

    // Four EDIVorn calls were made with a single release, and the ledger must still balance with
    // no misuse recorded.
    EXPECT_TRUE(tm_ledger_balanced()) << report();
}

// ---- pattern --------------------------------------------------------------------

TEST_F(TestModuleTest, WhatComesBackIsOverwrittenBeforeItIsFreed) {
    tm_set_quarantine_bytes(1 << 20);  // keep freed blocks mapped, also under a sanitizer
    KartexObjectRecord object{};
    object.size = sizeof object;
    AttributeRecord attributes[3]{};
    for (auto& a : attributes) {
        a.size = sizeof a;
        std::strcpy(a.text1, "cecha");
    }
    object.attributes = attributes;
    object.attributeCount = 3;
    ASSERT_TRUE(tm_set_answer_record(tm_script_for(TM_ON_COMMAND, VORN_CMD_FETCH_OBJECT, nullptr), &object));
    const tm_script fail = tm_script_for(TM_ON_COMMAND, VORN_CMD_DELETE_EXPORT, nullptr);
    tm_set_result(fail, 1);
    tm_set_error_text(fail, "blad");

    KartexObjectRecord fetched{};
    fetched.size = sizeof fetched;
    ASSERT_EQ(0, EDIVorn(1, 0, VORN_CMD_FETCH_OBJECT, &fetched));
    ASSERT_EQ(3, fetched.attributeCount);
    // Taken before the release, so that the check afterwards does not depend on what the record
    // holds by then.
    const auto* bytes = reinterpret_cast<const unsigned char*>(fetched.attributes);
    ASSERT_STREQ("cecha", fetched.attributes[2].text1);
    EDIFreeVornCookie(VORN_CMD_FETCH_OBJECT, &fetched);
    // Reads the array after it was handed back, on purpose. This is valid because the quarantine
    // set above keeps the block mapped; the whole of the three records is compared, not just their
    // text.
    for (size_t i = 0; i < 3 * sizeof(AttributeRecord); ++i) ASSERT_EQ(TM_PATTERN, bytes[i]) << i;

    ExportRecord e{};
    e.size = sizeof e;
    EDIVorn(1, 0, VORN_CMD_DELETE_EXPORT, &e);
    char* text = nullptr;
    EDIGetLastError(1, &text);
    ASSERT_STREQ("blad", text);
    EDIFree(text);
    // Five bytes are the four letters of "blad" and its terminator, so the terminator has to be
    // overwritten too.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(TM_PATTERN, static_cast<unsigned char>(text[i]));
    EXPECT_TRUE(tm_ledger_balanced()) << report();
}

#if !defined(_WIN32)
// With the threadsafe style googletest starts the test binary again for the death check, and that
// child process runs this test from its beginning up to the EXPECT_DEATH statement.
TEST_F(TestModuleTest, GuardedAnswerTrapsAReadPastItsEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DocumentRecord doc{};
    doc.size = sizeof doc;
    std::memset(doc.text5, 'x', sizeof doc.text5);  // no terminator up to the record's end
    KartexObjectRecord object{};
    object.size = sizeof object;
    object.documents = &doc;
    object.documentCount = 1;
    const tm_script s = tm_script_for(TM_ON_COMMAND, VORN_CMD_FETCH_OBJECT, nullptr);
    tm_set_answer_record(s, &object);
    // Puts the end of the one-element documents array right at an inaccessible page. As text5 is
    // the last field of the record, its last byte is also the last readable one.
    tm_set_guard_pages(s, 1);
    KartexObjectRecord fetched{};
    fetched.size = sizeof fetched;
    ASSERT_EQ(0, EDIVorn(1, 0, VORN_CMD_FETCH_OBJECT, &fetched));
    // The volatile keeps the compiler from dropping the read inside EXPECT_DEATH, whose value is
    // not used.
    const volatile char* text5 = fetched.documents[0].text5;
    EXPECT_EQ('x', text5[32]);  // the last byte is readable
    // Indexes 0 to 32 lie inside the field; 33 is the first byte of the inaccessible page. The
    // crash happens in the child process, so the answer is still outstanding here and the release
    // below is needed.
    EXPECT_DEATH((void)text5[33], "");
    EDIFreeVornCookie(VORN_CMD_FETCH_OBJECT, &fetched);
}
#endif

// ---- call log -----------------------------------------------------------------

TEST_F(TestModuleTest, CallLogCopiesRequestsAndTheArraysHungOnThem) {
    ParameterRecord params[2]{};
    for (auto& p : params) p.size = sizeof p;
    std::strcpy(params[0].text, "pierwszy");
    std::strcpy(params[1].text, "drugi");
    ListRecord set = listRequest();
    set.items = params;
    set.count = 2;
    ObjectStatusRecord asked{};
    asked.size = sizeof asked;
    std::strcpy(asked.identifier, "ID1");
    StatusQueryRecord query{};
    query.size = sizeof query;
    query.objects = &asked;
    query.count = 1;

    EDIVorn(3, 0, VORN_CMD_SET_PARAMS, &set);
    EDIVorn(3, 0, VORN_CMD_OBJECT_STATUS, &query);
    // Changes the caller's own buffers after the calls. The log must still show "pierwszy" and
    // "ID1", which proves that it copied the attached arrays and did not keep pointers to them.
    std::strcpy(params[0].text, "zmieniony");
    std::strcpy(asked.identifier, "ID2");

    ASSERT_EQ(2, tm_call_count());
    tm_call c;
    ASSERT_TRUE(tm_call_at(0, &c));
    EXPECT_EQ(TM_VORN, c.entry);
    EXPECT_EQ(VORN_CMD_SET_PARAMS, c.command);
    EXPECT_EQ(3, c.connection);
    ASSERT_EQ(static_cast<int32_t>(sizeof set), c.requestLength);
    int32_t count;
    // The logged request is plain bytes, so the field is copied out with memcpy at its offset
    // instead of casting to a record, which would assume alignment.
    std::memcpy(&count, c.request + offsetof(ListRecord, count), 4);
    EXPECT_EQ(2, count);
    ASSERT_EQ(static_cast<int32_t>(2 * sizeof(ParameterRecord)), c.attachedLength);
    // The offset of 4 skips the size word in front of the text; the second record is found one
    // sizeof(ParameterRecord) further on.
    EXPECT_STREQ("pierwszy", reinterpret_cast<const char*>(c.attached) + 4);
    EXPECT_STREQ("drugi", reinterpret_cast<const char*>(c.attached) + sizeof(ParameterRecord) + 4);

    ASSERT_TRUE(tm_call_at(1, &c));
    ASSERT_EQ(static_cast<int32_t>(sizeof(ObjectStatusRecord)), c.attachedLength);
    EXPECT_STREQ("ID1", reinterpret_cast<const char*>(c.attached) + offsetof(ObjectStatusRecord, identifier));
    // The request copy is taken before the module writes its answer.
    KartexObjectRecord fetched{};
    fetched.size = sizeof fetched;
    // A marker to tell request from answer: the log must show 77, while the record itself ends
    // with status 1 from the default empty answer.
    fetched.status = 77;
    EDIVorn(3, 0, VORN_CMD_FETCH_OBJECT, &fetched);
    ASSERT_TRUE(tm_call_at(2, &c));
    int32_t status;
    std::memcpy(&status, c.request + offsetof(KartexObjectRecord, status), 4);
    EXPECT_EQ(77, status);
    EXPECT_EQ(1, fetched.status);
    EDIFreeVornCookie(VORN_CMD_FETCH_OBJECT, &fetched);
    // Two calls with arrays and one fetch make three. The release is logged under its own entry
    // point and is not counted here.
    EXPECT_EQ(3, tm_calls_of(TM_VORN, -1));
    EXPECT_TRUE(tm_ledger_balanced()) << report();
}

// ---- scripting --------------------------------------------------------------------

TEST_F(TestModuleTest, KeyedAndOneShotScriptsComeBeforeStandingOnes) {
    // Three layers are set up for command 6: a fallback result of 9 for the command, a standing 0
    // for identifier "A" and a one-shot 3 for "A". Fetching A, A, B must therefore give 3, 0 and
    // 9.
    tm_set_result(tm_script_for(TM_ON_COMMAND, VORN_CMD_FETCH_OBJECT, nullptr), 9);
    tm_set_result(tm_script_for(TM_ON_FETCH, 0, "A"), 0);
    const tm_script once = tm_script_once(TM_ON_FETCH, 0, "A");
    tm_set_result(once, 3);
    tm_set_error_text(once, "pierwszy raz");
    const tm_script connect = tm_script_for(TM_ON_CONNECT, 0, nullptr);
    tm_set_result(connect, 10);
    tm_set_result_step(connect, 1);

    auto fetch = [](const char* id) {
        KartexObjectRecord r{};
        r.size = sizeof r;
        std::strcpy(r.identifier, id);
        const int32_t result = EDIVorn(2, 0, VORN_CMD_FETCH_OBJECT, &r);
        // Releases after failed fetches too. The balanced ledger at the end shows that this is
        // accepted and not counted as a misuse.
        EDIFreeVornCookie(VORN_CMD_FETCH_OBJECT, &r);
        return result;
    };
    EXPECT_EQ(3, fetch("A"));
    char* text = nullptr;
    EDIGetLastError(2, &text);
    ASSERT_STREQ("pierwszy raz", text);
    EDIFree(text);
    EXPECT_EQ(0, fetch("A"));
    EXPECT_EQ(9, fetch("B"));
    // Cleared because it still points to the text freed above; otherwise the null check below
    // could not tell a stale pointer from a new one.
    text = nullptr;
    EDIGetLastError(2, &text);
    EXPECT_EQ(nullptr, text) << "a failure without a text leaves none";

    char* none = nullptr;
    // The step is added after each use, so the first connect gives the scripted 10 itself and the
    // second gives 11.
    EXPECT_EQ(10, EDIConnect("l", &none));
    EXPECT_EQ(11, EDIConnect("l", &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_TRUE(tm_ledger_balanced()) << report();
}

TEST_F(TestModuleTest, LoginIsMatchedWithoutBeingKept) {
    tm_expect_login("tajne");
    char* text = nullptr;
    EDIConnect("tajne", &text);
    EDIConnect("inne", &text);
    EDIConnect(nullptr, &text);
    // One entry per connect above, in call order: the right login, a wrong one, and null. With
    // null the "given" flag is missing while "expected" stays set.
    const int expected[] = {TM_FLAG_LOGIN_GIVEN | TM_FLAG_LOGIN_EXPECTED | TM_FLAG_LOGIN_MATCHED,
                            TM_FLAG_LOGIN_GIVEN | TM_FLAG_LOGIN_EXPECTED, TM_FLAG_LOGIN_EXPECTED};
    for (int i = 0; i < 3; ++i) {
        tm_call c;
        ASSERT_TRUE(tm_call_at(i, &c));
        EXPECT_EQ(expected[i],
                  c.flags & (TM_FLAG_LOGIN_GIVEN | TM_FLAG_LOGIN_EXPECTED | TM_FLAG_LOGIN_MATCHED))
            << i;
        // The log's request and text copies must both be empty, so that the login does not end up
        // in the log by either way.
        EXPECT_EQ(0, c.requestLength);
        EXPECT_EQ(0, c.textLength);
    }
}

TEST_F(TestModuleTest, AnswersThatDoNotFitTheirCallAreRefused) {
    ConfigurationRecord c{};
    EXPECT_FALSE(tm_set_answer_list(tm_script_for(TM_ON_COMMAND, VORN_CMD_EXPORT_PARAMS, nullptr), &c, 1));
    EXPECT_NE(std::string::npos, std::string(tm_control_error()).find("hangs no answer"));
    // A fetch target is answered with a whole record, not with a list; the next check is the
    // reverse, a record offered to a command that is answered with a list.
    EXPECT_FALSE(tm_set_answer_list(tm_script_for(TM_ON_FETCH, 0, "x"), &c, 1));
    EXPECT_FALSE(tm_set_answer_record(tm_script_for(TM_ON_COMMAND, VORN_CMD_CONFIGURATIONS, nullptr), &c));
    const unsigned char garbage[8] = {1, 2, 3};
    EXPECT_FALSE(
        tm_set_answer_wire(tm_script_for(TM_ON_COMMAND, VORN_CMD_CONFIGURATIONS, nullptr), garbage, 8));
    // No script call returned this handle, so it has to be refused.
    EXPECT_FALSE(tm_set_result(12345, 0));
}

// The wire format, written by hand (what the Java kit's encoder writes).
struct Wire {
    std::vector<unsigned char> bytes;
    // Appends the value's bytes as they lie in memory, so numbers go out in the byte order of the
    // machine running the test.
    void put(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void i32(int32_t v) { put(&v, 4); }
    void i64(int64_t v) { put(&v, 8); }
    // A block of one element with at most one fix-up (to `target`, when not 0).
    template <typename Record>
    void block(const Record& element, int64_t repeat, int32_t flags, size_t pointerAt = 0,
               int32_t target = 0) {
        // The block header takes 4 + 8 + 4 + 4 + 4 = 24 bytes, in this order: element size, repeat
        // count, flags, number of fix-ups and a zero. Fix-ups follow, then the element itself.
        i32(static_cast<int32_t>(sizeof element));
        i64(repeat);
        i32(flags);
        i32(target ? 1 : 0);
        i32(0);
        // A fix-up names the offset of a pointer inside the element and the index of the block it
        // should point to. Target 0 can stand for "no fix-up" because block 0 is the root, to
        // which nothing here points.
        if (target) {
            i32(static_cast<int32_t>(pointerAt));
            i32(target);
            i32(0);
        }
        put(&element, sizeof element);
    }
};

// Three objects, each with one attribute; `attributeCopies` repetitions of
// the attribute, pointed to copy for copy when `perCopy`.
std::vector<unsigned char> objectsWithAttributes(int64_t attributeCopies, bool perCopy) {
    Wire w;
    w.i32(0x424D5456);
    w.i32(1);
    w.i32(3);
    // Blocks are referred to by their order here: 0 is the root list, 1 the objects, 2 the
    // attributes. Moving one means changing the targets as well.
    ListRecord root = listRequest();
    root.count = 3;
    w.block(root, 1, 0, offsetof(ListRecord, items), 1);
    KartexObjectRecord object{};
    object.size = sizeof object;
    object.attributeCount = 1;
    // One object element repeated three times. With flag 2 object i gets attribute copy i; with 0
    // all three objects point to the first attribute.
    w.block(object, 3, perCopy ? 2 : 0, offsetof(KartexObjectRecord, attributes), 2);
    AttributeRecord attribute{};
    attribute.size = sizeof attribute;
    std::strcpy(attribute.text1, "A");
    w.block(attribute, attributeCopies, 0);
    return w.bytes;
}

TEST_F(TestModuleTest, PerCopyBlocksGiveEveryCopyItsOwnPartsAndNeedEnoughOfThem) {
    const tm_script q = tm_script_for(TM_ON_GET_OBJECTS, 0, nullptr);
    // One attribute is enough here, because the three objects share it.
    const auto shared = objectsWithAttributes(1, false);
    ASSERT_TRUE(tm_set_answer_wire(q, shared.data(), shared.size())) << tm_control_error();
    // With two attributes for three objects the third object would have none to point to, so the
    // answer must be refused when it is set, not when it is used.
    const auto tooFew = objectsWithAttributes(2, true);
    EXPECT_FALSE(tm_set_answer_wire(q, tooFew.data(), tooFew.size()));
    EXPECT_NE(std::string::npos, std::string(tm_control_error()).find("no copy of its own"))
        << tm_control_error();

    for (const bool perCopy : {false, true}) {
        SCOPED_TRACE(perCopy ? "per copy" : "shared");
        const auto wire = objectsWithAttributes(3, perCopy);
        ASSERT_TRUE(tm_set_answer_wire(q, wire.data(), wire.size())) << tm_control_error();
        KartexObjectRecord* answer = nullptr;
        int32_t count = 0;
        ASSERT_EQ(0, EDIVornGetObjectsExt(1, "", nullptr, 0, 2, nullptr, 0, &answer, &count, nullptr));
        ASSERT_EQ(3, count);
        for (int i = 0; i < 3; ++i) {
            // Shared: all three pointers are equal. Per copy: object 2, for example, must point
            // two attributes behind object 0.
            EXPECT_EQ(answer[0].attributes + (perCopy ? i : 0), answer[i].attributes) << i;
            EXPECT_STREQ("A", answer[i].attributes->text1) << i;
        }
        EDIFreeVornGetObjects(&answer, &count);
        EXPECT_TRUE(tm_ledger_balanced()) << report();
    }
}

// ---- releases --------------------------------------------------------------------

// The release of a map query's answer can be held like a hand-back: it takes
// the answer back only once let go, and holds no EDIFreeVornCookie.
TEST_F(TestModuleTest, AHeldMapReleaseTakesTheAnswerBackOnlyWhenLetGo) {
    KartexObjectRecord object{};
    object.size = sizeof object;
    ASSERT_TRUE(tm_set_answer_copies(tm_script_for(TM_ON_GET_OBJECTS, 0, nullptr), &object, 2));
    // For releases the number -1 selects EDIFreeVornGetObjects; a command code there would select
    // EDIFreeVornCookie.
    ASSERT_TRUE(tm_set_hold(tm_script_for(TM_ON_RELEASE, -1, nullptr), 1));
    EXPECT_EQ(0, tm_set_answer_copies(tm_script_for(TM_ON_RELEASE, -1, nullptr), &object, 1))
        << "a release answers nothing";

    ListRecord other = listRequest();
    EDIVorn(1, 0, VORN_CMD_CONFIGURATIONS, &other);
    // Runs on the test's own thread, so a hold that wrongly caught this call too would leave the
    // test hanging here.
    EDIFreeVornCookie(VORN_CMD_CONFIGURATIONS, &other);  // a hand-back: not held

    KartexObjectRecord* answer = nullptr;
    int32_t count = 0;
    EDIVornGetObjectsExt(1, "q", nullptr, 0, 0, nullptr, 0, &answer, &count, nullptr);
    ASSERT_EQ(2, count);
    std::thread release([&] { EDIFreeVornGetObjects(&answer, &count); });
    // The ledger is read once the release is known to be waiting, so the answer still outstanding
    // is due to the hold and not to a thread that has yet to start.
    ASSERT_TRUE(tm_await_held(1, 20000));
    tm_ledger_state held{};
    tm_ledger(&held);
    EXPECT_EQ(1, held.outstandingAnswers) << "the answer is not back while its release is held";
    tm_release_held();
    release.join();
    EXPECT_TRUE(tm_ledger_balanced()) << report();
}

// ---- concurrency ------------------------------------------------------------------

// The library's prefetch worker and its caller use the module at once, and
// map queries come from many threads: answers must not be serialised behind
// a delay, and the ledger must stay exact.
TEST_F(TestModuleTest, ConcurrentCallsNeitherSerialiseOnDelaysNorUpsetTheLedger) {
    PointRecord points[4]{};
    for (auto& p : points) p.size = sizeof p;
    KartexObjectRecord object{};
    object.size = sizeof object;
    object.points = points;
    object.pointCount = 4;
    const tm_script fetch = tm_script_for(TM_ON_COMMAND, VORN_CMD_FETCH_OBJECT, nullptr);
    tm_set_answer_record(fetch, &object);
    for (int conn = 1; conn <= 4; ++conn) {
        const tm_script q = tm_script_for(TM_ON_GET_OBJECTS_FOR, conn, nullptr);
        // Each connection gets as many objects as its own number, so a query that was given
        // another connection's script shows up as a wrong count.
        tm_set_answer_copies(q, &object, conn);
        // One second per query, long enough to tell parallel delays from delays in a row.
        tm_set_delay_us(q, 1000000);
    }

    std::atomic<int> wrongCounts{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> queries, fetchers;
    for (int conn = 1; conn <= 4; ++conn) {
        queries.emplace_back([conn, &wrongCounts] {
            KartexObjectRecord* answer = nullptr;
            int32_t count = 0;
            EDIVornGetObjectsExt(conn, "q", nullptr, 0, 2, nullptr, 0, &answer, &count, nullptr);
            if (count != conn) ++wrongCounts;
            EDIFreeVornGetObjects(&answer, &count);
        });
        fetchers.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                KartexObjectRecord r{};
                r.size = sizeof r;
                // The fetchers share connection 1 and one script, but each call has its own
                // record, since the ledger tracks answers by record.
                EDIVorn(1, 0, VORN_CMD_FETCH_OBJECT, &r);
                EDIFreeVornCookie(VORN_CMD_FETCH_OBJECT, &r);
            }
        });
    }
    for (auto& t : queries) t.join();
    // Taken after joining the queries and before joining the fetchers, so the time that the 2000
    // rounds of each fetcher need is not measured.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    for (auto& t : fetchers) t.join();

    EXPECT_EQ(0, wrongCounts.load());
    // Four one-second delays: run one after another they would take four
    // seconds; the margin is for a loaded machine.
    EXPECT_LT(elapsed, std::chrono::milliseconds(3000)) << "the delays ran one after another";
    // Four fetchers with 2000 rounds each make 8000 calls and as many releases; a smaller number
    // would mean an update lost between threads.
    EXPECT_EQ(8000, tm_calls_of(TM_VORN, VORN_CMD_FETCH_OBJECT));
    EXPECT_EQ(8000, tm_calls_of(TM_FREE_COOKIE, VORN_CMD_FETCH_OBJECT));
    EXPECT_TRUE(tm_ledger_balanced()) << report();
}

}  // namespace

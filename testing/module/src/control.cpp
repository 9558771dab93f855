// The C control interface (testmodule_control.h).
#include <cstring>
#include <string>

#include "../testmodule_control.h"
#include "state.h"

using namespace testmodule;

namespace {

// Turns a test's C calls into edits of the scripts kept in the shared State, and copies the call
// log and ledger back out. A test first gets a script handle for a target, then passes it to the
// setters, which change that script in place. Setters for a list, a record or wire data first
// resolve the handle to a command and its answer area, then build or parse the answer and store
// it. A setter returns 1, or 0 after leaving the reason in this per-thread string, so the reason
// must be read on the thread whose call was refused.
thread_local std::string controlError;

// Returns 0 so that callers can refuse in one statement; the same 0 serves as a failed setter's
// result and as "no script" where a handle is returned.
int refuse(const std::string& why) {
    controlError = why;
    return 0;
}

bool validTarget(int32_t target) { return target >= TM_ON_CONNECT && target <= TM_ON_RELEASE; }

TargetKey keyOf(int32_t target, int32_t number, const char* key) {
    TargetKey k;
    k.target = target;
    if (target == TM_ON_COMMAND || target == TM_ON_GET_OBJECTS_FOR || target == TM_ON_RELEASE)
        k.number = number;
    if (target == TM_ON_FETCH || target == TM_ON_DEFINITION) k.key = key ? key : "";
    return k;
}

// The command whose record a target's answer goes into; -1: the returned
// answer of EDIVornGetObjectsExt; 0: none.
int32_t answerCommandOf(const TargetKey& k) {
    switch (k.target) {
        case TM_ON_COMMAND:
            // For this target the scripted number is the command itself, so the area depends on
            // the handle's key and not on its target alone.
            return k.number;
        case TM_ON_FETCH:
            return VORN_CMD_FETCH_OBJECT;
        case TM_ON_DEFINITION:
            return VORN_CMD_CODE_DEFINITION;
        case TM_ON_GET_OBJECTS:
        case TM_ON_GET_OBJECTS_FOR:
            return -1;
        default:
            return 0;
    }
}

// The -1 from answerCommandOf must be caught here, because that answer is returned through out
// parameters and not in a command's request record.
AnswerArea areaOf(int32_t command) {
    return command == -1 ? answerAreaForObjects() : answerAreaForCommand(command);
}

std::string commandName(int32_t command) {
    return command == -1 ? std::string("EDIVornGetObjectsExt") : "command " + std::to_string(command);
}

// Resolves a script's command and area; refuses scripts without an answer.
bool answerTarget(tm_script script, int32_t& command, AnswerArea& area) {
    TargetKey k;
    if (!state().targetOf(script, k)) {
        refuse("unknown script handle " + std::to_string(script));
        return false;
    }
    command = answerCommandOf(k);
    area = areaOf(command);
    if (k.target == TM_ON_RELEASE) {
        refuse("a release takes no answer");
        return false;
    }
    if (!area.valid) {
        refuse(command == 0 ? std::string("EDIConnect and EDIDisconnect take no answer")
                            : commandName(command) + " hangs no answer on its record");
        return false;
    }
    return true;
}

// A null answer is valid and means that the call clears its answer area. The callback moves the
// pointer out, so it can deliver the answer only once.
int setAnswer(tm_script script, std::shared_ptr<const Answer> answer) {
    if (!state().editScript(script, [&](Script& s) { s.answer = std::move(answer); }))
        return refuse("unknown script handle " + std::to_string(script));
    return 1;
}

// The setters' callbacks capture their arguments by reference, so editScript has to run them
// before it returns and must not keep them.
template <typename F>
int edit(tm_script script, F&& f) {
    if (!state().editScript(script, std::forward<F>(f)))
        return refuse("unknown script handle " + std::to_string(script));
    return 1;
}

}  // namespace

extern "C" {

TM_API void tm_reset(void) {
    // No call stays held past its test.
    releaseHeld();
    state().reset();
}

// The final false is the one difference from tm_script_once, which passes true; key building and
// refusals are the same for both.
TM_API tm_script tm_script_for(int32_t target, int32_t number, const char* key) {
    if (!validTarget(target)) return refuse("unknown target " + std::to_string(target));
    return state().scriptFor(keyOf(target, number, key), false);
}

TM_API tm_script tm_script_once(int32_t target, int32_t number, const char* key) {
    if (!validTarget(target)) return refuse("unknown target " + std::to_string(target));
    return state().scriptFor(keyOf(target, number, key), true);
}

TM_API int tm_set_result(tm_script script, int32_t result) {
    return edit(script, [&](Script& s) { s.result = result; });
}

TM_API int tm_set_result_step(tm_script script, int32_t step) {
    return edit(script, [&](Script& s) { s.step = step; });
}

// Null removes the text, while "" stays a text: handOut tests whether the optional holds a value,
// not how long it is, so an empty string is still handed out.
TM_API int tm_set_error_text(tm_script script, const char* text) {
    return edit(script, [&](Script& s) {
        if (text) {
            s.errorText = std::string(text);
        } else {
            s.errorText.reset();
        }
    });
}

TM_API int tm_set_delay_us(tm_script script, int64_t micros) {
    // A negative delay counts as none: -5 is stored as 0.
    return edit(script, [&](Script& s) { s.delayMicros = micros < 0 ? 0 : micros; });
}

TM_API int tm_set_hold(tm_script script, int on) {
    return edit(script, [&](Script& s) { s.holds = on != 0; });
}

TM_API void tm_release_held(void) { releaseHeld(); }

TM_API int tm_held_calls(void) { return heldCalls(); }

TM_API int tm_await_held(int count, int64_t timeoutMillis) { return awaitHeld(count, timeoutMillis) ? 1 : 0; }

// The array must hold as many doubles as s.statistics, since the copy takes its length from there.
// Null only switches the flag off; the old numbers stay but are not read, because
// EDIVornGetObjectsExt checks the flag first.
TM_API int tm_set_statistics(tm_script script, const double* values8) {
    return edit(script, [&](Script& s) {
        s.hasStatistics = values8 != nullptr;
        if (values8) std::memcpy(s.statistics, values8, sizeof s.statistics);
    });
}

TM_API int tm_set_guard_pages(tm_script script, int on) {
    return edit(script, [&](Script& s) { s.guardPages = on != 0; });
}

// Skips answerTarget, so unlike the other answer setters it also accepts handles whose target has
// no answer area.
TM_API int tm_set_answer_empty(tm_script script) { return setAnswer(script, nullptr); }

TM_API int tm_set_answer_list(tm_script script, const void* items, int32_t count) {
    int32_t command;
    AnswerArea area;
    if (!answerTarget(script, command, area)) return 0;
    // The item type follows from the command alone. The items come in as an untyped pointer, so
    // the caller must pass records of exactly that type.
    const ItemType type = listItemType(command);
    if (type == ItemType::None)
        return refuse(commandName(command) +
                      " answers with one record, not a list: use tm_set_answer_record");
    return setAnswer(script, listAnswer(area, type, items, count));
}

TM_API int tm_set_answer_record(tm_script script, const void* record) {
    int32_t command;
    AnswerArea area;
    if (!answerTarget(script, command, area)) return 0;
    // Checked before the command is looked at, because recordAnswer reads through the pointer.
    if (!record) return refuse("tm_set_answer_record needs a record");
    if (command == VORN_CMD_FETCH_OBJECT)
        return setAnswer(script, recordAnswer(area, ItemType::KartexObject, record));
    if (command == VORN_CMD_CODE_DEFINITION)
        return setAnswer(script, recordAnswer(area, ItemType::CodeDefinition, record));
    return refuse(commandName(command) + " answers with a list: use tm_set_answer_list");
}

TM_API int tm_set_answer_copies(tm_script script, const void* item, int32_t copies) {
    int32_t command;
    AnswerArea area;
    if (!answerTarget(script, command, area)) return 0;
    const ItemType type = listItemType(command);
    if (type == ItemType::None) return refuse(commandName(command) + " does not answer with a list");
    // An item is needed even when zero copies are asked for.
    if (!item) return refuse("tm_set_answer_copies needs an item");
    return setAnswer(script, copiesAnswer(area, type, item, copies));
}

TM_API int tm_set_answer_status_list(tm_script script, int32_t count, const char* code,
                                     const char* identifierPrefix, int32_t status) {
    int32_t command;
    AnswerArea area;
    if (!answerTarget(script, command, area)) return 0;
    // The answer is built from ObjectStatusRecords, so a command that lists another record type
    // would read its items with the wrong layout.
    if (listItemType(command) != ItemType::ObjectStatus)
        return refuse(commandName(command) + " does not answer with ObjectStatusRecords");
    return setAnswer(script, statusListAnswer(area, count, code, identifierPrefix, status));
}

TM_API int tm_set_answer_status_list_numbered(tm_script script, int32_t count, const char* codePrefix,
                                              const char* identifierPrefix, int32_t status) {
    int32_t command;
    AnswerArea area;
    if (!answerTarget(script, command, area)) return 0;
    if (listItemType(command) != ItemType::ObjectStatus)
        return refuse(commandName(command) + " does not answer with ObjectStatusRecords");
    // The final true turns on numbered codes, which makes codePrefix a prefix here;
    // tm_set_answer_status_list leaves the flag off and passes its code as it stands.
    return setAnswer(script, statusListAnswer(area, count, codePrefix, identifierPrefix, status, true));
}

TM_API int tm_set_answer_wire(tm_script script, const void* data, size_t length) {
    int32_t command;
    AnswerArea area;
    if (!answerTarget(script, command, area)) return 0;
    if (!data) return refuse("tm_set_answer_wire needs data");
    std::string error;
    // Parsing comes first and knows nothing of the target; validateAnswer then checks the parsed
    // blocks against this command's area. The script is edited only after both succeed, so refused
    // data leaves the earlier answer in place.
    auto answer = parseWire(static_cast<const unsigned char*>(data), length, error);
    if (!answer) return refuse(error);
    error = validateAnswer(*answer, area);
    if (!error.empty()) return refuse("answer for " + commandName(command) + ": " + error);
    return setAnswer(script, std::move(answer));
}

TM_API void tm_expect_login(const char* login) { state().expectLogin(login); }

TM_API int32_t tm_call_count(void) { return state().callCount(); }

TM_API int tm_call_at(int32_t index, tm_call* out) {
    const CallEntry* e = nullptr;
    // A null out is tested first, so callAt runs only when there is somewhere to put the result.
    if (!out || !state().callAt(index, e)) return refuse("no call at index " + std::to_string(index));
    tm_call c{};
    c.seq = e->seq;
    c.entry = e->entry;
    c.thread = e->thread;
    c.connection = e->connection;
    c.command = e->command;
    c.argument = e->argument;
    c.result = e->result;
    c.flags = e->flags;
    c.codeCount = e->codeCount;
    c.boundaryCount = e->boundaryCount;
    c.answerCount = e->answerCount;
    c.address = e->address;
    // The request, attached and text pointers borrow the log entry's own buffers. They are good
    // only while that entry stays in the log, so a test must copy what it needs beyond that.
    c.request = e->request.data();
    c.requestLength = static_cast<int32_t>(e->request.size());
    c.attached = e->attached.data();
    c.attachedLength = static_cast<int32_t>(e->attached.size());
    c.attached2 = e->attached2.data();
    c.attached2Length = static_cast<int32_t>(e->attached2.size());
    // The text is kept as bytes without a terminator, so it must be read with textLength and not
    // as a C string.
    c.text = e->text.data();
    c.textLength = static_cast<int32_t>(e->text.size());
    *out = c;
    return 1;
}

TM_API int64_t tm_calls_of(int32_t entry, int32_t command) { return state().callsOf(entry, command); }

TM_API void tm_set_call_log_limit(int32_t limit) { state().setCallLogLimit(limit); }

TM_API void tm_ledger(tm_ledger_state* out) {
    if (!out) return;
    const State::LedgerSummary s = state().ledger();
    tm_ledger_state l{};
    l.outstandingTexts = s.outstandingTexts;
    l.outstandingAnswers = s.outstandingAnswers;
    l.misuses = s.misuses;
    l.textsHandedOut = s.textsHandedOut;
    l.answersHandedOut = s.answersHandedOut;
    l.bytesOutstanding = s.bytesOutstanding;
    *out = l;
}

TM_API int tm_ledger_balanced(void) {
    const State::LedgerSummary s = state().ledger();
    // All three counts must be zero: one text still out makes the ledger unbalanced even with no
    // misuse noted, and one misuse does so even when everything came back.
    return s.outstandingTexts == 0 && s.outstandingAnswers == 0 && s.misuses == 0;
}

// Returns the full length of the report without its terminator, even when the buffer took less. A
// caller can ask with a null buffer, allocate the result plus one, and call again.
TM_API size_t tm_ledger_report(char* buffer, size_t size) {
    const std::string report = state().ledgerReport();
    if (buffer && size) {
        // Size is at least 1 here, so size - 1 cannot wrap. With a report of 10 characters and a
        // size of 8, n is 7, the terminator goes to index 7 and the function returns 10.
        const size_t n = report.size() < size - 1 ? report.size() : size - 1;
        std::memcpy(buffer, report.data(), n);
        buffer[n] = '\0';
    }
    return report.size();
}

TM_API void tm_set_quarantine_bytes(int64_t bytes) { state().setQuarantineBytes(bytes); }

// The pointer is into the calling thread's string, so the next refusal on that thread can
// invalidate it. A successful call does not clear the text; look at it only after a call has
// reported failure.
TM_API const char* tm_control_error(void) { return controlError.c_str(); }

}  // extern "C"

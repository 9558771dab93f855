// The nine entry points of an import module, answering from the scripts.
#include <vornimp/module_abi.h>

#include <cstdio>
#include <cstring>

#include "../testmodule_control.h"
#include "state.h"

using namespace testmodule;

namespace {

// Plays an import module towards the library under test: it logs what each call passed in and
// answers as scripted. A call opens a log entry, notes the state of its arguments, and, where
// scripts apply, picks one and may pause before writing the answer. The shared State takes over
// the memory handed out, and the freeing entry points report to it so that it can match what comes
// back. The entry is recorded last, once result and flags are known.
constexpr int32_t kMaxRequest = 1 << 16;
// Counts records, not bytes; copyArray multiplies it by the record size.
constexpr int32_t kMaxAttached = 1 << 20;
constexpr int32_t kOutOfMemory = -1000;

// Copies the bytes instead of dereferencing an int pointer, so the address needs no alignment and
// no int object has to live there.
int32_t readInt(const void* at) {
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
// Addresses are logged as plain numbers, so a test can compare them after the memory itself is
// gone.
uint64_t addressOf(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

std::vector<unsigned char> copyOf(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    return std::vector<unsigned char>(b, b + n);
}

// Fixed-width fields may be filled to the last byte with no terminator, so the width bounds the
// search: "AB" and a zero in a field of 4 gives "AB", and "ABCD" gives all four characters.
std::string fieldText(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

// A copy of a request record: for a command the module knows, the bytes of its
// record (a wrong size word is a misuse, noted elsewhere, and never makes the
// module read past the record); otherwise the size word's length, bounded.
std::vector<unsigned char> copyRequest(const void* record, int32_t command) {
    if (const int32_t known = vorn_request_size(command)) return copyOf(record, static_cast<size_t>(known));
    const int32_t size = readInt(record);
    // For an unknown command the size word is all there is to go by. A value of 3 or 70000 lies
    // outside the accepted range, so only the 4 bytes of the size word are copied.
    return copyOf(record, size >= 4 && size <= kMaxRequest ? static_cast<size_t>(size) : 4);
}

// A copy of an array the library hangs on its request: `count` records of
// `stride` bytes, bounded.
std::vector<unsigned char> copyArray(const void* items, int32_t count, size_t stride) {
    if (!items || count <= 0) return {};
    // With a count of 2,000,000 only the first 1,048,576 records are kept.
    const int32_t n = count < kMaxAttached ? count : kMaxAttached;
    return copyOf(items, static_cast<size_t>(n) * stride);
}

void checkSize(State& st, int64_t seq, int32_t command, const void* record, CallEntry& e) {
    const int32_t expected = vorn_request_size(command);
    const int32_t size = readInt(record);
    // An expected size of 0 marks a command with no known record, and there is nothing to compare
    // then.
    if (expected && size != expected) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "EDIVorn(command %d): the record's size word is %d, expected %d",
                      command, size, expected);
        st.misuse(seq, buf);
        e.flags |= TM_FLAG_MISUSE;
    }
}

// Hands out a scripted error text through `errorText`, if any.
void handOut(State& st, const std::optional<std::string>& text, char** errorText, const char* origin,
             CallEntry& e) {
    // Without an address to write to, the caller could never free the text, so none is allocated.
    if (!text || !errorText) return;
    // The copy is made under this call's number, and EDIFree later asks the State whether it knows
    // the pointer it was given.
    char* copy = st.handOutText(*text, origin, e.seq);
    if (!copy) return;
    *errorText = copy;
    e.flags |= TM_FLAG_TEXT_HANDED_OUT;
    // EDIFree logs the pointer it receives in the same field, so a test can pair the two entries.
    e.address = addressOf(copy);
}

// Has to run before handOut, which overwrites *errorText. Neither flag set means that the caller
// passed an address whose pointer was not null beforehand.
void noteTextPointer(char** errorText, CallEntry& e) {
    if (!errorText) {
        e.flags |= TM_FLAG_TEXT_POINTER_NULL;
    } else if (!*errorText) {
        e.flags |= TM_FLAG_TEXT_PRESET_NULL;
    }
}

// The sequence number is taken on entry, before any pause, so misuses and memory noted during the
// call carry the same number as the entry recorded at its end.
CallEntry startEntry(State& st, int32_t entry, int32_t command) {
    const auto start = st.beginCall(entry, command);
    CallEntry e;
    e.seq = start.seq;
    e.thread = start.thread;
    e.entry = entry;
    e.command = command;
    return e;
}

}  // namespace

extern "C" {

VORN_MODULE_EXPORT int32_t VORN_CALL EDIConnect(const char* login, char** errorText) {
    State& st = state();
    CallEntry e = startEntry(st, TM_CONNECT, 0);
    e.flags |= st.loginFlags(login);  // the login itself is never kept
    noteTextPointer(errorText, e);
    const Script s = st.pick({{TM_ON_CONNECT, 0, {}}}, 1);
    pause(s);
    // The result is the connection itself and 0 means that connecting failed, so a text scripted
    // beside a non-zero result is not handed out.
    if (s.result == 0) handOut(st, s.errorText, errorText, "EDIConnect", e);
    e.connection = s.result;
    e.result = s.result;
    // The entry is moved away here and must not be read afterwards, so the function returns the
    // script's own result.
    st.record(std::move(e));
    return s.result;
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIDisconnect(int32_t connection, char** errorText) {
    State& st = state();
    CallEntry e = startEntry(st, TM_DISCONNECT, 0);
    e.connection = connection;
    noteTextPointer(errorText, e);
    const Script s = st.pick({{TM_ON_DISCONNECT, 0, {}}}, 0);
    pause(s);
    // Unlike EDIConnect, this hands out the text whatever the result is.
    handOut(st, s.errorText, errorText, "EDIDisconnect", e);
    e.result = s.result;
    st.record(std::move(e));
    return s.result;
}

#if !defined(TM_NO_FREE)
VORN_MODULE_EXPORT int32_t VORN_CALL EDIFree(char* text) {
    State& st = state();
    CallEntry e = startEntry(st, TM_FREE, 0);
    e.address = addressOf(text);
    // A null text is logged but neither flagged nor reported to the State.
    if (text) {
        // The return value stays 0 even for a pointer the State does not know; only the flag in
        // the log tells the two cases apart.
        if (st.freeText(text, e.seq)) {
            e.flags |= TM_FLAG_KNOWN_TEXT;
        } else {
            e.flags |= TM_FLAG_MISUSE;
        }
    }
    st.record(std::move(e));
    return 0;
}
#endif

VORN_MODULE_EXPORT int32_t VORN_CALL EDIGetLastError(int32_t connection, char** errorText) {
    State& st = state();
    CallEntry e = startEntry(st, TM_GET_LAST_ERROR, 0);
    e.connection = connection;
    noteTextPointer(errorText, e);
    // No script is consulted here: the text is what noteFailure stored for this connection. If
    // none was stored, *errorText stays as the caller left it.
    handOut(st, st.lastFailure(connection), errorText, "EDIGetLastError", e);
    st.record(std::move(e));
    return 0;
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIVorn(int32_t connection, int32_t reserved, int32_t command,
                                             void* record) {
    State& st = state();
    CallEntry e = startEntry(st, TM_VORN, command);
    e.connection = connection;
    e.argument = reserved;
    e.address = addressOf(record);
    if (!record) {
        st.misuse(e.seq, "EDIVorn(command " + std::to_string(command) + ") with a null record");
        e.flags |= TM_FLAG_MISUSE;
        // With no record there is no identifier or code to look up, so only the command's own
        // script can apply, and nothing is answered or registered.
        const Script s = st.pick({{TM_ON_COMMAND, command, {}}}, 0);
        e.result = s.result;
        st.record(std::move(e));
        return s.result;
    }
    // The copy must come before materialize, which writes the answer into this same record; later
    // the log would show the answer in place of the request.
    e.request = copyRequest(record, command);
    checkSize(st, e.seq, command, record, e);
    if (reserved != 0) {
        st.misuse(e.seq, "EDIVorn(command " + std::to_string(command) + ") with " + std::to_string(reserved) +
                             " as its second argument, which must be 0");
        e.flags |= TM_FLAG_MISUSE;
    }

    // Keys go in from the most specific to the most general: a script for one identifier or code
    // comes ahead of the one for the whole command.
    std::vector<TargetKey> lookup;
    if (command == VORN_CMD_SET_PARAMS) {
        const auto* list = static_cast<const ListRecord*>(record);
        // The array belongs to the library and may be gone after the call, so the log keeps its
        // own copy.
        e.attached = copyArray(list->items, list->count, sizeof(ParameterRecord));
    } else if (command == VORN_CMD_OBJECT_STATUS) {
        const auto* query = static_cast<const StatusQueryRecord*>(record);
        e.attached = copyArray(query->objects, query->count, sizeof(ObjectStatusRecord));
    } else if (command == VORN_CMD_FETCH_OBJECT) {
        const auto* object = static_cast<const KartexObjectRecord*>(record);
        lookup.push_back({TM_ON_FETCH, 0, fieldText(object->identifier, sizeof object->identifier)});
    } else if (command == VORN_CMD_CODE_DEFINITION) {
        const auto* definition = static_cast<const CodeDefinitionRecord*>(record);
        lookup.push_back({TM_ON_DEFINITION, 0, fieldText(definition->code, sizeof definition->code)});
    }
    lookup.push_back({TM_ON_COMMAND, command, {}});

    const Script s = st.pick(lookup, 0);
    pause(s);

    int32_t result = s.result;
    std::optional<std::string> failureText = s.errorText;
    const AnswerArea area = answerAreaForCommand(command);
    // A command without an answer area leaves the record untouched and registers nothing to be
    // released.
    if (area.valid) {
        auto* bytes = static_cast<unsigned char*>(record);
        Materialized memory;
        if (!materialize(s.answer.get(), area, s.guardPages, bytes, memory)) {
            // A failed materialize writes nothing, so the area is cleared by hand; otherwise the
            // library could take leftover request bytes for pointers.
            std::memset(bytes + area.offset, 0, area.length);
            result = kOutOfMemory;
            failureText = "test module: out of memory for the scripted answer";
        }
        // Without a scripted record the fetch still has to look like one that will be handed back.
        // With no answer and result 0, status becomes 1, handedBack is true and the record is
        // required back. Out of memory also sets the status, but its result is no success and
        // there are no blocks, so nothing is required.
        if (command == VORN_CMD_FETCH_OBJECT && (!s.answer || result == kOutOfMemory))
            static_cast<KartexObjectRecord*>(record)->status = 1;
        // For VORN_CMD_LIST_OBJECTS, -4 counts as a success when deciding about the release,
        // though it is still noted as a failure below.
        const bool success = result == 0 || (command == VORN_CMD_LIST_OBJECTS && result == -4);
        // The library hands a fetched object back only when its status is 1.
        const bool handedBack =
            command != VORN_CMD_FETCH_OBJECT || static_cast<KartexObjectRecord*>(record)->status == 1;
        // Allocated blocks must come back whatever the result. A call without blocks is required
        // back only after a success, so a result of 5 with no answer leaves nothing owed.
        const bool required = !memory.blocks.empty() || (success && handedBack);
        // The record now points into these blocks, so they move to the State and outlive this call
        // until EDIFreeVornCookie releases them.
        st.registerCookie(command, record, std::move(memory), required, e.seq);
    }
    if (result != 0) st.noteFailure(connection, failureText);
    e.result = result;
    st.record(std::move(e));
    return result;
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIFreeVornCookie(int32_t command, void* record) {
    State& st = state();
    CallEntry e = startEntry(st, TM_FREE_COOKIE, command);
    e.address = addressOf(record);
    if (record) e.request = copyRequest(record, command);
    // A hand-back that takes long, or never returns (before it takes anything back).
    pause(st.pick({{TM_ON_RELEASE, command, {}}}, 0));
    if (!st.releaseCookie(command, record, e.seq)) e.flags |= TM_FLAG_MISUSE;
    st.record(std::move(e));
    return 0;
}

#if !defined(TM_NO_OPTIONAL)
VORN_MODULE_EXPORT int32_t VORN_CALL EDIVornGetObjects(void) {
    State& st = state();
    CallEntry e = startEntry(st, TM_GET_OBJECTS, 0);
    st.misuse(e.seq, "EDIVornGetObjects was called; it is resolved but never to be called");
    e.flags |= TM_FLAG_MISUSE;
    st.record(std::move(e));
    return 0;
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIVornGetObjectsExt(int32_t connection, const char* queryText,
                                                          CodeFilterRecord* codes, int32_t codeCount,
                                                          int32_t mode, BoundaryRecord* boundaries,
                                                          int32_t boundaryCount, KartexObjectRecord** answer,
                                                          int32_t* answerCount,
                                                          StatisticsRecord* statistics) {
    State& st = state();
    CallEntry e = startEntry(st, TM_GET_OBJECTS_EXT, 0);
    e.connection = connection;
    e.argument = mode;
    e.codeCount = codeCount;
    e.boundaryCount = boundaryCount;
    if (!statistics) e.flags |= TM_FLAG_STATISTICS_NULL;
    if (queryText) {
        e.text = copyOf(queryText, strnlen(queryText, kMaxRequest));
    } else {
        e.flags |= TM_FLAG_QUERY_NULL;
    }
    e.attached = copyArray(codes, codeCount, sizeof(CodeFilterRecord));
    e.attached2 = copyArray(boundaries, boundaryCount, sizeof(BoundaryRecord));

#if defined(TM_NO_MAP_FREE)
    // Nothing handed out here could come back: this variant answers every
    // query with a failure and its text, which a library that should not
    // have asked cannot overlook.
    st.noteFailure(connection, std::string("test module: EDIVornGetObjectsExt called although "
                                           "EDIFreeVornGetObjects is missing"));
    (void)answer;
    (void)answerCount;
    (void)statistics;
    e.result = -1;
    st.record(std::move(e));
    return -1;
#else
    const Script s = st.pick({{TM_ON_GET_OBJECTS_FOR, connection, {}}, {TM_ON_GET_OBJECTS, 0, {}}}, 0);
    if (!answer || !answerCount) {
        st.misuse(e.seq, "EDIVornGetObjectsExt without the addresses of the answer and its count");
        e.flags |= TM_FLAG_MISUSE;
        e.result = s.result;
        st.record(std::move(e));
        return s.result;
    }
    if (!*answer) e.flags |= TM_FLAG_ANSWER_PRESET_NULL;
    if (*answerCount == 0) e.flags |= TM_FLAG_COUNT_PRESET_ZERO;
    pause(s);

    int32_t result = s.result;
    std::optional<std::string> failureText = s.errorText;
    ListRecord list{};
    Materialized memory;
    if (!materialize(s.answer.get(), answerAreaForObjects(), s.guardPages,
                     reinterpret_cast<unsigned char*>(&list), memory)) {
        list = ListRecord{};
        result = kOutOfMemory;
        failureText = "test module: out of memory for the scripted answer";
    }
    *answer = static_cast<KartexObjectRecord*>(list.items);
    *answerCount = list.count;
    if (statistics && s.hasStatistics) std::memcpy(statistics->values, s.statistics, sizeof s.statistics);
    // The library hands an answer back when it holds records to convert.
    const bool required = list.items && list.count > 0;
    st.registerAnswer(list.items, list.count, std::move(memory), required, e.seq);
    if (result != 0) st.noteFailure(connection, failureText);
    e.address = addressOf(list.items);
    e.answerCount = list.count;
    e.result = result;
    st.record(std::move(e));
    return result;
#endif  // TM_NO_MAP_FREE
}

#if !defined(TM_NO_MAP_FREE)
VORN_MODULE_EXPORT int32_t VORN_CALL EDIFreeVornGetObjects(KartexObjectRecord** answer,
                                                           int32_t* answerCount) {
    State& st = state();
    CallEntry e = startEntry(st, TM_FREE_GET_OBJECTS, 0);
    if (!answer || !answerCount) {
        st.misuse(e.seq, "EDIFreeVornGetObjects without the addresses of the answer and its count");
        e.flags |= TM_FLAG_MISUSE;
        st.record(std::move(e));
        return 0;
    }
    e.address = addressOf(*answer);
    e.answerCount = *answerCount;
    pause(st.pick({{TM_ON_RELEASE, -1, {}}}, 0));
    if (!st.releaseAnswer(*answer, *answerCount, e.seq)) e.flags |= TM_FLAG_MISUSE;
    st.record(std::move(e));
    return 0;
}
#endif  // !TM_NO_MAP_FREE
#endif  // !TM_NO_OPTIONAL

}  // extern "C"

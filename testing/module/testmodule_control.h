/*
 * Control interface of the scriptable test module.
 *
 * The test module is a real import module (it exports the nine entry points of
 * vornimp/module_abi.h). Tests script what each entry point answers, read the
 * log of every call the module received, and check the ownership ledger: every
 * array and every error text the module hands out must come back exactly once,
 * through the right call with the right command code.
 *
 * All state is process-global and guarded by one mutex; every function here
 * and every entry point may be called from any thread. A C++ test links the
 * module directly; when the library later maps the same file it sees the same
 * state.
 *
 * Functions returning int give 1 on success and 0 on a refused request;
 * tm_control_error() then says why (per thread, until the next refusal).
 */
#ifndef VORNIMP_TESTMODULE_CONTROL_H
#define VORNIMP_TESTMODULE_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#include <vornimp/module_abi.h>

#if defined(_WIN32)
#if defined(TM_BUILDING_MODULE)
#define TM_API __declspec(dllexport)
#else
#define TM_API __declspec(dllimport)
#endif
#else
#define TM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Entry points, as the call log names them ----------------------------- */
enum {
    TM_CONNECT = 1,
    TM_DISCONNECT = 2,
    TM_FREE = 3,
    TM_GET_LAST_ERROR = 4,
    TM_VORN = 5,
    TM_FREE_COOKIE = 6,
    TM_GET_OBJECTS = 7, /* EDIVornGetObjects: resolved by the library, never to be called */
    TM_GET_OBJECTS_EXT = 8,
    TM_FREE_GET_OBJECTS = 9
};

/* ---- Script targets ----------------------------------------------------------
 * A script says what one kind of call answers. Every target has one standing
 * script (used whenever no one-shot script is queued) and a queue of one-shot
 * scripts, used once each in the order they were queued.
 *
 *   target                number        key
 *   TM_ON_CONNECT         -             -            result = handle (default 1; 0 fails)
 *   TM_ON_DISCONNECT      -             -            an error text set means failure
 *   TM_ON_COMMAND         command code  -            EDIVorn with that command
 *   TM_ON_FETCH           -             identifier   command 6 for that identifier
 *   TM_ON_DEFINITION      -             code         command 4 for that code
 *   TM_ON_GET_OBJECTS     -             -            EDIVornGetObjectsExt, any connection
 *   TM_ON_GET_OBJECTS_FOR connection    -            EDIVornGetObjectsExt on that connection
 *   TM_ON_RELEASE         command code  -            EDIFreeVornCookie with that command: only
 *                                                    its delay and hold are used
 *                         -1                         EDIFreeVornGetObjects, likewise
 *
 * Lookup: command 6 uses TM_ON_FETCH for the request's identifier when such a
 * target was scripted, else TM_ON_COMMAND 6; command 4 likewise with
 * TM_ON_DEFINITION and the request's code; EDIVornGetObjectsExt uses
 * TM_ON_GET_OBJECTS_FOR its connection when scripted, else TM_ON_GET_OBJECTS.
 * Keys are native text (Windows-1250), compared with the request's field.
 * A release takes only the delay and the hold of its script (its result is
 * never read, and it hands nothing out): it waits, then takes the answer back.
 */
enum {
    TM_ON_CONNECT = 1,
    TM_ON_DISCONNECT = 2,
    TM_ON_COMMAND = 3,
    TM_ON_FETCH = 4,
    TM_ON_DEFINITION = 5,
    TM_ON_GET_OBJECTS = 6,
    TM_ON_GET_OBJECTS_FOR = 7,
    TM_ON_RELEASE = 8
};

/* A script handle; 0 is never a valid handle. */
typedef int32_t tm_script;

/* Clears every script, the call log and its counters, the expected login,
 * the last errors; frees everything the ledger still holds (outstanding
 * answers and texts are overwritten with the pattern first) and empties it. */
TM_API void tm_reset(void);

/* The standing script of a target (created on first use). */
TM_API tm_script tm_script_for(int32_t target, int32_t number, const char* key);
/* Queues a new one-shot script behind the target's earlier one-shots. */
TM_API tm_script tm_script_once(int32_t target, int32_t number, const char* key);

/* The value the entry point returns (EDIConnect: the handle). Default 1 for
 * TM_ON_CONNECT, 0 otherwise. A non-zero result of EDIVorn (0 for EDIConnect)
 * is a failure: EDIGetLastError on that connection then hands out the
 * script's error text (or none). */
TM_API int tm_set_result(tm_script script, int32_t result);
/* Added to the standing script's result after each use (numbered handles). */
TM_API int tm_set_result_step(tm_script script, int32_t step);
/* The failure's error text (native text); NULL: the failure has none.
 * EDIConnect hands it out on a failed connect, EDIDisconnect always. */
TM_API int tm_set_error_text(tm_script script, const char* text);
/* Delay before answering, in microseconds. Delays up to 2 ms spin on the
 * steady clock (precise to about a microsecond); longer ones sleep for all but
 * the last millisecond and spin that. No lock is held while waiting. */
TM_API int tm_set_delay_us(tm_script script, int64_t micros);
/* Holds every call that uses the script before it answers (before its delay),
 * for as long as the test wants: "for ever" until tm_release_held or
 * tm_reset lets every held call go on. No lock of the module is held. */
TM_API int tm_set_hold(tm_script script, int on);
TM_API void tm_release_held(void);
/* How many calls are held now; tm_await_held waits (at most timeoutMillis)
 * until at least `count` are, and says whether they are. */
TM_API int tm_held_calls(void);
TM_API int tm_await_held(int count, int64_t timeoutMillis);
/* The eight statistics EDIVornGetObjectsExt writes when given a statistics
 * record; NULL (the default): the record is left untouched. */
TM_API int tm_set_statistics(tm_script script, const double* values8);
/* Places every array of the answer so that it ends exactly at an
 * inaccessible page (POSIX only; ignored elsewhere). */
TM_API int tm_set_guard_pages(tm_script script, int on);

/* ---- Answers -------------------------------------------------------------------
 * An answer is written into the command's request record at the command's
 * fields (1, 3, 8: ListRecord items/count; 4: the three pairs of the
 * CodeDefinitionRecord; 6: status and the eight pairs of the
 * KartexObjectRecord; 7: results/resultCount; 10: list/count; 11:
 * results/resultCount), or returned through arguments 8 and 9 of
 * EDIVornGetObjectsExt. Every array is a fresh copy per call and comes back
 * through the ledger. Without an answer the module writes an empty one (null
 * pointers, zero counts; command 6 also status 1). Setting an answer copies
 * everything it points to; the caller's memory is not referenced later. */

/* Empty answer again. */
TM_API int tm_set_answer_empty(tm_script script);
/* A list answer: `count` records of the command's item type at `items`
 * (1: ConfigurationRecord, 3: CodeInfoRecord, 8: CodeInfoExtRecord, 7, 10, 11:
 * ObjectStatusRecord, EDIVornGetObjectsExt: KartexObjectRecord with all its
 * parts). `items` NULL with a count gives a null pointer with that count;
 * `count` 0 with items gives a valid pointer and a count of 0. */
TM_API int tm_set_answer_list(tm_script script, const void* items, int32_t count);
/* The answer record of command 4 (CodeDefinitionRecord) or 6
 * (KartexObjectRecord): its pairs (and status, for 6) with every array they
 * point to. */
TM_API int tm_set_answer_record(tm_script script, const void* record);
/* A list of `copies` copies of one item (parts are copied once and shared by
 * all copies: one ledger group). For EDIVornGetObjectsExt and the lists. */
TM_API int tm_set_answer_copies(tm_script script, const void* item, int32_t copies);
/* A generated list of ObjectStatusRecords (commands 7, 10, 11): `count`
 * entries with code `code`, identifier identifierPrefix + index (from 0)
 * and status `status`. */
TM_API int tm_set_answer_status_list(tm_script script, int32_t count, const char* code,
                                     const char* identifierPrefix, int32_t status);
/* The same with numbered codes too: codePrefix + index. */
TM_API int tm_set_answer_status_list_numbered(tm_script script, int32_t count, const char* codePrefix,
                                              const char* identifierPrefix, int32_t status);
/* An answer in the wire format of the Java test kit (README.md). */
TM_API int tm_set_answer_wire(tm_script script, const void* data, size_t length);

/* ---- Login ------------------------------------------------------------------------
 * The login text is never stored or logged: the module keeps a digest of the
 * expected login and records per connect only whether the login matched.
 * NULL: no expectation. */
TM_API void tm_expect_login(const char* login);

/* ---- Call log --------------------------------------------------------------------- */
#define TM_FLAG_LOGIN_GIVEN 0x0001        /* EDIConnect got a non-null login */
#define TM_FLAG_LOGIN_EXPECTED 0x0002     /* an expected login was set */
#define TM_FLAG_LOGIN_MATCHED 0x0004      /* ... and the login matched it */
#define TM_FLAG_TEXT_HANDED_OUT 0x0008    /* the call handed out an error text */
#define TM_FLAG_TEXT_POINTER_NULL 0x0010  /* the error-text address was null */
#define TM_FLAG_TEXT_PRESET_NULL 0x0020   /* *errorText was none on entry */
#define TM_FLAG_STATISTICS_NULL 0x0040    /* EDIVornGetObjectsExt: no statistics record */
#define TM_FLAG_QUERY_NULL 0x0080         /* EDIVornGetObjectsExt: query text null */
#define TM_FLAG_ANSWER_PRESET_NULL 0x0100 /* EDIVornGetObjectsExt: *answer was none on entry */
#define TM_FLAG_COUNT_PRESET_ZERO 0x0200  /* EDIVornGetObjectsExt: *answerCount was 0 on entry */
#define TM_FLAG_MISUSE 0x0400             /* the ledger recorded a misuse for this call */
#define TM_FLAG_KNOWN_TEXT 0x0800         /* EDIFree: the text was one the module handed out */

typedef struct tm_call {
    int64_t seq;        /* order of the calls, from 1 */
    int32_t entry;      /* TM_CONNECT ... */
    int32_t thread;     /* small number per calling thread, from 1 */
    int32_t connection; /* the connection argument; EDIConnect: the handle returned */
    int32_t command;    /* EDIVorn, EDIFreeVornCookie */
    int32_t argument;   /* EDIVorn: its second ("reserved") argument; EDIVornGetObjectsExt: mode */
    int32_t result;     /* what the entry point returned */
    int32_t flags;      /* TM_FLAG_... */
    int32_t codeCount;  /* EDIVornGetObjectsExt */
    int32_t boundaryCount;
    int32_t answerCount; /* EDIVornGetObjectsExt: count handed out; EDIFreeVornGetObjects: *count */
    uint64_t address;    /* EDIVorn, EDIFreeVornCookie: the record; EDIFree: the text;
                             GetObjectsExt, FreeVornGetObjects: the answer array;
                             Connect, Disconnect, GetLastError: the text handed out */
    /* Copies, valid until tm_reset. */
    const unsigned char* request; /* EDIVorn, EDIFreeVornCookie: the record as the library
                                     passed it, before the answer: sizeof the command's record
                                     (unknown commands: the size word's length, bounded) */
    int32_t requestLength;
    const unsigned char* attached; /* command 2: the ParameterRecords; command 7: the
                                      `objects` array; GetObjectsExt: the CodeFilterRecords */
    int32_t attachedLength;
    const unsigned char* attached2; /* GetObjectsExt: the BoundaryRecords */
    int32_t attached2Length;
    const unsigned char* text; /* GetObjectsExt: the query text (no terminator) */
    int32_t textLength;
} tm_call;

/* Calls kept in the log (the log keeps the first `limit` calls after a reset,
 * default 50000; the counters count every call). */
TM_API int32_t tm_call_count(void);
TM_API int tm_call_at(int32_t index, tm_call* out);
/* Calls of an entry point (0: all), and for EDIVorn / EDIFreeVornCookie of one
 * command (-1: all commands), counting also calls beyond the log limit. */
TM_API int64_t tm_calls_of(int32_t entry, int32_t command);
TM_API void tm_set_call_log_limit(int32_t limit);

/* ---- Ledger -------------------------------------------------------------------------
 * Outstanding: answers the library must still hand back and error texts it
 * must still free. An answer must come back when the command succeeded (0;
 * also -4 for command 10) or when it holds arrays; command 7 answers are kept
 * by the module (the library never hands them back) and are freed by
 * tm_reset. Misuses: a second release, a wrong command code, an unknown record
 * or pointer, a text never handed out, a record reused while it still holds an
 * answer, a request whose size word is wrong, EDIVorn with a second argument
 * other than 0, a call of EDIVornGetObjects.
 * Everything handed back is overwritten with 0xDD before it is freed; freed
 * blocks stay mapped in a quarantine (64 MB by default, 0 under
 * AddressSanitizer) so that a late read finds the pattern. */
typedef struct tm_ledger_state {
    int32_t outstandingTexts;
    int32_t outstandingAnswers; /* EDIVorn answers and EDIVornGetObjectsExt answers */
    int32_t misuses;
    int32_t reserved;
    int64_t textsHandedOut;
    int64_t answersHandedOut;
    int64_t bytesOutstanding;
} tm_ledger_state;

TM_API void tm_ledger(tm_ledger_state* out);
TM_API int tm_ledger_balanced(void);
/* Writes the report (outstanding items and misuses, one per line) like
 * snprintf; returns its full length. */
TM_API size_t tm_ledger_report(char* buffer, size_t size);
TM_API void tm_set_quarantine_bytes(int64_t bytes);

/* The pattern written over everything handed back. */
#define TM_PATTERN 0xDD

/* Why the last refused control call of this thread was refused. */
TM_API const char* tm_control_error(void);

/* ---- The module's entry points, for tests that call them directly ---------- */
#if defined(_WIN32) && !defined(TM_BUILDING_MODULE)
#define TM_ENTRY __declspec(dllimport)
#else
#define TM_ENTRY VORN_MODULE_EXPORT
#endif
TM_ENTRY int32_t VORN_CALL EDIConnect(const char* login, char** errorText);
TM_ENTRY int32_t VORN_CALL EDIDisconnect(int32_t connection, char** errorText);
TM_ENTRY int32_t VORN_CALL EDIFree(char* text);
TM_ENTRY int32_t VORN_CALL EDIGetLastError(int32_t connection, char** errorText);
TM_ENTRY int32_t VORN_CALL EDIVorn(int32_t connection, int32_t reserved, int32_t command, void* record);
TM_ENTRY int32_t VORN_CALL EDIFreeVornCookie(int32_t command, void* record);
TM_ENTRY int32_t VORN_CALL EDIVornGetObjects(void);
TM_ENTRY int32_t VORN_CALL EDIVornGetObjectsExt(int32_t connection, const char* queryText,
                                                CodeFilterRecord* codes, int32_t codeCount, int32_t mode,
                                                BoundaryRecord* boundaries, int32_t boundaryCount,
                                                KartexObjectRecord** answer, int32_t* answerCount,
                                                StatisticsRecord* statistics);
TM_ENTRY int32_t VORN_CALL EDIFreeVornGetObjects(KartexObjectRecord** answer, int32_t* answerCount);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VORNIMP_TESTMODULE_CONTROL_H */

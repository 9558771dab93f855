// The nine entry points of the import module, served from a SQLite database.
#include <vornimp/module_abi.h>

#include <cstdio>
#include <string>

#include "blocks.h"
#include "connection.h"
#include "native_text.h"
#include "objects.h"

using namespace samplemodule;

namespace {

// Nothing may leave an entry point as a C++ exception.
template <class F>
int32_t guarded(int32_t failure, F&& body) noexcept {
    // The caller picks the failure value: EDIConnect passes 0, because it returns a handle and 0
    // means none, while the other entry points pass 1, because there 0 means success.
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// Takes UTF-8 and returns a native copy, which the host gives back through EDIFree. Text that is
// already native must not come this way, or it would be converted twice.
char* errorText(const std::string& utf8) { return allocateText(toNative(utf8).c_str()); }

// The result is UTF-8, so it goes through errorText before it leaves the module.
std::string noConnection(int32_t connection) { return format("Brak połączenia o numerze %d.", connection); }

// After the last connection has gone, everything handed out should be back.
void checkBalance() {
    // While a connection is open, blocks may rightly still be out, so the count is judged only
    // once none is left.
    if (openConnections() == 0 && outstandingBlocks() != 0)
        std::fprintf(stderr, "samplemodule: %d blocks handed out were never given back\n",
                     static_cast<int>(outstandingBlocks()));
}

// Gives back an array hung on a record (none is fine). The record's fields are
// packed, so they are read and written by value, never through a reference.
bool releaseArray(void* pointer, int32_t command) {
    // The command decides which kind of block is expected, so a pointer obtained from a command of
    // another kind is refused instead of released.
    return !pointer || releaseBlock(pointer, commandBlock(command));
}

}  // namespace

extern "C" {

VORN_MODULE_EXPORT int32_t VORN_CALL EDIConnect(const char* login, char** error) {
    return guarded(0, [&] {
        // Cleared before anything can throw, so a caller that gets 0 finds either a message or
        // null here, never a stale pointer.
        if (error) *error = nullptr;
        std::string message;
        const int32_t connection = openConnection(login, message);
        if (connection == 0 && error) *error = errorText(message);
        return connection;
    });
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIDisconnect(int32_t connection, char** error) {
    return guarded(1, [&] {
        if (error) *error = nullptr;
        if (!closeConnection(connection)) {
            if (error) *error = errorText(noConnection(connection));
            // An unknown handle, including one closed before, is a failure and skips the balance
            // check, since nothing was closed.
            return 1;
        }
        checkBalance();
        return 0;
    });
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIFree(char* text) {
    return guarded(1, [&] {
        // Null is accepted and counts as success, as with free().
        if (text && !releaseBlock(text, BlockKind::ErrorText)) {
            reportMisuse("EDIFree got a text that is not a live error text of this module", 0);
            return 1;
        }
        return 0;
    });
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIGetLastError(int32_t connection, char** error) {
    return guarded(1, [&] {
        // Without an output pointer there is nowhere to put an answer, which is the one failure
        // reported here besides an exception.
        if (!error) return 1;
        *error = nullptr;
        const auto c = findConnection(connection);
        if (!c) {
            *error = errorText(noConnection(connection));
            // The call did its job by delivering a text about the missing connection, hence 0.
            return 0;
        }
        const std::string native = c->lastError();
        // lastError() already returns native text, so it is copied without errorText. When no
        // failure was noted, the output stays null and the call still succeeds.
        if (!native.empty()) *error = allocateText(native.c_str());
        return 0;
    });
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIVorn(int32_t connection, int32_t, int32_t command, void* record) {
    return guarded(1, [&] {
        // The shared pointer keeps the Connection alive until the command returns, even if another
        // thread disconnects it meanwhile.
        const auto c = findConnection(connection);
        return c ? c->command(command, record) : 1;
    });
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIFreeVornCookie(int32_t command, void* record) {
    return guarded(1, [&] {
        if (!record) return 1;
        // Each case releases what its command hung on the record and sets ok to false on a
        // refusal, which is reported once after the switch.
        bool ok = true;
        switch (command) {
            case VORN_CMD_CONFIGURATIONS:
            case VORN_CMD_CODE_INFOS:
            case VORN_CMD_CODE_INFOS_EXT: {
                auto& r = *static_cast<ListRecord*>(record);
                // A refused release leaves the record as it was.
                if ((ok = releaseArray(r.items, command))) {
                    r.items = nullptr;
                    r.count = 0;
                }
                break;
            }
            case VORN_CMD_CODE_DEFINITION: {
                // The first non-empty array starts the block.
                auto& r = *static_cast<CodeDefinitionRecord*>(record);
                // The three arrays share one block, so a single release covers them all. For
                // example, with no attributes but some relations, the block starts at relations,
                // and configurations must not be released separately. If all three are null, there
                // is nothing to release and the record is just cleared.
                void* first = r.attributes  ? static_cast<void*>(r.attributes)
                              : r.relations ? static_cast<void*>(r.relations)
                                            : static_cast<void*>(r.configurations);
                // On a refusal the pointers and counts stay as they are.
                if (!(ok = releaseArray(first, command))) break;
                r.attributes = nullptr;
                r.relations = nullptr;
                r.configurations = nullptr;
                r.attributeCount = r.relationCount = r.configurationCount = 0;
                break;
            }
            case VORN_CMD_FETCH_OBJECT:
                // takeBackObject gets the whole record rather than one array, so no field is
                // cleared here.
                ok = takeBackObject(*static_cast<KartexObjectRecord*>(record));
                break;
            case VORN_CMD_OBJECT_STATUS: {
                auto& r = *static_cast<StatusQueryRecord*>(record);
                // The connection keeps hold of its cross-check answer, so the release goes through
                // the connections rather than releaseArray. No result comes back, so this case
                // does not set ok to false.
                if (r.results) releaseCrossCheckAnswer(r.results);
                r.results = nullptr;
                r.resultCount = 0;
                break;
            }
            case VORN_CMD_LIST_OBJECTS: {
                auto& r = *static_cast<ObjectFilterRecord*>(record);
                ObjectStatusRecord* list = r.list;
                if (list) {
                    // The owner is looked up from the block itself, so this must come before the
                    // release below. The connection is told first, so that it stops counting the
                    // list as handed out. If it has already been closed, the list is still
                    // released.
                    if (const auto c = findConnection(blockOwner(list, commandBlock(command))))
                        c->listReleased(list);
                    ok = releaseArray(list, command);
                }
                if (ok) {
                    r.list = nullptr;
                    r.count = 0;
                }
                break;
            }
            case VORN_CMD_DELETIONS: {
                auto& r = *static_cast<DeletionQueryRecord*>(record);
                if ((ok = releaseArray(r.results, command))) {
                    r.results = nullptr;
                    r.resultCount = 0;
                }
                break;
            }
            case VORN_CMD_SET_PARAMS:
            case VORN_CMD_EXPORT_PARAMS:
            case VORN_CMD_END_IMPORT:
            case VORN_CMD_DELETE_EXPORT:
                break;  // these records carry nothing of ours
            default:
                // An unknown command says nothing about the record's layout, so the record is left
                // untouched and only reported.
                ok = false;
        }
        if (!ok)
            reportMisuse("EDIFreeVornCookie got a record whose answer is not a live block of that command",
                         command);
        return ok ? 0 : 1;
    });
}

// Resolved by the library but never called.
VORN_MODULE_EXPORT int32_t VORN_CALL EDIVornGetObjects(void) { return 1; }

VORN_MODULE_EXPORT int32_t VORN_CALL EDIVornGetObjectsExt(int32_t connection, const char* queryText,
                                                          CodeFilterRecord* codes, int32_t codeCount,
                                                          int32_t mode, BoundaryRecord* boundaries,
                                                          int32_t boundaryCount, KartexObjectRecord** answer,
                                                          int32_t* answerCount,
                                                          StatisticsRecord* statistics) {
    return guarded(1, [&] {
        // Cleared before the lookup, so a failed call does not leave an old answer that the host
        // might release again.
        if (answer) *answer = nullptr;
        if (answerCount) *answerCount = 0;
        const auto c = findConnection(connection);
        return c ? c->getObjects(queryText, codes, codeCount, mode, boundaries, boundaryCount, answer,
                                 answerCount, statistics)
                 : 1;
    });
}

VORN_MODULE_EXPORT int32_t VORN_CALL EDIFreeVornGetObjects(KartexObjectRecord** answer,
                                                           int32_t* answerCount) {
    return guarded(1, [&] {
        bool ok = true;
        if (answer && *answer) ok = releaseBlock(*answer, BlockKind::MapAnswer);
        // Cleared even after a refusal, unlike the list records above. A second call with the same
        // variables then finds null and returns 0.
        if (answer) *answer = nullptr;
        if (answerCount) *answerCount = 0;
        if (!ok)
            reportMisuse("EDIFreeVornGetObjects got an answer that is not a live answer of this module", 0);
        return ok ? 0 : 1;
    });
}

// Not part of the interface: how many blocks (arrays, answers, error texts)
// are handed out now. Tests use it to check that everything comes back.
VORN_MODULE_EXPORT int32_t VORN_CALL SampleOutstandingBlocks(void) { return outstandingBlocks(); }

}  // extern "C"

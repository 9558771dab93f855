// One connection of the module: its own SQLite connection, the object lists
// it has handed out, and the last failure of each thread that used it.
#pragma once
#include <vornimp/module_abi.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "database.h"
#include "objects.h"

namespace samplemodule {

// A refused login; what() is UTF-8 text that repeats nothing of the login.
struct LoginError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Connection {
public:
    // Opens the database that the login text names. Throws LoginError.
    Connection(int32_t id, const char* login);
    ~Connection();

    int32_t id() const { return id_; }

    // One EDIVorn command: 0 on success; otherwise the failure is noted for
    // EDIGetLastError.
    int32_t command(int32_t command, void* record);

    // The map object query (EDIVornGetObjectsExt).
    int32_t getObjects(const char* queryText, const CodeFilterRecord* codes, int32_t codeCount, int32_t mode,
                       const BoundaryRecord* boundaries, int32_t boundaryCount, KartexObjectRecord** answer,
                       int32_t* answerCount, StatisticsRecord* statistics);

    // An object list (command 10) or a cross-check answer (command 7) of this
    // connection has come back.
    void listReleased(const void* list);
    // True when `results` is this connection's cross-check answer, which the
    // caller then releases.
    bool takeCrossCheck(const void* results);

    // The last failure seen by the calling thread (or, if it has none, by any
    // thread), as native text; empty when there was none.
    std::string lastError();
    // Notes a failure (UTF-8 text) for the calling thread; returns `result`.
    int32_t fail(int32_t result, const std::string& utf8);

private:
    struct ListTemplate;
    struct ObjectList;

    int32_t dispatch(int32_t command, void* record);
    int32_t configurations(ListRecord& r);
    int32_t codeInfos(ListRecord& r);
    int32_t codeInfosExt(ListRecord& r);
    int32_t setParameters(ListRecord& r);
    int32_t codeDefinition(CodeDefinitionRecord& r);
    int32_t fetchObject(KartexObjectRecord& r);
    int32_t objectStatus(StatusQueryRecord& r);
    int32_t exportParameters(ExportRecord& r);
    int32_t listObjects(ObjectFilterRecord& r);
    int32_t deletions(DeletionQueryRecord& r);
    int32_t endImport(ExportRecord& r);
    int32_t deleteExport(ExportRecord& r);

    bool knownCode(const std::string& code);
    using Image = std::shared_ptr<const ObjectImage>;
    Image listedObject(const std::string& nativeIdentifier);
    // The images of these objects, from the cache or read now (and cached
    // while the cache has room); objects no longer in the database are left out.
    std::vector<Image> images(const std::vector<int64_t>& ids);
    // Forgets the cache when another connection has changed the database.
    void checkCache();
    void releaseCrossCheck();

    const int32_t id_;
    std::mutex mutex_;  // guards everything below but the errors
    std::unique_ptr<Database> db_;
    std::vector<std::unique_ptr<ObjectList>> lists_;
    void* crossCheck_ = nullptr;  // the last command 7 answer, kept until the next one
    std::vector<std::string> parameters_;
    std::unordered_map<int64_t, Image> cache_;
    std::unordered_map<std::string, std::shared_ptr<const ListTemplate>> listCache_;
    std::size_t cacheBytes_ = 0;
    int64_t dataVersion_ = -1;

    std::mutex errorMutex_;
    std::unordered_map<std::thread::id, std::string> errors_;
    std::string latestError_;
};

// The process's connections, by handle.
std::shared_ptr<Connection> findConnection(int32_t id);
// Opens a connection; its handle, or 0 with `error` set (UTF-8).
int32_t openConnection(const char* login, std::string& error);
// Closes a connection; false when there is none of that handle.
bool closeConnection(int32_t id);
int32_t openConnections();
// Gives a cross-check answer back early, if a connection still holds it.
void releaseCrossCheckAnswer(void* results);

// printf into a std::string.
std::string format(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace samplemodule

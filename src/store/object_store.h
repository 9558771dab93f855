// The prefetch store: the object import stream.
//
// One request (command 10) asks the module for the list of objects of one
// code in one territory; the content of each listed object is then fetched by
// a request of its own (command 6). A worker thread makes those fetches ahead
// of the caller into a bounded queue, working from the last list entry to the
// first; the caller takes the objects one by one with takeNext.
//
// Pure native code: the worker never touches the JVM, and nothing here knows
// JNI. Every module call runs outside the store's lock.
#pragma once
#include <vornimp/module_abi.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "../platform/dynamic_library.h"

namespace vornimp {

// The module entry points and the connection a stream works with. The store
// keeps its own copy for the whole stream.
struct StreamModule {
    int32_t connection = 0;
    EDIVornFn vorn = nullptr;
    EDIFreeVornCookieFn freeCookie = nullptr;
    EDIGetLastErrorFn lastError = nullptr;
    EDIFreeFn freeText = nullptr;
    // The library the entry points come from (may be null), so that releasing
    // that library can end the stream first.
    platform::LibraryHandle source = nullptr;
};

// One object of the stream, as takeNext hands it out: exactly one of the two
// is set.
struct ObjectHolder {
    const KartexObjectRecord* record = nullptr;  // the object
    const char* failureText = nullptr;           // why its fetch failed (native text)
};

class ObjectStore {
public:
    explicit ObjectStore(uint32_t capacity);
    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    // Ends any earlier stream (see drain), then issues command 10 for `code`
    // in `territory` (cut to 31 and 15 bytes). Returns 0 when the stream has
    // started (the module's -4 counts as 0), otherwise the module's result;
    // a failed request leaves no stream, and a list the module set on the
    // failed request is handed back at once. Throws std::bad_alloc (or
    // std::system_error when no thread can be made) after handing everything
    // back; the store is then idle.
    int32_t startStream(const StreamModule& module, const char* territory, const char* code,
                        bool flag, int32_t parameter);

    // Hands the object returned by the previous call back to the module, then
    // waits until the next object is ready and returns it; it stays valid, as
    // current(), until the next takeNext or drain. Null at the end of the
    // stream, and at once (never blocking) when no stream is active.
    const ObjectHolder* takeNext();

    // Ends the stream: stops the worker (after the fetch it is making), hands
    // every queued object and the current one back, and hands the object list
    // back (code 10). Does nothing when no stream is active.
    void drain();

    // Drains when the active stream's entry points come from `library`.
    void endStreamUsing(platform::LibraryHandle library);

    // The object last handed out by takeNext, or null. Caller's thread only.
    const ObjectHolder* current() const;

    // The number of objects the module listed for the stream (command 10's
    // count); 0 before the first stream.
    int32_t count() const;

    // Whether a stream is active (started and not drained).
    bool active() const;

    // How many objects wait in the queue now, and the most that ever waited
    // in it since construction (for tests and benchmarks).
    uint32_t queuedNow() const;
    uint32_t queuedPeak() const;

    uint32_t capacity() const { return capacity_; }

private:
    struct Slot;

    void prefetchLoop();
    void fetchInto(Slot& slot, int32_t entry);
    void release(Slot& slot);
    void stopWorker();

    const uint32_t capacity_;
    const uint32_t resumeLevel_;  // a full queue wakes the worker again at this level
    const uint32_t wakeBatch_;    // a waiting caller is woken when this many are queued
    const uint32_t slotCount_;    // capacity_ queued objects + the current one

    mutable std::mutex mutex_;
    std::condition_variable ready_;  // an object was queued, or the worker ended
    std::condition_variable room_;   // the queue has room again, or the stream stops

    // Guarded by mutex_.
    bool running_ = false;       // cleared to stop the worker
    bool workerDone_ = true;     // the worker has queued its last object
    bool consumerWaiting_ = false;
    bool consumerUrgent_ = false;  // the caller has waited long: wake it at the next object
    bool workerWaiting_ = false;
    int32_t remaining_ = 0;      // list entries not yet fetched
    uint32_t head_ = 0;          // next slot takeNext hands out
    uint32_t tail_ = 0;          // next slot the worker fills
    uint32_t queued_ = 0;
    uint32_t peak_ = 0;

    // Caller's thread only.
    std::thread worker_;
    bool active_ = false;
    Slot* current_ = nullptr;
    StreamModule module_;
    ObjectFilterRecord filterRecord_{};
    std::unique_ptr<Slot[]> slots_;
};

// The process-wide store (queue bound 100).
extern ObjectStore objectStore;

}  // namespace vornimp

// The prefetch store: the object import stream.
//
// One request (command 10) asks the module for the list of objects of one
// code in one territory; the content of each listed object is then fetched by
// a request of its own (command 6). A worker thread makes those fetches ahead
// of the caller into a bounded queue, working from the last list entry to the
// first; the caller takes the objects one by one. The queue is a
// single-producer single-consumer ring: while neither side has to wait, the
// hand-over of an object takes no lock and no system call.
//
// Pure native code: the worker never touches the JVM, and nothing here knows
// JNI. No module call runs under a lock of the queue.
//
// Threads. Any number of Java threads may use the store at once: readers
// (takeNext, current and what they convert) hold the store's reader lock
// through a Reader, and ending a stream first wakes a reader that waits for
// an object (it then sees the end of the stream) and then takes the same
// lock, so a stream is never ended under a reader's feet, nor twice.
//
// The store's files: this header and owned_lock.h are what the rest of the
// library sees; stream.h holds one stream's state, shared by the store's
// sources (it says which holds what).
//
// Process exit. Once the process has begun to exit, nothing here calls the
// module again and no worker is ever waited for: a worker that is inside the
// module is left there. The exit is noticed by a hook that runs before the
// module's own exit-time destructors (see ObjectStore::noteExit).
#pragma once
#include <vornimp/module_abi.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/dynamic_library.h"
#include "store/owned_lock.h"

namespace vornimp {

// Converts a fetched object ahead of its reader, into `out`: the number of
// bytes written, or 0 when it does not fit into `capacity` or cannot be
// converted there (the reader then converts the record itself). It must not
// call into the JVM nor the module: the worker runs it, and only while its
// reader has work queued, so that a worker that keeps the reader waiting
// spends no time on it.
using EncodeAheadFn = size_t (*)(const KartexObjectRecord& record, unsigned char* out, size_t capacity);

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
    // Which load of the module this is (a new value after every load): its
    // exit-time destructors are registered anew with each load.
    unsigned generation = 0;
    // Writes a fetched object, on the worker's thread, the way its reader
    // will most likely need it converted (see EncodeAheadFn); null: never.
    EncodeAheadFn encodeAhead = nullptr;
};

// One object of the stream, as takeNext hands it out: exactly one of record
// and failureText is set.
struct ObjectHolder {
    const KartexObjectRecord* record = nullptr;  // the object
    const char* failureText = nullptr;           // why its fetch failed (native text)
    // The record converted ahead by the worker (StreamModule::encodeAhead),
    // valid while the object is queued or current; null when it was not.
    const unsigned char* encoded = nullptr;
    size_t encodedBytes = 0;
};

class ObjectStore {
    struct Stream;

public:
    explicit ObjectStore(uint32_t capacity);
    // Never waits for a worker and never calls the module: at process exit
    // the module may be gone already. A worker still running is left behind
    // with what it uses.
    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    // Ends any earlier stream (see drain), then issues command 10 for `code`
    // in `territory` (cut to 31 and 15 bytes). Returns 0 when the stream has
    // started (the module's -4 counts as 0), otherwise the module's result;
    // a failed request leaves no stream, and a list the module set on the
    // failed request is handed back at once. Nothing (no value) when another
    // thread held the reader lock for kReaderPatience: the earlier stream is
    // stopped then, and no request is made. Throws std::bad_alloc (or
    // std::system_error when no thread can be made) after handing everything
    // back; the store is then idle.
    std::optional<int32_t> startStream(const StreamModule& module, const char* territory, const char* code,
                                       bool flag, int32_t parameter);

    // How long a reader, a new stream or an end of the stream waits for the
    // reader lock when no other bound is given. Its holder may be inside the
    // module (handing an object or the list back, asking for a list) or in a
    // server's constructor, for ever: whoever waits for it gives up then.
    static constexpr std::chrono::milliseconds kReaderPatience{10000};

    // A reader of the stream: holds the reader lock while it lives, so that
    // what takeNext and current hand out stays valid until it goes. The lock
    // knows its owner, so that a thread that calls back into the library
    // while it reads (a server's constructor) is recognised (readByThisThread)
    // and never waits for itself.
    class Reader {
    public:
        // Waits at most `patience` for the reader lock: a Reader that holds
        // nothing (false) when another thread held it all that time. Only a
        // Reader that holds the lock may be used.
        explicit Reader(ObjectStore& store, std::chrono::milliseconds patience = kReaderPatience)
            : store_(store), lock_(store.readerMutex_, std::defer_lock) {
            lock_.try_lock_for(patience);
        }
        explicit operator bool() const { return lock_.owns_lock(); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        // Hands the object returned by the previous call back to the module,
        // then waits until the next object is ready and returns it; it stays
        // current until the next takeNext or the end of the stream. Null at
        // the end of the stream, when the stream is being ended by another
        // thread, and at once (never blocking) when no stream is active.
        const ObjectHolder* takeNext() { return store_.takeNextLocked(); }
        // The object last handed out by takeNext, or null.
        const ObjectHolder* current() const { return store_.currentLocked(); }
        // Ends the stream, as drain does.
        void end() { store_.endLocked(nullptr); }

        // A read-only look past the current object, for a reader that
        // converts several objects at once. How many objects after the
        // current one the worker has published, at most `limit`: they stay in
        // their places, untouched by the worker and not handed back, until
        // takeNext reaches them. 0 when there is no current object or the
        // stream is being ended.
        uint32_t readyAhead(uint32_t limit) { return store_.readyAheadLocked(limit); }
        // The holder `k` places after the current one, for k < readyAhead().
        const ObjectHolder* ahead(uint32_t k) const { return store_.aheadLocked(k); }
        // Whether this reader takes the objects the worker converts ahead
        // (StreamModule::encodeAhead); until it says otherwise, it does.
        void takeConverted(bool yes) { store_.takeConvertedLocked(yes); }
        // Which stream is active (a serial number of its own, never 0; 0 when
        // none is) and the position of the current object in it.
        uint64_t stream() const { return store_.serialLocked(); }
        uint32_t position() const { return store_.positionLocked(); }

    private:
        ObjectStore& store_;
        std::unique_lock<OwnedLock> lock_;
    };

    // Whether the calling thread holds a Reader now (or is starting or ending
    // a stream, which runs no Java code).
    bool readByThisThread() const { return readerMutex_.heldByThisThread(); }
    // The current object, for the thread that holds a Reader (readByThisThread):
    // what its own Reader's current() gives.
    const ObjectHolder* currentOfOwnReader() const { return readByThisThread() ? currentLocked() : nullptr; }
    // Whether the active stream's entry points come from `library`.
    bool uses(platform::LibraryHandle library) const;
    // Whether `serial` (Reader::stream) is the active stream and nobody has
    // begun to end it: what a reader holds for that stream beyond the store's
    // own objects may be kept.
    bool live(uint64_t serial) const;

    // Shorthands for a single reader (null when another thread held the
    // reader lock for kReaderPatience).
    const ObjectHolder* takeNext() {
        Reader r(*this);
        return r ? r.takeNext() : nullptr;
    }
    const ObjectHolder* current() {
        Reader r(*this);
        return r ? r.current() : nullptr;
    }

    // Ends the stream: stops the worker (after the fetch it is making), hands
    // every queued object and the current one back, and hands the object list
    // back (code 10). Does nothing when no stream is active. Waits at most
    // kEndPatience for the worker: one still inside the module then is left
    // behind (it hands back the object it fetches and the list, then stops)
    // and its module stays mapped for good. A reader on another thread that
    // holds the reader lock for kReaderPatience ends the stopped stream with
    // its next call instead.
    void drain();

    // The same, waiting at most `patience` for a reader on another thread and
    // for the worker; false when the worker was still inside the module then
    // and has been left behind, when a reader on another thread still held
    // the reader lock (the stream is stopped: it ends with that reader's next
    // call), or when the calling thread is the reader itself.
    bool drainWithin(std::chrono::milliseconds patience);

    // Drains, bounded as drainWithin, when the active stream's entry points
    // come from `library`; true when no stream uses `library` any more.
    bool endStreamUsingWithin(platform::LibraryHandle library, std::chrono::milliseconds patience);
    // Nothing waits for the workers left behind so far any more (they still
    // hand back what they hold once they come out): see disownLeftBehindWorkers.
    void disownLeftBehind();

    // How long an end of the stream waits for its worker by default.
    static constexpr std::chrono::milliseconds kEndPatience{1000};

    // The number of objects the module listed for the stream (command 10's
    // count); 0 before the first stream.
    int32_t count() const { return count_.load(std::memory_order_relaxed); }

    // Whether a stream is active (started and not ended).
    bool active();

    // How many objects wait in the queue now, and the most that ever waited
    // in it since construction (for tests and benchmarks).
    uint32_t queuedNow() const;
    uint32_t queuedPeak() const;

    uint32_t capacity() const { return capacity_; }

    // The process is exiting: no module call from now on, no waiting for a
    // worker. Runs from an exit hook that each module load registers anew
    // (when the first object of a stream has been fetched), so that it runs
    // before the exit-time destructors of that module.
    static void noteExit();

private:
    friend class Reader;
    // The worker's loop (worker.cpp).
    static void prefetchLoop(std::shared_ptr<Stream> stream);

    // The active stream, taken under streamMutex_ (null when none is), and
    // setting it (under the reader lock too).
    std::shared_ptr<Stream> activeStream() const;
    void setStream(std::shared_ptr<Stream> s);

    // Whether a worker left behind is still inside the module (of `library`;
    // null: any); forgets those that have come out.
    bool leftInside(platform::LibraryHandle library);
    // Waits until none is, at most until `deadline`.
    bool awaitLeftBehind(platform::LibraryHandle library, std::chrono::steady_clock::time_point deadline);

    // The reader's side (reader.cpp).
    const ObjectHolder* takeNextLocked();
    const ObjectHolder* currentLocked() const;
    uint32_t readyAheadLocked(uint32_t limit);
    const ObjectHolder* aheadLocked(uint32_t k) const;
    uint64_t serialLocked() const;
    void takeConvertedLocked(bool yes);
    uint32_t positionLocked() const;
    // Wakes a reader that waits for the next object: it sees the end.
    void interrupt();
    // Ends the stream under the reader lock; false when the worker was left behind.
    bool endLocked(const std::chrono::milliseconds* patience);

    const uint32_t capacity_;
    const uint32_t slotCount_;  // capacity_ queued objects + the current one

    // Readers, and whoever starts or ends a stream. Written twice for every
    // object: on a cache line that nothing the worker reads shares.
    alignas(64) OwnedLock readerMutex_;
    // The active stream; set and reset under readerMutex_ and streamMutex_,
    // read under either.
    std::shared_ptr<Stream> stream_;
    mutable std::mutex streamMutex_;
    std::thread worker_;  // under readerMutex_
    // Streams whose worker was left inside the module; under streamMutex_.
    std::vector<std::shared_ptr<Stream>> leftBehind_;
    std::atomic<int32_t> count_{0};
    uint64_t lastSerial_ = 0;  // under readerMutex_
    std::atomic<uint32_t> peak_{0};
};

// The process-wide store (queue bound 100), never destroyed.
extern ObjectStore& objectStore;

}  // namespace vornimp

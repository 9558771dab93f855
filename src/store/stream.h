// Inside the store: one stream's state, shared by the files of the store and
// by nothing else. What each file holds:
//
//   object_store.cpp  the store: starting a stream, ending it (drain), the
//                     workers left behind, process exit
//   ring.cpp          the hand-off between worker and reader: publishing,
//                     waiting for room and for an object, sleeping and waking
//   worker.cpp        the prefetch worker: its loop and the fetch of one object
//   reader.cpp        the reader's side: takeNext, current, the look ahead
#pragma once
#include <vornimp/module_abi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

#include "store/handshake.h"
#include "store/object_store.h"

namespace vornimp::store {

// Set once the process has begun to exit (or this library is being
// unmapped): from then on nothing here calls the module or waits for a worker.
// The worker reads it before every fetch, so it has a cache line of its own:
// placed by the linker beside the reader lock (written twice for every object),
// it made a stream of small objects a fifth slower.
struct alignas(64) ExitFlag {
    std::atomic<bool> value{false};
    bool load() const { return value.load(); }
    void store(bool v) { value.store(v); }
};
extern ExitFlag exiting;

// The reader and the worker hand objects over through a ring of slots and
// two counters, with no lock and no system call while both are busy. A side
// blocks only when the ring is empty (the reader) or full (the worker): it
// first spins for a while, then raises a "waiting" flag and sleeps, and the
// other side makes the system call that wakes it only when it sees the flag.
//
// A reader that waits for a module slower than itself spins for up to kSpin
// or until kWakeBatch objects are ready (objects that come by then cost no
// system call at all), then sleeps; the worker wakes it once kWakeBatch
// objects are ready, since waking a thread costs the waker a few
// microseconds, far more than handing an object over. A reader that has
// slept kPatience without an object is woken by the next one.
//
// A worker that finds the ring full sleeps until the reader has taken half of
// it, and the reader wakes it then. Only when the reader is so fast that it
// will have made room for kWakeBatch objects within kWorkerSpin (going by its
// pace during the worker's last wait) does the worker spin for that room
// first, looking at the reader's counter ever less often (kFirstLook to
// kLastLook apart), and sleep if it does not come by then. At that pace a
// wake-up every half ring would cost the reader several per cent of its
// time. At a slower one it costs the reader little, while a worker that spun
// on every full ring would spend nearly a whole core doing so.
constexpr uint32_t kWakeBatch = 16;
constexpr auto kSpin = std::chrono::microseconds(20);
constexpr auto kWorkerSpin = std::chrono::microseconds(10);
constexpr auto kFirstLook = std::chrono::microseconds(1);
constexpr auto kLastLook = std::chrono::microseconds(8);
constexpr auto kPatience = std::chrono::milliseconds(1);

// The bits of Stream::ended: written once per stream, read on every object.
constexpr uint32_t kStop = 1;  // the stream is being ended: the worker stops, a reader sees the end
constexpr uint32_t kDone = 2;  // the worker has published its last object and touches the ring no more

// The bits of Stream::workerState.
constexpr uint32_t kInModule = 1;   // inside command 6 (and the calls after a failed one)
constexpr uint32_t kAbandoned = 2;  // left behind: hand back what you hold, then stop

// The values of Stream::readerWaiting.
constexpr uint32_t kAwake = 0;
constexpr uint32_t kPatient = 1;  // wake me once kWakeBatch objects are ready (or the last one)
constexpr uint32_t kUrgent = 2;   // wake me at the next object

// The room for each slot's object converted ahead (StreamModule::encodeAhead):
// a map object of a few hundred points fits; a larger one is converted by its
// reader. The worker converts ahead only while at least half of the ring is
// queued (what it last saw of `taken`, read afresh every kWakeBatch objects):
// the reader is then the slower side, and the worker has time to spare.
constexpr size_t kEncodedBytes = 4096;

// What one side writes on every object lives on a cache line of its own, so
// that the other side's reads do not take the line away from the writer.
constexpr size_t kCacheLine = 64;

// One place in the ring of queued objects. The records live here for the
// life of the stream, so a stream of any length allocates nothing per object
// (except the text of a failed fetch).
struct alignas(kCacheLine) StreamSlot {
    // The reader reads these (and the record only when it converts it): they
    // share the slot's first cache line.
    ObjectHolder holder;
    bool fetched = false;   // command 6 succeeded: the module's parts hang on `record`
    bool ownsText = false;  // holder.failureText is malloc'd
    // Aligned as if it were not packed: the module receives its address.
    alignas(8) KartexObjectRecord record;
    // Holds the failure text when no memory is left to build it, so that the
    // failure still reaches the caller (cut to fit).
    char fallbackText[256];
};
static_assert(offsetof(StreamSlot, record) % 8 == 0, "the module gets an aligned record");

}  // namespace vornimp::store

namespace vornimp {

// Everything the worker touches. The worker holds it too, so a worker left
// behind (stuck in the module at exit or at library unload) never reaches
// freed memory, and the store goes on with a stream of its own.
//
// The ring: the worker fills slot `written % slotCount` and then publishes it
// by counting `written` up (release); the reader takes slot `taken %
// slotCount` once it has seen `written` beyond it (acquire) and counts `taken`
// up when it takes it, which gives the worker back the slot the reader had
// before. There are slotCount = capacity + 1 slots: the queued objects and
// the reader's current one, which the worker never touches. The counters
// never wrap: a stream has at most INT32_MAX objects.
//
// There is one worker per stream. There may be many readers over time, but
// they are serialised by the store's reader lock, so there is one consumer at
// a time; the reader's fields below (taken, writtenSeen, current) are handed
// from one reader thread to the next by that lock, whose release and
// acquisition order everything one reader did before everything the next does.
//
// Sleeping and waking. A side that is about to sleep takes the mutex, sets its
// flag (seq_cst) and checks once more before it waits; the other side
// publishes and then reads the flag. The reader, before it wakes a worker
// asleep on a full ring, publishes with seq_cst, so that one of the two sees
// the other. The worker publishes every object with no fence: a sleeping
// reader that it misses is seen at its next object, or woken when the worker
// ends, and the reader's sleep is bounded (kRecheck) besides. The waker takes
// and releases the mutex before it notifies, so the sleeper is either waiting
// by then or has not started to wait and will see what was published.
struct ObjectStore::Stream {
    Stream(uint32_t queueBound, const StreamModule& m)
        : capacity(queueBound),
          resumeLevel(queueBound / 2),
          wakeBatch(store::kWakeBatch < queueBound ? store::kWakeBatch : queueBound),
          slotCount(queueBound + 1),
          module(m),
          slots(new store::StreamSlot[queueBound + 1]),
          encodedArea(m.encodeAhead
                          ? new (std::nothrow) unsigned char[(queueBound + 1) * store::kEncodedBytes]
                          : nullptr) {}

    const uint32_t capacity;
    const uint32_t resumeLevel;  // a full ring wakes the worker again at this level
    const uint32_t wakeBatch;    // a patient reader is woken when this many are queued
    const uint32_t slotCount;
    const StreamModule module;
    uint64_t serial = 0;  // set before the stream is published
    ObjectFilterRecord filterRecord{};
    std::unique_ptr<store::StreamSlot[]> slots;
    // kEncodedBytes for each slot, in the slots' order; null when nothing is
    // converted ahead (no converter, or no memory for it).
    std::unique_ptr<unsigned char[]> encodedArea;

    // Rarely written, read by both sides.
    alignas(store::kCacheLine) std::atomic<uint32_t> ended{0};
    std::atomic<uint32_t> readerWaiting{store::kAwake};  // set by a sleeping reader, cleared by its waker
    std::atomic<uint32_t> workerWaiting{0};              // 1: asleep on a full ring
    std::atomic<uint32_t> endWaiters{0};                 // threads waiting for the worker to come out
    std::atomic<bool> convertAhead{true};                // the reader takes what the worker converts

    // The worker's: what it publishes...
    alignas(store::kCacheLine) std::atomic<uint32_t> written{0};
    // ... what it published at every wakeBatch-th object and at the last,
    // which a spinning reader watches (watching `written` would take its
    // line away from the worker at every object)...
    alignas(store::kCacheLine) std::atomic<uint32_t> readyMark{0};
    // ... and what it writes around every module call, on a line of its own
    // so that a spinning reader does not take it away each time.
    alignas(store::kCacheLine) std::atomic<uint32_t> workerState{0};
    std::atomic<uint32_t> peak{0};
    int32_t remaining = 0;  // list entries not yet fetched (set before the worker starts)
    // The reader's time per object taken during the worker's last wait for
    // room (none yet: the first wait spins). The worker's alone.
    std::chrono::steady_clock::duration readerPace{};

    // The reader's (under the store's reader lock).
    alignas(store::kCacheLine) std::atomic<uint32_t> taken{0};
    uint32_t writtenSeen = 0;  // what the reader last read of `written`
    store::StreamSlot* current = nullptr;

    std::mutex mutex;                  // only for sleeping and waking
    std::condition_variable ready;     // an object was published, the worker ended, or an end was asked
    std::condition_variable room;      // the ring has room again, or the stream stops
    std::condition_variable finished;  // the worker came out of the module, or ended

    // ---- ring.cpp

    // Stops the worker (after the fetch it is making) and ends the stream for
    // a waiting reader; `workerBits` are added to the worker's state.
    void stop(uint32_t workerBits = 0);
    // Wakes whoever sleeps on `condition` (after the mutex, see above).
    void wake(std::condition_variable& condition, bool all);
    // How many objects are queued (a snapshot while the worker runs).
    uint32_t queuedNow() const;
    // The worker's sides of the ring (see prefetchLoop): waits until the
    // reader has made room for a batch, or below the resume level when it
    // sleeps (false: the stream stops), and publishes object number `w`.
    bool awaitRoom(uint32_t w);
    void publish(uint32_t w, uint32_t& takenSeen);
    // The reader's: waits until object number `t` is published or the
    // stream ends.
    void awaitObject(uint32_t t);

    // Waits at most `patience` for `done` to hold, with the worker told to
    // report when it comes out of the module or ends.
    template <typename Done>
    bool awaitWorker(std::chrono::milliseconds patience, Done done) {
        std::unique_lock<std::mutex> lock(mutex);
        endWaiters.fetch_add(1);
        const bool result = finished.wait_for(lock, patience, done);
        endWaiters.fetch_sub(1);
        return result;
    }

    // ---- worker.cpp

    // Fetches list entry `entry` into `slot` (command 6), or passes it on
    // without content, or records why its fetch failed.
    void fetchInto(store::StreamSlot& slot, int32_t entry);
    // Converts the object fetched into slot number `index` ahead of its
    // reader, when it can.
    void encodeAhead(store::StreamSlot& slot, uint32_t index);

    // Module calls, none once the process exits (inline: a reader hands one
    // object back on every call).
    void handBack(int32_t command, void* record) const {
        if (module.freeCookie && !store::exiting.load()) module.freeCookie(command, record);
    }
    // Hands back what `slot` holds. Each slot is released once for each
    // fetch into it (fetchInto sets it up afresh), so the slot is only read
    // here: a write would take its line away from the worker, which fills
    // the slot next.
    void release(const store::StreamSlot& slot) const {
        if (slot.fetched) handBack(VORN_CMD_FETCH_OBJECT, const_cast<KartexObjectRecord*>(&slot.record));
        if (slot.ownsText) std::free(const_cast<char*>(slot.holder.failureText));
    }
};

}  // namespace vornimp

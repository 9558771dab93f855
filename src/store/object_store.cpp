#include "store/object_store.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "store/stream_control.h"
#include "text/format.h"
#include "text/report_sites.h"

namespace vornimp {

namespace {

// Set once the process has begun to exit (or this library is being
// unmapped): from then on nothing here calls the module or waits for a worker.
constinit std::atomic<bool> exiting{false};

// The module load whose exit hook is registered (UINT_MAX: none yet).
constinit std::atomic<unsigned> hookedGeneration{UINT_MAX};

// Command 10's -4 is no failure: the stream starts as with 0.
constexpr int32_t kNoListYet = -4;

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
// microseconds, far more than handing an object over. A reader that has slept kPatience without an object is woken by the
// next one. A worker that finds the ring full sleeps until the reader has
// taken half of it.
constexpr uint32_t kWakeBatch = 16;
constexpr auto kSpin = std::chrono::microseconds(20);
constexpr auto kPatience = std::chrono::milliseconds(1);

// How long the exit hook lets a fetch in flight come out of the module before
// the module's exit-time destructors run.
constexpr auto kExitPatience = std::chrono::milliseconds(100);

// Registers the exit hook once for each load of the module. Registered after
// the module has been loaded and has run its first fetch, the hook runs at
// exit before the destructors that the module registered by then.
void registerExitHook(unsigned generation) {
    unsigned seen = hookedGeneration.load();
    if (seen != generation && hookedGeneration.compare_exchange_strong(seen, generation))
        std::atexit(&ObjectStore::noteExit);
}

// Destroyed before objectStore (defined after it in this file): when the
// process exits without the hook (no fetch has come back yet), the store's
// destructor still knows that the module may be gone.
struct ExitNotice {
    ~ExitNotice() { exiting.store(true); }
};

}  // namespace

ObjectStore objectStore(100);
namespace {
ExitNotice exitNotice;
}

namespace {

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

// What one side writes on every object lives on a cache line of its own, so
// that the other side's reads do not take the line away from the writer.
constexpr size_t kCacheLine = 64;

// Spinning politely: tells the processor that this is a wait loop.
inline void cpuRelax() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

// One place in the ring of queued objects. The records live here for the
// life of the stream, so a stream of any length allocates nothing per object
// (except the text of a failed fetch).
struct alignas(kCacheLine) StreamSlot {
    ObjectHolder holder;
    KartexObjectRecord record;
    bool fetched = false;   // command 6 succeeded: the module's parts hang on `record`
    bool ownsText = false;  // holder.failureText is malloc'd
    // Holds the failure text when no memory is left to build it, so that the
    // failure still reaches the caller (cut to fit).
    char fallbackText[256];
};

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
// flag (seq_cst) and checks once more (seq_cst loads) before it waits; the
// other side publishes (seq_cst) and then reads the flag (seq_cst): one of the
// two sees the other, so no wake-up is lost. The waker takes and releases the
// mutex before it notifies, so the sleeper is either waiting by then or has
// not started to wait and will see what was published.
struct ObjectStore::Stream {
    Stream(uint32_t queueBound, const StreamModule& m)
        : capacity(queueBound),
          resumeLevel(queueBound / 2),
          wakeBatch(kWakeBatch < queueBound ? kWakeBatch : queueBound),
          slotCount(queueBound + 1),
          module(m),
          slots(new StreamSlot[queueBound + 1]) {}

    const uint32_t capacity;
    const uint32_t resumeLevel;  // a full ring wakes the worker again at this level
    const uint32_t wakeBatch;    // a patient reader is woken when this many are queued
    const uint32_t slotCount;
    const StreamModule module;
    uint64_t serial = 0;  // set before the stream is published
    ObjectFilterRecord filterRecord{};
    std::unique_ptr<StreamSlot[]> slots;

    // Rarely written, read by both sides.
    alignas(kCacheLine) std::atomic<uint32_t> ended{0};
    std::atomic<uint32_t> readerWaiting{kAwake};  // set by a sleeping reader, cleared by its waker
    std::atomic<uint32_t> workerWaiting{0};       // 1: asleep on a full ring
    std::atomic<uint32_t> endWaiters{0};          // threads waiting for the worker to come out

    // The worker's: what it publishes, which a waiting reader watches...
    alignas(kCacheLine) std::atomic<uint32_t> written{0};
    // ... and what it writes around every module call, on a line of its own
    // so that a spinning reader does not take it away each time.
    alignas(kCacheLine) std::atomic<uint32_t> workerState{0};
    std::atomic<uint32_t> peak{0};
    int32_t remaining = 0;  // list entries not yet fetched (set before the worker starts)

    // The reader's (under the store's reader lock).
    alignas(kCacheLine) std::atomic<uint32_t> taken{0};
    uint32_t writtenSeen = 0;  // what the reader last read of `written`
    StreamSlot* current = nullptr;

    std::mutex mutex;                  // only for sleeping and waking
    std::condition_variable ready;     // an object was published, the worker ended, or an end was asked
    std::condition_variable room;      // the ring has room again, or the stream stops
    std::condition_variable finished;  // the worker came out of the module, or ended

    // Stops the worker (after the fetch it is making) and ends the stream for
    // a waiting reader; `workerBits` are added to the worker's state.
    void stop(uint32_t workerBits = 0) {
        ended.fetch_or(kStop);
        if (workerBits) workerState.fetch_or(workerBits);
        { std::lock_guard<std::mutex> lock(mutex); }
        ready.notify_all();
        room.notify_all();
    }

    // Wakes whoever sleeps on `condition` (after the mutex, see above).
    void wake(std::condition_variable& condition, bool all) {
        { std::lock_guard<std::mutex> lock(mutex); }
        if (all)
            condition.notify_all();
        else
            condition.notify_one();
    }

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

    // How many objects are queued (a snapshot while the worker runs).
    uint32_t queuedNow() const {
        const uint32_t w = written.load(std::memory_order_acquire);
        const uint32_t t = taken.load(std::memory_order_acquire);
        if (t >= w) return 0;
        return w - t < capacity ? w - t : capacity;
    }

    // Module calls, none once the process exits.
    void handBack(int32_t command, void* record) const {
        if (module.freeCookie && !exiting.load()) module.freeCookie(command, record);
    }
    void release(StreamSlot& slot) const {
        if (slot.fetched) handBack(VORN_CMD_FETCH_OBJECT, &slot.record);
        slot.fetched = false;
        if (slot.ownsText) std::free(const_cast<char*>(slot.holder.failureText));
        slot.ownsText = false;
        slot.holder = ObjectHolder{};
    }
    void fetchInto(StreamSlot& slot, int32_t entry);

    // The worker's sides of the ring (see prefetchLoop).
    bool awaitRoom(uint32_t w);
    void publish(uint32_t w, uint32_t& takenSeen);
    // The reader's: waits until object number `t` is published or the
    // stream ends.
    void awaitObject(uint32_t t);
};

ObjectStore::ObjectStore(uint32_t capacity)
    : capacity_(capacity > 0 ? capacity : 1), slotCount_(capacity_ + 1) {}

ObjectStore::~ObjectStore() {
    if (!exiting.load()) {
        drain();
        return;
    }
    // At exit: a worker still there is told to stop and left to do so on its
    // own; it holds the stream, and the queued objects stay with the module,
    // which may be gone already.
    if (std::shared_ptr<Stream> s = stream_) s->stop(kAbandoned);
    if (worker_.joinable()) worker_.detach();
}

void ObjectStore::noteExit() {
    exiting.store(true);
    // A fetch about to finish is let out of the module before the module's
    // own exit-time destructors run; one that takes longer is left there.
    std::shared_ptr<Stream> s;
    {
        std::lock_guard<std::mutex> lock(objectStore.streamMutex_);
        s = objectStore.stream_;
    }
    if (!s) return;
    s->stop();
    s->awaitWorker(kExitPatience,
                   [&] { return !(s->workerState.load() & kInModule) || (s->ended.load() & kDone); });
}

int32_t ObjectStore::startStream(const StreamModule& module, const char* territory, const char* code,
                                 bool flag, int32_t parameter) {
    // A stream that was not read to its end goes first: its worker must not
    // read a list that the module is about to replace.
    interrupt();
    std::lock_guard<OwnedLock> reader(readerMutex_);
    endLocked(nullptr);

    auto s = std::make_shared<Stream>(capacity_, module);
    s->serial = ++lastSerial_;
    ObjectFilterRecord& filter = s->filterRecord;
    filter.size = static_cast<int32_t>(sizeof(ObjectFilterRecord));
    setField(filter.code, orEmpty(code));
    setField(filter.territory, orEmpty(territory));
    filter.flag = flag ? 1 : 0;
    filter.parameter = parameter;

    int32_t result = module.vorn && !exiting.load()
                         ? module.vorn(module.connection, 0, VORN_CMD_LIST_OBJECTS, &filter)
                         : -1;
    count_.store(filter.count, std::memory_order_relaxed);
    if (result == kNoListYet) result = 0;
    if (result != 0) {
        // A refused request normally carries no list; if the module did set
        // one, it gets it back now, so nothing of it is left behind.
        if (filter.list) s->handBack(VORN_CMD_LIST_OBJECTS, &filter);
        return result;
    }

    // Without a list there is nothing to fetch, whatever the count says.
    s->remaining = filter.list ? filter.count : 0;
    const bool work = s->remaining > 0;
    if (!work) s->ended.store(kDone);
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        stream_ = s;
    }
    if (work) {
        try {
            worker_ = std::thread(&ObjectStore::prefetchLoop, s);
        } catch (...) {
            s->ended.fetch_or(kStop | kDone);
            endLocked(nullptr);
            throw;
        }
    }
    return 0;
}

void ObjectStore::prefetchLoop(std::shared_ptr<Stream> stream) {
    Stream& s = *stream;
    bool first = true;
    uint32_t w = 0;          // this thread's `written`
    uint32_t takenSeen = 0;  // what it last read of `taken`
    while (s.remaining > 0) {
        if (w - takenSeen >= s.capacity) {
            takenSeen = s.taken.load(std::memory_order_acquire);
            if (w - takenSeen >= s.capacity) {
                if (!s.awaitRoom(w)) break;
                takenSeen = s.taken.load(std::memory_order_acquire);
            }
        }
        // Into the module unless the stream stops: the state is set before
        // the stop is read, and an ender sets the stop before it reads the
        // state, so an ender that finds the worker outside knows that it
        // will not go in again.
        s.workerState.store(kInModule);
        const bool stopping = (s.ended.load() & kStop) || exiting.load();
        // The last list entry first: remaining runs from the count down to 1.
        StreamSlot& slot = s.slots[w % s.slotCount];
        if (!stopping) s.fetchInto(slot, s.remaining - 1);
        if (first && !stopping) {
            first = false;
            registerExitHook(s.module.generation);
        }
        if (s.workerState.exchange(0) & kAbandoned) {
            // Nobody takes this object any more: it goes back, and so does
            // the list, since the store left both to this thread.
            if (!stopping) s.release(slot);
            s.handBack(VORN_CMD_LIST_OBJECTS, &s.filterRecord);
            break;
        }
        if (stopping) break;
        ++w;
        --s.remaining;
        s.publish(w, takenSeen);
    }
    s.ended.fetch_or(kDone);
    s.wake(s.ready, true);
    s.finished.notify_all();
}

bool ObjectStore::Stream::awaitRoom(uint32_t w) {
    std::unique_lock<std::mutex> lock(mutex);
    bool stopping = false;
    for (;;) {
        workerWaiting.store(1);
        stopping = (ended.load() & kStop) != 0;
        if (stopping || w - taken.load() <= resumeLevel) break;
        room.wait(lock);
    }
    workerWaiting.store(0);
    return !stopping;
}

void ObjectStore::Stream::publish(uint32_t w, uint32_t& takenSeen) {
    written.store(w);
    // The count is at most what the reader has not taken by now (takenSeen
    // may be behind), so the peak is read afresh whenever it may grow.
    if (w - takenSeen > peak.load(std::memory_order_relaxed)) {
        takenSeen = taken.load(std::memory_order_acquire);
        if (w - takenSeen > peak.load(std::memory_order_relaxed))
            peak.store(w - takenSeen, std::memory_order_relaxed);
    }
    // A sleeping reader: the reader sleeps only on an empty ring, so it has
    // taken everything before; its `taken` is current.
    for (uint32_t waiting = readerWaiting.load(); waiting != kAwake;) {
        const bool due = waiting == kUrgent || remaining <= 0 || w - taken.load() >= wakeBatch;
        if (!due) break;
        if (readerWaiting.compare_exchange_weak(waiting, kAwake)) {
            wake(ready, false);
            break;
        }
    }
    if (endWaiters.load()) wake(finished, true);
}

void ObjectStore::Stream::awaitObject(uint32_t t) {
    const auto arrived = [&] { return (ended.load() & (kStop | kDone)) || written.load() != t; };
    // Spinning first: objects that come soon cost neither side a system call.
    // The reader waits for a batch rather than for one object, so that it does
    // not follow the worker in step: it would then hand each object back while
    // the worker fetches the next, and a module that takes one lock for both
    // would make each of them wait for the other.
    const auto spinUntil = std::chrono::steady_clock::now() + kSpin;
    for (unsigned i = 1;; ++i) {
        if ((ended.load() & (kStop | kDone)) || written.load() - t >= wakeBatch) return;
        // Looking less often leaves the line of `written` with the worker.
        for (int k = 0; k < 8; ++k) cpuRelax();
        if (i % 8 == 0 && std::chrono::steady_clock::now() >= spinUntil) {
            if (arrived()) return;
            break;
        }
    }
    std::unique_lock<std::mutex> lock(mutex);
    const auto patientUntil = std::chrono::steady_clock::now() + kPatience;
    uint32_t mode = kPatient;
    for (;;) {
        readerWaiting.store(mode);
        if (arrived()) break;
        if (mode == kUrgent)
            ready.wait(lock);
        else if (ready.wait_until(lock, patientUntil) == std::cv_status::timeout)
            mode = kUrgent;
    }
    readerWaiting.store(kAwake);
}

void ObjectStore::Stream::fetchInto(StreamSlot& slot, int32_t entry) {
    const auto& listed = *static_cast<const ObjectStatusRecord*>(
        static_cast<const void*>(reinterpret_cast<const unsigned char*>(filterRecord.list) +
                                 static_cast<size_t>(entry) * sizeof(ObjectStatusRecord)));
    KartexObjectRecord& record = slot.record;
    std::memset(&record, 0, sizeof record);
    record.size = static_cast<int32_t>(sizeof(KartexObjectRecord));
    setField(record.code, listed.code);
    setField(record.identifier, listed.identifier);
    record.status = listed.status;
    slot.fetched = false;
    slot.ownsText = false;
    slot.holder = ObjectHolder{};

    if (listed.status != 1) {
        // Passed on without content: no module call, every part empty.
        slot.holder.record = &record;
        return;
    }
    // The module fills the status and the eight parts.
    char identifier[sizeof record.identifier];
    std::memcpy(identifier, record.identifier, sizeof identifier);
    const int32_t result = module.vorn(module.connection, 0, VORN_CMD_FETCH_OBJECT, &record);
    if (result == 0) {
        slot.fetched = true;
        slot.holder.record = &record;
        return;
    }

    char* moduleText = nullptr;
    if (module.lastError && !exiting.load()) module.lastError(module.connection, &moduleText);
    char* text = moduleText ? formatMessage(sites::fetchFailedWithText(), identifier, moduleText)
                            : formatMessage(sites::fetchFailedWithResult(), identifier, result);
    if (text) {
        slot.ownsText = true;
        slot.holder.failureText = text;
    } else {
        if (moduleText)
            std::snprintf(slot.fallbackText, sizeof slot.fallbackText, sites::fetchFailedWithText(),
                          identifier, moduleText);
        else
            std::snprintf(slot.fallbackText, sizeof slot.fallbackText, sites::fetchFailedWithResult(),
                          identifier, result);
        slot.holder.failureText = slot.fallbackText;
    }
    if (moduleText && module.freeText && !exiting.load()) module.freeText(moduleText);
    // Whatever the module put on the record before it failed goes back too.
    handBack(VORN_CMD_FETCH_OBJECT, &record);
    std::memset(&record, 0, sizeof record);
}

const ObjectHolder* ObjectStore::takeNextLocked() {
    Stream* s = stream_.get();
    if (!s) return nullptr;
    // The object handed out last goes back first.
    if (s->current) {
        s->release(*s->current);
        s->current = nullptr;
    }

    // The reader's own counter: the reader lock orders it after the previous
    // reader's store.
    const uint32_t t = s->taken.load(std::memory_order_relaxed);
    uint32_t ended = s->ended.load(std::memory_order_acquire);
    if (t == s->writtenSeen && !(ended & kStop)) {
        s->writtenSeen = s->written.load(std::memory_order_acquire);
        if (t == s->writtenSeen) {
            s->awaitObject(t);
            // `ended` first: once the worker is done, `written` read after it
            // counts every object the worker published.
            ended = s->ended.load(std::memory_order_acquire);
            s->writtenSeen = s->written.load(std::memory_order_acquire);
        }
    }
    // Another thread is ending the stream: for this reader it ends here.
    if (ended & kStop) return nullptr;
    if (t == s->writtenSeen) return nullptr;  // the end of the stream

    StreamSlot* slot = &s->slots[t % s->slotCount];
    s->current = slot;
    uint32_t queued = s->writtenSeen - (t + 1);
    if (queued > s->resumeLevel) {
        s->taken.store(t + 1, std::memory_order_release);
    } else {
        // The worker may sleep on a full ring: it is woken once half of the
        // ring is free. `written` is read afresh, since writtenSeen may be
        // far behind a worker that is awake and busy.
        s->taken.store(t + 1);
        s->writtenSeen = s->written.load();
        queued = s->writtenSeen - (t + 1);
        if (queued <= s->resumeLevel) {
            uint32_t sleeping = 1;
            if (s->workerWaiting.load() == 1 && s->workerWaiting.compare_exchange_strong(sleeping, 0))
                s->wake(s->room, false);
        }
    }
    return &slot->holder;
}

const ObjectHolder* ObjectStore::currentLocked() const {
    const Stream* s = stream_.get();
    return s && s->current ? &s->current->holder : nullptr;
}

uint32_t ObjectStore::readyAheadLocked(uint32_t limit) {
    Stream* s = stream_.get();
    if (!s || !s->current || (s->ended.load(std::memory_order_acquire) & kStop)) return 0;
    // The current object is number taken - 1; what the worker has published
    // beyond it is its own to fill no more until the reader takes it.
    const uint32_t t = s->taken.load(std::memory_order_relaxed);
    if (s->writtenSeen - t < limit) s->writtenSeen = s->written.load(std::memory_order_acquire);
    const uint32_t ready = s->writtenSeen - t;
    return ready < limit ? ready : limit;
}

const ObjectHolder* ObjectStore::aheadLocked(uint32_t k) const {
    const Stream* s = stream_.get();
    if (!s || !s->current) return nullptr;
    const uint32_t t = s->taken.load(std::memory_order_relaxed);
    return &s->slots[(t + k) % s->slotCount].holder;
}

uint64_t ObjectStore::serialLocked() const {
    const Stream* s = stream_.get();
    return s ? s->serial : 0;
}

uint32_t ObjectStore::positionLocked() const {
    const Stream* s = stream_.get();
    return s ? s->taken.load(std::memory_order_relaxed) - 1 : 0;
}

bool ObjectStore::live(uint64_t serial) const {
    std::lock_guard<std::mutex> lock(streamMutex_);
    return serial != 0 && stream_ && stream_->serial == serial && !(stream_->ended.load() & kStop);
}

void ObjectStore::interrupt() {
    std::shared_ptr<Stream> s;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        s = stream_;
    }
    if (s) s->stop();
}

bool ObjectStore::endLocked(const std::chrono::milliseconds* patience) {
    std::shared_ptr<Stream> s = stream_;
    if (!s) return true;
    s->stop();

    bool leftBehind = false;
    if (worker_.joinable()) {
        const std::chrono::milliseconds wait = patience ? *patience : kEndPatience;
        if (exiting.load()) {
            leftBehind = true;
        } else if (!s->awaitWorker(wait, [&] { return (s->ended.load() & kDone) != 0; })) {
            // Stuck in the module: the worker hands back its object and the
            // list once it comes out. A worker outside the module will not go
            // in again (the stop is set) and ends at once.
            uint32_t state = s->workerState.load();
            while ((state & kInModule) && !s->workerState.compare_exchange_weak(state, state | kAbandoned)) {}
            leftBehind = (state & kInModule) != 0;
        }
        if (leftBehind) {
            worker_.detach();
            // Nothing may unmap the module under the worker: it stays mapped
            // for the life of the process. Its connection stays too, as long
            // as the worker is inside (see leftInside).
            if (!exiting.load()) {
                if (s->module.vorn)
                    platform::pinLibraryContaining(reinterpret_cast<const void*>(s->module.vorn));
                std::lock_guard<std::mutex> lock(streamMutex_);
                leftBehind_.push_back(s);
            }
        } else {
            worker_.join();
        }
    }

    // The worker has ended (or has been left behind and publishes no more),
    // so the ring is the caller's alone.
    if (s->current) {
        s->release(*s->current);
        s->current = nullptr;
    }
    const uint32_t written = s->written.load(std::memory_order_acquire);
    for (uint32_t t = s->taken.load(std::memory_order_relaxed); t != written; ++t)
        s->release(s->slots[t % s->slotCount]);
    s->taken.store(written, std::memory_order_relaxed);
    s->writtenSeen = written;
    const uint32_t streamPeak = s->peak.load(std::memory_order_relaxed);
    uint32_t before = peak_.load();
    while (streamPeak > before && !peak_.compare_exchange_weak(before, streamPeak)) {}
    if (!leftBehind) s->handBack(VORN_CMD_LIST_OBJECTS, &s->filterRecord);
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        stream_.reset();
    }
    return !leftBehind;
}

void ObjectStore::drain() {
    interrupt();
    std::lock_guard<OwnedLock> reader(readerMutex_);
    endLocked(nullptr);
}

bool ObjectStore::drainWithin(std::chrono::milliseconds patience) {
    // The reader itself would wait for its own lock.
    if (readByThisThread()) return false;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // A reader that waits for an object sees the end at once; one that
    // converts one lets the lock go when its call returns.
    interrupt();
    std::unique_lock<OwnedLock> reader(readerMutex_, std::defer_lock);
    if (!reader.try_lock_for(patience)) return false;
    if (!endLocked(&patience)) return false;
    reader.unlock();
    // A worker that an earlier end left behind (a reader's, say) may still
    // be inside the module with the connection.
    return awaitLeftBehind(nullptr, deadline);
}

bool ObjectStore::leftInside(platform::LibraryHandle library) {
    std::lock_guard<std::mutex> lock(streamMutex_);
    bool inside = false;
    for (auto it = leftBehind_.begin(); it != leftBehind_.end();) {
        if ((*it)->ended.load() & kDone) {
            it = leftBehind_.erase(it);
            continue;
        }
        if (!library || (*it)->module.source == library) inside = true;
        ++it;
    }
    return inside;
}

bool ObjectStore::awaitLeftBehind(platform::LibraryHandle library,
                                  std::chrono::steady_clock::time_point deadline) {
    while (leftInside(library)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool ObjectStore::uses(platform::LibraryHandle library) const {
    std::lock_guard<std::mutex> lock(streamMutex_);
    return library && stream_ && stream_->module.source == library;
}

void ObjectStore::endStreamUsing(platform::LibraryHandle library) {
    if (uses(library)) drain();
}

bool ObjectStore::endStreamUsingWithin(platform::LibraryHandle library, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    if (uses(library) && !drainWithin(patience) && uses(library)) return false;
    return !library || awaitLeftBehind(library, deadline);
}

bool ObjectStore::active() {
    std::lock_guard<std::mutex> lock(streamMutex_);
    return stream_ != nullptr;
}

uint32_t ObjectStore::queuedNow() const {
    std::shared_ptr<Stream> s;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        s = stream_;
    }
    return s ? s->queuedNow() : 0;
}

uint32_t ObjectStore::queuedPeak() const {
    std::shared_ptr<Stream> s;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        s = stream_;
    }
    uint32_t peak = peak_.load();
    if (s) {
        const uint32_t streamPeak = s->peak.load(std::memory_order_relaxed);
        if (streamPeak > peak) peak = streamPeak;
    }
    return peak;
}

bool endStreamUsingWithin(platform::LibraryHandle library, int patienceMillis) {
    return objectStore.endStreamUsingWithin(library, std::chrono::milliseconds(patienceMillis));
}

bool streamReadByThisThread() { return objectStore.readByThisThread(); }

bool streamReadByThisThreadUsing(platform::LibraryHandle library) {
    return objectStore.readByThisThread() && objectStore.uses(library);
}

void endActiveStream() { objectStore.drain(); }

bool endActiveStreamWithin(int patienceMillis) {
    return objectStore.drainWithin(std::chrono::milliseconds(patienceMillis));
}

}  // namespace vornimp

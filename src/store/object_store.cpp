#include "store/object_store.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "text/format.h"
#include "text/native_literal.h"
#include "store/stream_control.h"

namespace vornimp {

namespace {

// Set once the process has begun to exit (or this library is being
// unmapped): from then on nothing here calls the module or waits for a worker.
constinit std::atomic<bool> exiting{false};

// The module load whose exit hook is registered (UINT_MAX: none yet).
constinit std::atomic<unsigned> hookedGeneration{UINT_MAX};

// Command 10's -4 is no failure: the stream starts as with 0.
constexpr int32_t kNoListYet = -4;

// Waking a thread costs the waker a few microseconds, far more than handing
// an object over. A caller that waits for a module slower than itself
// therefore first waits on its own for up to kPatience, and the worker wakes
// it only once kWakeBatch objects are ready; a caller that has waited that
// long without an object is woken by the next one.
constexpr uint32_t kWakeBatch = 16;
constexpr auto kPatience = std::chrono::milliseconds(1);

// How long the exit hook lets a fetch in flight come out of the module before
// the module's exit-time destructors run.
constexpr auto kExitPatience = std::chrono::milliseconds(100);

// The failure text of an object whose fetch failed. When the module gives no
// error text, its result number stands in the brackets instead.
const char* failureWithText() {
    return NATIVE("Pobieranie obiektu o identyfikatorze %s generuje błąd [%s].");
}
const char* failureWithResult() {
    return NATIVE("Pobieranie obiektu o identyfikatorze %s generuje błąd [%d].");
}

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

// One place in the ring of queued objects. The records live here for the
// life of the stream, so a stream of any length allocates nothing per object
// (except the text of a failed fetch).
struct StreamSlot {
    ObjectHolder holder;
    KartexObjectRecord record;
    bool fetched = false;    // command 6 succeeded: the module's parts hang on `record`
    bool ownsText = false;   // holder.failureText is malloc'd
    // Holds the failure text when no memory is left to build it, so that the
    // failure still reaches the caller (cut to fit).
    char fallbackText[256];
};

// Everything the worker touches. The worker holds it too, so a worker left
// behind (stuck in the module at exit or at library unload) never reaches
// freed memory, and the store goes on with a stream of its own.
struct ObjectStore::Stream {
    Stream(uint32_t queueBound, const StreamModule& m)
        : capacity(queueBound),
          resumeLevel(queueBound / 2),
          wakeBatch(kWakeBatch < queueBound ? kWakeBatch : queueBound),
          slotCount(queueBound + 1),
          module(m),
          slots(new StreamSlot[queueBound + 1]) {}

    const uint32_t capacity;
    const uint32_t resumeLevel;  // a full queue wakes the worker again at this level
    const uint32_t wakeBatch;    // a waiting caller is woken when this many are queued
    const uint32_t slotCount;
    const StreamModule module;
    ObjectFilterRecord filterRecord{};
    std::unique_ptr<StreamSlot[]> slots;

    std::mutex mutex;
    std::condition_variable ready;     // an object was queued, the worker ended, or an end was asked
    std::condition_variable room;      // the queue has room again, or the stream stops
    std::condition_variable finished;  // the worker came out of the module, or ended

    // Guarded by mutex.
    bool running = false;       // cleared to stop the worker
    bool ending = false;        // the stream is being ended: a waiting reader sees its end
    bool abandoned = false;     // left behind: the worker hands back what it holds, then stops
    bool workerDone = true;     // the worker has queued its last object
    bool workerExited = true;   // the worker's loop has returned
    bool inModule = false;      // the worker is inside command 6
    bool consumerWaiting = false;
    bool consumerUrgent = false;  // the caller has waited long: wake it at the next object
    bool workerWaiting = false;
    int32_t remaining = 0;      // list entries not yet fetched
    uint32_t head = 0;          // next slot takeNext hands out
    uint32_t tail = 0;          // next slot the worker fills
    uint32_t queued = 0;
    uint32_t peak = 0;

    // The reader's (under the store's reader lock).
    StreamSlot* current = nullptr;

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
};

ObjectStore::ObjectStore(uint32_t capacity) : capacity_(capacity > 0 ? capacity : 1), slotCount_(capacity_ + 1) {}

ObjectStore::~ObjectStore() {
    if (!exiting.load()) {
        drain();
        return;
    }
    // At exit: a worker still there is told to stop and left to do so on its
    // own; it holds the stream, and the queued objects stay with the module,
    // which may be gone already.
    if (std::shared_ptr<Stream> s = stream_) {
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->running = false;
            s->ending = true;
            s->abandoned = true;
        }
        s->room.notify_all();
    }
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
    std::unique_lock<std::mutex> lock(s->mutex);
    s->running = false;
    s->ending = true;
    s->room.notify_all();
    s->ready.notify_all();
    s->finished.wait_for(lock, kExitPatience, [&] { return !s->inModule || s->workerExited; });
}

int32_t ObjectStore::startStream(const StreamModule& module, const char* territory,
                                 const char* code, bool flag, int32_t parameter) {
    // A stream that was not read to its end goes first: its worker must not
    // read a list that the module is about to replace.
    interrupt();
    std::lock_guard<std::mutex> reader(readerMutex_);
    endLocked(nullptr);

    auto s = std::make_shared<Stream>(capacity_, module);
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

    {
        std::lock_guard<std::mutex> lock(s->mutex);
        // Without a list there is nothing to fetch, whatever the count says.
        s->remaining = filter.list ? filter.count : 0;
        s->running = true;
        s->workerDone = s->remaining <= 0;
        s->workerExited = s->workerDone;
    }
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        stream_ = s;
    }
    if (!s->workerDone) {
        try {
            worker_ = std::thread(&ObjectStore::prefetchLoop, s);
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                s->running = false;
                s->workerDone = true;
                s->workerExited = true;
            }
            endLocked(nullptr);
            throw;
        }
    }
    return 0;
}

void ObjectStore::prefetchLoop(std::shared_ptr<Stream> stream) {
    Stream& s = *stream;
    bool first = true;
    // A waiting caller is woken after the lock is released and before the
    // next fetch, so that the caller, once awake, finds the lock free and the
    // worker never waits for it.
    bool wake = false;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        if (s.running && s.queued >= s.capacity) {
            if (wake) s.ready.notify_one();
            wake = false;
            // Full: sleep until the caller has taken a good part of the queue.
            s.workerWaiting = true;
            s.room.wait(lock, [&] { return !s.running || s.queued <= s.resumeLevel; });
            s.workerWaiting = false;
        }
        if (!s.running || s.remaining <= 0 || exiting.load()) break;
        // The last list entry first: remaining runs from the count down to 1.
        const int32_t entry = s.remaining - 1;
        StreamSlot& slot = s.slots[s.tail];
        s.inModule = true;
        lock.unlock();
        if (wake) s.ready.notify_one();
        s.fetchInto(slot, entry);
        if (first) {
            first = false;
            registerExitHook(s.module.generation);
        }
        lock.lock();
        s.inModule = false;
        s.finished.notify_all();
        if (s.abandoned) {
            // Nobody takes this object any more: it goes back, and so does
            // the list, since the store left both to this thread.
            lock.unlock();
            s.release(slot);
            s.handBack(VORN_CMD_LIST_OBJECTS, &s.filterRecord);
            lock.lock();
            break;
        }
        s.tail = (s.tail + 1) % s.slotCount;
        if (++s.queued > s.peak) s.peak = s.queued;
        --s.remaining;
        wake = s.consumerWaiting && (s.consumerUrgent || s.queued >= s.wakeBatch || s.remaining <= 0);
    }
    s.workerDone = true;
    s.workerExited = true;
    lock.unlock();
    s.ready.notify_all();
    s.finished.notify_all();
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
    char* text = moduleText ? formatMessage(failureWithText(), identifier, moduleText)
                            : formatMessage(failureWithResult(), identifier, result);
    if (text) {
        slot.ownsText = true;
        slot.holder.failureText = text;
    } else {
        if (moduleText)
            std::snprintf(slot.fallbackText, sizeof slot.fallbackText, failureWithText(), identifier,
                          moduleText);
        else
            std::snprintf(slot.fallbackText, sizeof slot.fallbackText, failureWithResult(),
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

    StreamSlot* slot = nullptr;
    bool wakeWorker = false;
    {
        std::unique_lock<std::mutex> lock(s->mutex);
        const auto ready = [s] { return s->queued > 0 || s->workerDone || s->ending; };
        if (!ready()) {
            s->consumerWaiting = true;
            if (!s->ready.wait_until(lock, std::chrono::steady_clock::now() + kPatience, ready)) {
                s->consumerUrgent = true;
                s->ready.wait(lock, ready);
            }
            s->consumerWaiting = false;
            s->consumerUrgent = false;
        }
        // Another thread is ending the stream: for this reader it ends here.
        if (s->ending) return nullptr;
        if (s->queued > 0) {
            slot = &s->slots[s->head];
            s->head = (s->head + 1) % s->slotCount;
            --s->queued;
            wakeWorker = s->workerWaiting && s->queued <= s->resumeLevel;
        }
    }
    if (!slot) return nullptr;  // the end of the stream
    if (wakeWorker) s->room.notify_one();
    s->current = slot;
    return &slot->holder;
}

const ObjectHolder* ObjectStore::currentLocked() const {
    const Stream* s = stream_.get();
    return s && s->current ? &s->current->holder : nullptr;
}

void ObjectStore::interrupt() {
    std::shared_ptr<Stream> s;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        s = stream_;
    }
    if (!s) return;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->running = false;
        s->ending = true;
    }
    s->ready.notify_all();
    s->room.notify_all();
}

bool ObjectStore::endLocked(const std::chrono::milliseconds* patience) {
    std::shared_ptr<Stream> s = stream_;
    if (!s) return true;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->running = false;
        s->ending = true;
    }
    s->room.notify_all();

    bool leftBehind = false;
    if (worker_.joinable()) {
        if (exiting.load()) {
            leftBehind = true;
        } else if (patience) {
            std::unique_lock<std::mutex> lock(s->mutex);
            if (!s->finished.wait_for(lock, *patience, [&] { return s->workerExited; })) {
                // Stuck in the module: the worker hands back its object and
                // the list once it comes out.
                s->abandoned = true;
                leftBehind = true;
            }
        }
        if (leftBehind)
            worker_.detach();
        else
            worker_.join();
    }

    // The worker has ended (or has been left behind and touches the queue no
    // more), so the queue is the caller's alone.
    if (s->current) {
        s->release(*s->current);
        s->current = nullptr;
    }
    uint32_t head = 0, queued = 0;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        head = s->head;
        queued = s->queued;
        s->queued = 0;
        s->remaining = 0;
        s->workerDone = true;
        uint32_t before = peak_.load();
        while (s->peak > before && !peak_.compare_exchange_weak(before, s->peak)) {
        }
    }
    for (; queued > 0; --queued, head = (head + 1) % s->slotCount) s->release(s->slots[head]);
    if (!leftBehind) s->handBack(VORN_CMD_LIST_OBJECTS, &s->filterRecord);
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        stream_.reset();
    }
    return !leftBehind;
}

void ObjectStore::drain() {
    interrupt();
    std::lock_guard<std::mutex> reader(readerMutex_);
    endLocked(nullptr);
}

bool ObjectStore::drainWithin(std::chrono::milliseconds patience) {
    interrupt();
    std::lock_guard<std::mutex> reader(readerMutex_);
    return endLocked(&patience);
}

void ObjectStore::endStreamUsing(platform::LibraryHandle library) {
    if (!library) return;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        if (!stream_ || stream_->module.source != library) return;
    }
    drain();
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
    if (!s) return 0;
    std::lock_guard<std::mutex> lock(s->mutex);
    return s->queued;
}

uint32_t ObjectStore::queuedPeak() const {
    std::shared_ptr<Stream> s;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        s = stream_;
    }
    uint32_t peak = peak_.load();
    if (s) {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->peak > peak) peak = s->peak;
    }
    return peak;
}

void endStreamUsing(platform::LibraryHandle library) { objectStore.endStreamUsing(library); }

void endActiveStream() { objectStore.drain(); }

bool endActiveStreamWithin(int patienceMillis) {
    return objectStore.drainWithin(std::chrono::milliseconds(patienceMillis));
}

}  // namespace vornimp

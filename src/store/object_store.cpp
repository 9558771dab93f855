// The store (see object_store.h and, for what each file of the store holds,
// stream.h): starting a stream, ending it, the workers left behind and the
// process's exit.
#include "store/object_store.h"

#include <chrono>
#include <cstdlib>
#include <new>
#include <utility>

#include "counters/counters.h"
#include "store/stream.h"
#include "platform/never_destroyed.h"
#include "store/stream_control.h"
#include "text/format.h"

namespace vornimp {

namespace store {
constinit ExitFlag exiting;
}  // namespace store

using namespace store;

namespace {

// Command 10's -4 is no failure: the stream starts as with 0.
constexpr int32_t kNoListYet = -4;

// How long the exit hook lets a fetch in flight come out of the module before
// the module's exit-time destructors run.
constexpr auto kExitPatience = std::chrono::milliseconds(100);

// Notes the exit (or the unmapping of this library) when the exit hook never
// ran (no fetch has come back yet): a worker that comes out of the module
// then calls it no more. The one static of the library that has a destructor;
// it only sets a flag.
struct ExitNotice {
    ~ExitNotice() { exiting.store(true); }
};
ExitNotice exitNotice;

// Never destroyed: readers, the worker and converting threads may still be
// inside the store when the process exits.
platform::NeverDestroyed<ObjectStore> theStore(100);

}  // namespace

ObjectStore& objectStore = theStore.get();

std::shared_ptr<ObjectStore::Stream> ObjectStore::activeStream() const {
    std::lock_guard<std::mutex> lock(streamMutex_);
    return stream_;
}

void ObjectStore::setStream(std::shared_ptr<Stream> s) {
    std::lock_guard<std::mutex> lock(streamMutex_);
    stream_ = std::move(s);
}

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
    const std::shared_ptr<Stream> s = objectStore.activeStream();
    if (!s) return;
    s->stop();
    s->awaitWorker(kExitPatience,
                   [&] { return !(s->workerState.load() & kInModule) || (s->ended.load() & kDone); });
}

std::optional<int32_t> ObjectStore::startStream(const StreamModule& module, const char* territory,
                                                const char* code, bool flag, int32_t parameter) {
    // A stream that was not read to its end goes first: its worker must not
    // read a list that the module is about to replace.
    interrupt();
    std::unique_lock<OwnedLock> reader(readerMutex_, std::defer_lock);
    if (!reader.try_lock_for(kReaderPatience)) return std::nullopt;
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
    setStream(s);
    // Counted here and where it ends (endLocked), on the Java thread that
    // starts or ends it.
    counters::add(counters::Counter::kStreamsStarted);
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

bool ObjectStore::live(uint64_t serial) const {
    const std::shared_ptr<Stream> s = activeStream();
    return serial != 0 && s && s->serial == serial && !(s->ended.load() & kStop);
}

void ObjectStore::interrupt() {
    if (const std::shared_ptr<Stream> s = activeStream()) s->stop();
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
    setStream(nullptr);
    counters::add(counters::Counter::kStreamsEnded);
    return !leftBehind;
}

void ObjectStore::drain() {
    interrupt();
    std::unique_lock<OwnedLock> reader(readerMutex_, std::defer_lock);
    if (reader.try_lock_for(kReaderPatience)) endLocked(nullptr);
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
    // The store is never destroyed: the list's memory goes when it is empty.
    if (leftBehind_.empty()) std::vector<std::shared_ptr<Stream>>().swap(leftBehind_);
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

void ObjectStore::disownLeftBehind() {
    std::lock_guard<std::mutex> lock(streamMutex_);
    std::vector<std::shared_ptr<Stream>>().swap(leftBehind_);
}

bool ObjectStore::uses(platform::LibraryHandle library) const {
    const std::shared_ptr<Stream> s = activeStream();
    return library && s && s->module.source == library;
}

bool ObjectStore::endStreamUsingWithin(platform::LibraryHandle library, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    if (uses(library) && !drainWithin(patience) && uses(library)) return false;
    return !library || awaitLeftBehind(library, deadline);
}

bool ObjectStore::active() { return activeStream() != nullptr; }

uint32_t ObjectStore::queuedNow() const {
    const std::shared_ptr<Stream> s = activeStream();
    return s ? s->queuedNow() : 0;
}

uint32_t ObjectStore::queuedPeak() const {
    const std::shared_ptr<Stream> s = activeStream();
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

bool endActiveStreamWithin(int patienceMillis) {
    return objectStore.drainWithin(std::chrono::milliseconds(patienceMillis));
}

void disownLeftBehindWorkers() { objectStore.disownLeftBehind(); }

}  // namespace vornimp

// The hand-off between the worker and the reader (see stream.h): publishing
// an object, waiting for room and for an object, sleeping and waking.
#include <chrono>

#include "store/stream.h"

namespace vornimp {

using namespace store;

namespace {

// Spinning politely: tells the processor that this is a wait loop.
inline void cpuRelax() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

using Clock = std::chrono::steady_clock;

// Spins until `done()` holds (true) or `patience` has passed (false), from
// `start`. Each look takes the line that the other side writes on every
// object away from it, which costs that side a miss; so the looks grow
// sparser, from kFirstLook apart to kLastLook apart, the last one at the
// end of the patience.
template <typename Done>
bool spinFor(Clock::time_point start, std::chrono::microseconds patience, Done done) {
    const auto until = start + patience;
    std::chrono::microseconds gap = kFirstLook;
    for (auto now = start;; now = Clock::now()) {
        if (done()) return true;
        if (now >= until) return false;
        const auto next = now + gap < until ? now + gap : until;
        if (gap < kLastLook) gap *= 2;
        do {
            for (int k = 0; k < 8; ++k) cpuRelax();
        } while (Clock::now() < next);
    }
}

}  // namespace

void ObjectStore::Stream::stop(uint32_t workerBits) {
    // The worker's side of this handshake runs before every module call:
    // either it sees the stop, or whoever stopped it sees it inside. (A
    // worker that is done calls the module no more.)
    if (!(ended.fetch_or(kStop) & kDone)) rareSideBarrier();
    if (workerBits) workerState.fetch_or(workerBits);
    { std::lock_guard<std::mutex> lock(mutex); }
    ready.notify_all();
    room.notify_all();
}

void ObjectStore::Stream::wake(std::condition_variable& condition, bool all) {
    { std::lock_guard<std::mutex> lock(mutex); }
    if (all)
        condition.notify_all();
    else
        condition.notify_one();
}

uint32_t ObjectStore::Stream::queuedNow() const {
    const uint32_t w = written.load(std::memory_order_acquire);
    const uint32_t t = taken.load(std::memory_order_acquire);
    if (t >= w) return 0;
    return w - t < capacity ? w - t : capacity;
}

bool ObjectStore::Stream::awaitRoom(uint32_t w) {
    const auto start = Clock::now();
    const uint32_t takenBefore = taken.load();
    // What the reader has taken by the end of the wait, over the time it
    // took: what the next wait expects.
    const auto notePace = [&] {
        const uint32_t moved = taken.load() - takenBefore;
        if (moved) readerPace = (Clock::now() - start) / moved;
    };
    // Spinning first only when the reader's pace promises room for a batch
    // within kWorkerSpin: a fast reader then frees it before the worker
    // sleeps, and does not pay for waking it (a wake costs the waker
    // microseconds: more than a batch of small objects takes to hand over).
    // The pace is what the reader showed in the last wait, spun or slept.
    const uint32_t roomy = capacity - wakeBatch;  // queued at most this many: room for a batch
    const uint32_t queued = w - takenBefore;
    const uint32_t toTake = queued > roomy ? queued - roomy : 1;
    if (readerPace <= Clock::duration(kWorkerSpin) / toTake &&
        spinFor(start, kWorkerSpin, [&] { return (ended.load() & kStop) || w - taken.load() <= roomy; })) {
        notePace();
        return !(ended.load() & kStop);
    }
    std::unique_lock<std::mutex> lock(mutex);
    bool stopping = false;
    for (;;) {
        workerWaiting.store(1);
        stopping = (ended.load() & kStop) != 0;
        if (stopping || w - taken.load() <= resumeLevel) break;
        room.wait(lock);
    }
    workerWaiting.store(0);
    notePace();
    return !stopping;
}

void ObjectStore::Stream::publish(uint32_t w, uint32_t& takenSeen) {
    written.store(w, std::memory_order_release);
    if (w % wakeBatch == 0 || remaining <= 0) readyMark.store(w, std::memory_order_release);
    // The count is at most what the reader has not taken by now (takenSeen
    // may be behind), so the peak is read afresh when it may grow: on a full
    // ring, and once every kWakeBatch objects (`taken` is the reader's line,
    // written on every object: reading it costs a miss).
    if (w - takenSeen > peak.load(std::memory_order_relaxed) &&
        (w % kWakeBatch == 0 || w - takenSeen >= capacity)) {
        takenSeen = taken.load(std::memory_order_acquire);
        if (w - takenSeen > peak.load(std::memory_order_relaxed))
            peak.store(w - takenSeen, std::memory_order_relaxed);
    }
    // A sleeping reader: the reader sleeps only on an empty ring, so it has
    // taken everything before; its `taken` is current. The flag is read with
    // no fence after `written`: a reader that raised it just now, and did not
    // see this object either, is seen by the next publish or by the wake at
    // the worker's end, and looks again by itself after kRecheck.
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
    // It watches readyMark, which moves once a batch, and `written` only
    // once it has spun for kSpin. (The mark may be behind `t`.)
    const auto spinUntil = std::chrono::steady_clock::now() + kSpin;
    for (unsigned i = 1;; ++i) {
        if (ended.load() & (kStop | kDone)) return;
        if (static_cast<int32_t>(readyMark.load(std::memory_order_acquire) - t) >=
            static_cast<int32_t>(wakeBatch))
            return;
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
            ready.wait_for(lock, kRecheck);
        else if (ready.wait_until(lock, patientUntil) == std::cv_status::timeout)
            mode = kUrgent;
    }
    readerWaiting.store(kAwake);
}

}  // namespace vornimp

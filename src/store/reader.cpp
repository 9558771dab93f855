// The reader's side of the store (see stream.h): taking the next object,
// the current one, and the read-only look ahead. Everything here runs under
// the store's reader lock (a Reader).
#include "store/stream.h"

namespace vornimp {

using namespace store;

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
        // ring is free. A worker that raises its flag reads `taken` after it
        // (both seq_cst), so one of the two sees the other. `written` is read
        // only when the worker waits, and then stands still: read on every
        // object, its line would leave the worker, which writes it on every
        // object.
        s->taken.store(t + 1);
        if (s->workerWaiting.load() == 1) {
            s->writtenSeen = s->written.load();
            queued = s->writtenSeen - (t + 1);
            uint32_t sleeping = 1;
            if (queued <= s->resumeLevel && s->workerWaiting.compare_exchange_strong(sleeping, 0))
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

void ObjectStore::takeConvertedLocked(bool yes) {
    Stream* s = stream_.get();
    // Written only when it changes: the worker reads it for every object.
    if (s && s->convertAhead.load(std::memory_order_relaxed) != yes)
        s->convertAhead.store(yes, std::memory_order_relaxed);
}

uint32_t ObjectStore::positionLocked() const {
    const Stream* s = stream_.get();
    return s ? s->taken.load(std::memory_order_relaxed) - 1 : 0;
}

}  // namespace vornimp

// The prefetch worker (see stream.h): fetches the listed objects from the
// last to the first into the ring, ahead of the reader. It never touches the
// JVM.
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#define VORNIMP_PREFETCH_FOR_WRITE 1
#endif

#include "store/stream.h"
#include "text/format.h"
#include "text/report_sites.h"

namespace vornimp {

using namespace store;

namespace {

// The module load whose exit hook is registered (UINT_MAX: none yet).
constinit std::atomic<unsigned> hookedGeneration{UINT_MAX};

// Registers the exit hook once for each load of the module. Registered after
// the module has been loaded and has run its first fetch, the hook runs at
// exit before the destructors that the module registered by then.
void registerExitHook(unsigned generation) {
    unsigned seen = hookedGeneration.load();
    if (seen != generation && hookedGeneration.compare_exchange_strong(seen, generation))
        std::atexit(&ObjectStore::noteExit);
}

#if defined(VORNIMP_PREFETCH_FOR_WRITE)
// Whether the processor has PREFETCHW (asked once).
bool hasPrefetchForWrite() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & bit_PRFCHW);
}
const bool prefetchForWriteAvailable = hasPrefetchForWrite();

void prefetchLinesForWrite(const char* at, size_t bytes) {
    for (size_t offset = 0; offset < bytes; offset += kCacheLine)
        asm volatile("prefetchw %0" : : "m"(at[offset]));
}
#endif

// Asks for the lines of the slot the worker fills next, for writing, while
// the module fetches into this one: the reader on another processor read
// them last, and the next fetch would otherwise wait for each of them when it
// clears the record.
void prefetchNextSlot(const StreamSlot& slot) {
#if defined(VORNIMP_PREFETCH_FOR_WRITE)
    if (prefetchForWriteAvailable)
        prefetchLinesForWrite(reinterpret_cast<const char*>(&slot), offsetof(StreamSlot, fallbackText));
#else
    (void)slot;
#endif
}

}  // namespace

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
        // state (a handshake, this the frequent side), so an ender that finds
        // the worker outside knows that it will not go in again.
        frequentSideStore(s.workerState, kInModule);
        const bool stopping = (s.ended.load() & kStop) || exiting.load();
        // The last list entry first: remaining runs from the count down to 1.
        StreamSlot& slot = s.slots[w % s.slotCount];
        // The next slot is free when the reader has taken the object after
        // the one it held last (takenSeen is at most what it has taken).
        if (w + 1 - takenSeen < s.capacity) prefetchNextSlot(s.slots[(w + 1) % s.slotCount]);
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
        // Ahead of a reader with half of the ring still to take, the worker
        // converts what it fetched; with less, it leaves that to the reader.
        if (s.encodedArea && slot.fetched && s.convertAhead.load(std::memory_order_relaxed)) {
            if (w % kWakeBatch == 0) takenSeen = s.taken.load(std::memory_order_acquire);
            if (w - takenSeen >= s.resumeLevel) s.encodeAhead(slot, w % s.slotCount);
        }
        ++w;
        --s.remaining;
        s.publish(w, takenSeen);
    }
    s.ended.fetch_or(kDone);
    s.wake(s.ready, true);
    s.finished.notify_all();
}

void ObjectStore::Stream::encodeAhead(StreamSlot& slot, uint32_t index) {
    unsigned char* out = encodedArea.get() + static_cast<size_t>(index) * kEncodedBytes;
    const size_t n = module.encodeAhead(slot.record, out, kEncodedBytes);
    if (n == 0 || n > kEncodedBytes) return;
    slot.holder.encoded = out;
    slot.holder.encodedBytes = n;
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
    // The module fills the status and the eight parts. The identifier for a
    // failure is copied from the list: read back from the record just
    // written, it would wait until the record's lines (last read by the
    // reader, on another processor) are this thread's again.
    char identifier[sizeof record.identifier];
    setField(identifier, listed.identifier);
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

}  // namespace vornimp

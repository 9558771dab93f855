#include "builder/chunk_pool.h"

#include <atomic>
#include <new>

#include "counters/counters.h"

namespace vornimp::builder {
namespace {

// A free chunk sits in one of the slots; one in use sits in none. There are
// as many slots as chunks can exist, so a chunk given back always finds an
// empty slot.
std::atomic<unsigned char*> freeSlots[kMaxChunks];
std::atomic<int> allocated{0};
// Chunks out now, for the pool's peak (a counter).
std::atomic<int> inUse{0};

// `chunk`, handed out.
unsigned char* out(unsigned char* chunk) {
    const int now = inUse.fetch_add(1, std::memory_order_relaxed) + 1;
    counters::raiseTo(counters::Counter::kChunkPoolPeak, static_cast<uint64_t>(now));
    return chunk;
}

}  // namespace

unsigned char* takeChunk() {
    for (auto& slot : freeSlots) {
        if (!slot.load(std::memory_order_relaxed)) continue;
        if (unsigned char* chunk = slot.exchange(nullptr, std::memory_order_acquire)) return out(chunk);
    }
    if (allocated.fetch_add(1, std::memory_order_relaxed) >= kMaxChunks) {
        allocated.fetch_sub(1, std::memory_order_relaxed);
        return nullptr;
    }
    unsigned char* chunk = new (std::nothrow) unsigned char[kChunkBytes];
    if (!chunk) {
        allocated.fetch_sub(1, std::memory_order_relaxed);
        return nullptr;
    }
    return out(chunk);
}

void giveBackChunk(unsigned char* chunk) {
    inUse.fetch_sub(1, std::memory_order_relaxed);
    // At most kMaxChunks - 1 other chunks are free while this one is out, so
    // a pass finds an empty slot unless others fill it first; they can do
    // that only with chunks that were out too, so this ends.
    for (;;) {
        for (auto& slot : freeSlots) {
            unsigned char* empty = nullptr;
            if (slot.compare_exchange_strong(empty, chunk, std::memory_order_release,
                                             std::memory_order_relaxed))
                return;
        }
    }
}

void freeChunks() {
    for (auto& slot : freeSlots) {
        unsigned char* chunk = slot.exchange(nullptr, std::memory_order_acquire);
        if (!chunk) continue;
        delete[] chunk;
        allocated.fetch_sub(1, std::memory_order_relaxed);
    }
}

int chunksAllocated() { return allocated.load(std::memory_order_relaxed); }

}  // namespace vornimp::builder

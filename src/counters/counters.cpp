#include "counters/counters.h"

namespace vornimp::counters {

// A count is one instruction on every target (on 32-bit x86 a locked
// compare-exchange of 8 bytes): no lock, nothing of a runtime library.
static_assert(std::atomic_ref<uint64_t>::is_always_lock_free);
static_assert(std::atomic_ref<uint64_t>::required_alignment <= 8);

namespace {

// The counts while no MBean shows them (before it is registered, when it
// cannot be, after the unload). Trivially destructible, like `slots`: a
// thread may count while the process exits.
alignas(8) constinit uint64_t ownStorage[kCounterCount] = {};

}  // namespace

constinit std::atomic<uint64_t*> slots{ownStorage};

void raiseTo(Counter counter, uint64_t value) {
    std::atomic_ref<uint64_t> word(slots.load(std::memory_order_relaxed)[static_cast<size_t>(counter)]);
    uint64_t seen = word.load(std::memory_order_relaxed);
    while (seen < value && !word.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {}
}

uint64_t value(Counter counter) {
    return std::atomic_ref<uint64_t>(slots.load(std::memory_order_relaxed)[static_cast<size_t>(counter)])
        .load(std::memory_order_relaxed);
}

void keepIn(uint64_t* words) { slots.store(words ? words : ownStorage, std::memory_order_relaxed); }

}  // namespace vornimp::counters

// Store-then-load handshakes between a frequent side and a rare one: a reader
// leaves the reader lock on every object and another thread sleeps on it
// rarely; the worker marks itself inside the module before every fetch and a
// stream is stopped once.
//
// Each side stores its own flag and then loads the other's, and one of the
// two must see the other: a thread about to sleep must see what would have
// woken it, or its waker must see that it sleeps. That needs a full fence
// between the store and the load on both sides, and a full fence waits until
// every store before it has reached the cache: on the reader's side, the
// stores of the conversion just made; on the worker's, those of the object
// just fetched, into lines that the reader on another processor read last.
//
// With a barrier on every running thread of the process (the platform's
// process barrier), the frequent side needs only a compiler barrier: the rare
// side's barrier makes the frequent side's store visible if it came first,
// and otherwise the frequent side's load comes after it and sees the rare
// side's store. Where the system has no such barrier, both sides store and
// load with seq_cst, which orders them. The barrier costs the rare side tens
// of microseconds in a virtual machine, so it is only for what happens at
// most a few times a stream.
//
// A sleep on the reader lock is a bounded wait besides (it looks again every
// kRecheck), so that a barrier the system failed to make delays a wake-up
// instead of losing it.
#pragma once
#include <atomic>
#include <chrono>

#include "platform/process_barrier.h"

namespace vornimp::store {

// How long a sleeper that might be missed (on the reader lock, or a reader
// on an empty ring, see stream.h) sleeps before it looks again by itself.
constexpr auto kRecheck = std::chrono::milliseconds(10);

// Whether the system offers the process barrier (asked once).
inline bool asymmetricHandshakes() {
    static const bool available = platform::processBarrierAvailable();
    return available;
}

// How the reader and the worker hand objects over, as the library says at
// load (vornimp.stream.handoff): without a process-wide barrier every object
// costs both sides a fence.
inline const char* handoffDescription() {
    return asymmetricHandshakes()
               ? "process barrier: no fence on the path of an object"
               : "a fence for every object: the system offers no process-wide memory barrier";
}

// The frequent side's store of its flag, before it loads the other side's
// flag (seq_cst).
template <typename T, typename V>
inline void frequentSideStore(std::atomic<T>& flag, V value) {
    if (asymmetricHandshakes()) {
        flag.store(value, std::memory_order_release);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
        flag.store(value);
    }
}

// Between the rare side's store of its flag (seq_cst) and its load of the
// other side's (seq_cst).
inline void rareSideBarrier() {
    if (asymmetricHandshakes()) platform::processBarrier();
}

}  // namespace vornimp::store

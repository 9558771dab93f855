// The store's reader lock: a lock that knows the thread holding it and is
// only ever waited for a bounded time (it has no lock() without a bound: its
// holder may be inside the module or a server's constructor for ever). The
// owner is an atomic; a thread that finds the lock taken sleeps on a
// condition variable. Leaving the lock and sleeping on it are a handshake
// (handshake.h): the owner leaves it on every object, a thread sleeps on it
// rarely.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "store/handshake.h"

namespace vornimp {

class OwnedLock {
public:
    // A waiter looks at the lock by itself every `recheck` too.
    explicit OwnedLock(std::chrono::milliseconds recheck = store::kRecheck) : recheck_(recheck) {}

    template <typename Duration>
    bool try_lock_for(Duration patience) {
        if (tryTake()) return true;
        const auto until = std::chrono::steady_clock::now() + patience;
        std::unique_lock<std::mutex> l(mutex_);
        waiters_.fetch_add(1);
        store::rareSideBarrier();
        bool taken = tryTake();
        for (auto now = std::chrono::steady_clock::now(); !taken && now < until;
             now = std::chrono::steady_clock::now()) {
            free_.wait_until(l, now + recheck_ < until ? now + recheck_ : until);
            taken = tryTake();
        }
        waiters_.fetch_sub(1);
        return taken;
    }
    void unlock() {
        // A waiter counts itself under the mutex before it looks at the owner
        // once more and waits: either it sees the lock free, or this sees it.
        store::frequentSideStore(owner_, std::thread::id());
        if (waiters_.load() == 0) return;
        { std::lock_guard<std::mutex> l(mutex_); }
        free_.notify_one();
    }
    bool heldByThisThread() const {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    // Free while the owner is no thread. Taking it is one atomic operation
    // and leaving it a plain store while nobody waits: a reader takes it for
    // every object.
    bool tryTake() {
        std::thread::id none;
        return owner_.compare_exchange_strong(none, std::this_thread::get_id());
    }
    const std::chrono::milliseconds recheck_;
    std::atomic<std::thread::id> owner_{};
    std::atomic<uint32_t> waiters_{0};
    std::mutex mutex_;
    std::condition_variable free_;
};

}  // namespace vornimp

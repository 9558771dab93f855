// The store's reader lock: a mutex that knows the thread holding it and can
// be waited for a bounded time (a mutex and a condition variable, which every
// tool understands).
#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vornimp {

class OwnedLock {
public:
    void lock() {
        std::unique_lock<std::mutex> l(mutex_);
        free_.wait(l, [&] { return !held_; });
        take();
    }
    template <typename Duration>
    bool try_lock_for(Duration patience) {
        std::unique_lock<std::mutex> l(mutex_);
        if (!free_.wait_for(l, patience, [&] { return !held_; })) return false;
        take();
        return true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> l(mutex_);
            held_ = false;
            owner_ = std::thread::id();
        }
        free_.notify_one();
    }
    bool heldByThisThread() const {
        std::lock_guard<std::mutex> l(mutex_);
        return held_ && owner_ == std::this_thread::get_id();
    }

private:
    void take() {
        held_ = true;
        owner_ = std::this_thread::get_id();
    }
    mutable std::mutex mutex_;
    std::condition_variable free_;
    bool held_ = false;
    std::thread::id owner_;
};

}  // namespace vornimp

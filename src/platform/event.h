// A manual-reset event: once set it stays signalled until reset.
#pragma once
#include <condition_variable>
#include <mutex>

namespace vornimp::platform {

// Threads block in wait() until another calls set(); one mutex guards the flag, so a set() made
// before the wait is not lost.
class ManualResetEvent {
public:
    void set() {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
        cv_.notify_all();
    }
    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = false;
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // A spurious wakeup, or a reset() that takes the lock first, sends the thread back to
        // sleep.
        cv_.wait(lock, [this] { return signalled_; });
    }
    bool isSet() {
        std::lock_guard<std::mutex> lock(mutex_);
        return signalled_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

}  // namespace vornimp::platform

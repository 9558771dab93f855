// A value resolved on first use and shared by every thread afterwards: the
// class references and member ids the library looks up once per process.
//
// The first caller runs the resolver under a mutex; every later caller sees the
// published flag (acquire) and reads the value without locking. A resolver
// that fails publishes nothing, so the next caller tries again. reset() makes
// the value unresolved again; it must not run while any thread may still read
// the value (the library resets only at unload, when no native is running).
//
// Knows nothing of JNI, so that it can be tested on its own.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/never_destroyed.h"

namespace vornimp {

template <typename T>
class LazyResolution {
public:
    LazyResolution() = default;
    LazyResolution(const LazyResolution&) = delete;
    LazyResolution& operator=(const LazyResolution&) = delete;

    // The resolved value, resolving it first if needed: `resolver()` returns
    // std::optional<T>, empty on failure. Null when the resolution failed.
    // The resolver runs with the mutex held: at most one runs at a time, and
    // it must not resolve this same value again.
    template <typename Resolver>
    const T* get(Resolver&& resolver) {
        if (resolved_.load(std::memory_order_acquire)) return &value_;
        std::lock_guard<std::mutex> lock(*mutex_);
        if (resolved_.load(std::memory_order_relaxed)) return &value_;
        std::optional<T> resolved = std::forward<Resolver>(resolver)();
        if (!resolved) return nullptr;
        value_ = std::move(*resolved);
        resolved_.store(true, std::memory_order_release);
        return &value_;
    }

    // Unresolved again: `releaser(T&)` gets the value first, if there is one.
    template <typename Releaser>
    void reset(Releaser&& releaser) {
        std::lock_guard<std::mutex> lock(*mutex_);
        if (!resolved_.load(std::memory_order_relaxed)) return;
        resolved_.store(false, std::memory_order_release);
        std::forward<Releaser>(releaser)(value_);
        value_ = T{};
    }

    bool resolved() const { return resolved_.load(std::memory_order_acquire); }

    // The value as it stands: T{} while unresolved. Without synchronisation of
    // its own: read it only after get() succeeded on this thread.
    const T& value() const { return value_; }

private:
    std::atomic<bool> resolved_{false};
    // Never destroyed, so that the value's owner is trivially destructible
    // wherever the mutex is not (MinGW's): a descriptor is never destroyed
    // under a thread that converts.
    platform::NeverDestroyed<std::mutex> mutex_;
    T value_{};
};

}  // namespace vornimp

// Storage for the library's process-wide state that is constructed once and
// never destroyed.
//
// At process exit the C++ runtime runs the destructors of every static object
// while other threads may still be inside the library: readers waiting for an
// object, the prefetch worker inside the module, threads converting or in a
// server's constructor. A condition variable or mutex destroyed under a
// waiter hangs the exit (glibc's pthread_cond_destroy waits for its waiters),
// and on Windows FreeLibrary runs the destructors under the loader lock. So
// whatever a thread may still use lives here: its destructor never runs, and
// what must be released when the library is unloaded is released by
// JNI_OnUnload instead. The wrapper itself is trivially destructible, so the
// compiler registers nothing to run at exit.
#pragma once
#include <new>
#include <type_traits>
#include <utility>

namespace vornimp::platform {

template <typename T>
class NeverDestroyed {
public:
    template <typename... Args>
    explicit NeverDestroyed(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    const T& get() const { return *std::launder(reinterpret_cast<const T*>(storage_)); }
    T* operator->() { return &get(); }
    const T* operator->() const { return &get(); }
    T& operator*() { return get(); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace vornimp::platform

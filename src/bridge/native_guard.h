// No C++ exception may cross a native method's boundary: an allocation
// failure inside the library becomes the method's neutral value.
#pragma once
#include <new>

namespace vornimp {

template <typename R, typename F>
inline R guarded(R neutral, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return neutral;
    }
}

template <typename F>
inline void guarded(F&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace vornimp

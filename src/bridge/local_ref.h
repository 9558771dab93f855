// RAII for JNI local references: deleted when the owner goes, unless released.
#pragma once
#include <jni.h>

#include <utility>

namespace vornimp {

template <typename T = jobject>
class LocalRef {
public:
    LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    explicit LocalRef(JNIEnv* env) : env_(env), ref_(nullptr) {}
    ~LocalRef() { reset(); }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    LocalRef(LocalRef&& other) noexcept : env_(other.env_), ref_(other.release()) {}
    LocalRef& operator=(LocalRef&& other) noexcept {
        if (this != &other) {
            reset(other.release());
            env_ = other.env_;
        }
        return *this;
    }

    T get() const { return ref_; }
    // Gives up ownership: the caller deletes the reference (or returns it to Java).
    [[nodiscard]] T release() { return std::exchange(ref_, nullptr); }
    // Deletes the reference held and takes `ref` instead.
    void reset(T ref = nullptr) {
        if (ref_ && ref_ != ref) env_->DeleteLocalRef(ref_);
        ref_ = ref;
    }
    explicit operator bool() const { return ref_ != nullptr; }

private:
    JNIEnv* env_;
    T ref_;
};

}  // namespace vornimp

// Writing constructor arguments in order, for the descriptors whose arguments
// include strings and nested arrays.
//
// Once a step fails with an exception pending (the JVM could not make a
// string or an array), every later reference argument stays null and no more
// JNI calls are made; the descriptor base then builds no object and deletes
// the references made so far.
#pragma once
#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bridge/cached_java_class.h"
#include "bridge/text.h"

namespace vornimp {

class ArgumentList {
public:
    ArgumentList(JNIEnv* env, jvalue* args, int count) : env_(env), next_(args) {
        std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(count));
    }

    // A native text field (codes and identifiers too), decoded through the
    // code page.
    template <size_t N>
    ArgumentList& text(const char (&field)[N]) {
        if (ok_) settle(next_->l = toJavaString(env_, field, N));
        ++next_;
        return *this;
    }

    // A nested array: null for an empty part, never an empty Java array.
    ArgumentList& array(CachedJavaClass& descriptor, const void* records, int32_t count) {
        if (ok_) settle(next_->l = descriptor.createObjectArray(env_, records, count));
        ++next_;
        return *this;
    }

    ArgumentList& d(double value) {
        (next_++)->d = value;
        return *this;
    }
    ArgumentList& i(int32_t value) {
        (next_++)->i = value;
        return *this;
    }
    ArgumentList& j(int64_t value) {
        (next_++)->j = value;
        return *this;
    }
    ArgumentList& z(bool value) {
        (next_++)->z = value ? JNI_TRUE : JNI_FALSE;
        return *this;
    }
    ArgumentList& b(int8_t value) {
        (next_++)->b = value;
        return *this;
    }

private:
    // A null result is either a legitimate null (an empty part) or a failure
    // with an exception pending; only the check on null tells them apart.
    void settle(jobject made) {
        if (!made) ok_ = !env_->ExceptionCheck();
    }

    JNIEnv* env_;
    jvalue* next_;
    bool ok_ = true;
};

}  // namespace vornimp

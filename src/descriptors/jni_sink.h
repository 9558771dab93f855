// The JNI sink: a conversion's constructor arguments as jvalues, for
// NewObjectA. Texts become Java strings, nested arrays Java arrays built
// through their own descriptors.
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
#include <type_traits>

#include "bridge/cached_java_class.h"
#include "bridge/text.h"

// The address of a record's field, for the sinks' d(): a double is copied as
// its bytes (a packed field cannot be bound to a reference, and a double
// passed by value on 32-bit x86 may go through the x87 unit, which quietens a
// signalling NaN).
#define VORNIMP_FIELD_BYTES(record, field)               \
    (reinterpret_cast<const unsigned char*>(&(record)) + \
     offsetof(std::remove_cvref_t<decltype(record)>, field))

namespace vornimp {

class JniSink {
public:
    JniSink(JNIEnv* env, jvalue* args, int count) : env_(env), next_(args) {
        std::memset(args, 0, sizeof(jvalue) * static_cast<size_t>(count));
    }

    // A native text field (codes and identifiers too), decoded through the
    // code page.
    template <size_t N>
    void text(const char (&field)[N]) {
        if (ok_) settle(next_->l = toJavaString(env_, field, N));
        ++next_;
    }

    // A nested array: null for an empty part, never an empty Java array.
    void array(CachedJavaClass& descriptor, const void* records, int32_t count) {
        if (ok_) settle(next_->l = descriptor.createObjectArray(env_, records, count));
        ++next_;
    }

    // The class is chosen by the descriptor (constructedBy): nothing to write.
    void variant(int) {}

    // A byte argument whose value is set later (setByte), once the arguments
    // after it are made; it stays 0 when it is not.
    jvalue* byteLater() { return next_++; }
    void setByte(jvalue* slot, int8_t value) { slot->b = value; }
    // Whether every step so far succeeded.
    bool intact() const { return ok_; }

    void d(const unsigned char* bytes) { std::memcpy(&(next_++)->d, bytes, sizeof(double)); }
    void i(int32_t value) { (next_++)->i = value; }
    void j(int64_t value) { (next_++)->j = value; }
    void z(bool value) { (next_++)->z = value ? JNI_TRUE : JNI_FALSE; }
    void b(int8_t value) { (next_++)->b = value; }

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

// The JNI definition of a descriptor's fillArguments, from its write. (It
// also defines the mark that registry.cpp asks for, so that a row without
// its conversion fails the link naming this macro.)
#define VORNIMP_JNI_CONVERSION(Type)                                                \
    void Type::fillArguments(JNIEnv* env, const void* record, jvalue* args) const { \
        JniSink sink(env, args, argumentCount());                                   \
        write(sink, *static_cast<const Record*>(record));                           \
    }                                                                               \
    const int Type##_needs_VORNIMP_JNI_CONVERSION_in_its_family_cpp = 0;

}  // namespace vornimp

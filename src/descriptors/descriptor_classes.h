// Every descriptor class of the library, generated from the table
// (descriptor_table.h) and named after the Java class it builds; the instances
// live in registry.cpp.
//
// A class's conversion is its static `write` template: the constructor
// arguments made from one record, in constructor order, written to a sink.
// The JNI sink (jni_sink.h) makes them into jvalues for NewObjectA; the
// builder's sink writes them into a buffer that a Java class turns into the
// same objects. Both run the one `write`, so the two ways cannot drift.
#pragma once
#include <vornimp/module_abi.h>

#include "bridge/cached_java_class.h"
#include "descriptors/descriptor_table.h"
#include "store/object_store.h"

namespace vornimp {

// The eight text classes, in the order of their rows in the table. Which one a
// record builds depends on its point count, reference point and padding flag.
enum TextVariant {
    kLinear = 0,
    kLinearReferenced,
    kLinearReferencedPadded,
    kLinearPadded,
    kCurved,
    kCurvedReferenced,
    kCurvedReferencedPadded,
    kCurvedPadded,
    kTextVariantCount
};
TextVariant textVariantOf(const TextRecord& text);

// What one descriptor class has besides the table's columns: nothing, except
// for texts.
template <typename Descriptor>
class DescriptorExtras : public CachedJavaClass {
public:
    using CachedJavaClass::CachedJavaClass;

protected:
    ~DescriptorExtras() = default;
};

// A text record builds an object of one of the variant classes; the base
// class's own constructor is never called.
class TextJClass;
template <>
class DescriptorExtras<TextJClass> : public CachedJavaClass {
public:
    using CachedJavaClass::CachedJavaClass;
    enum { kVariantCount = kTextVariantCount };
    static TextVariant variantOf(const TextRecord& text) { return textVariantOf(text); }
    CachedJavaClass& constructedBy(const void* record) override;

protected:
    ~DescriptorExtras() = default;
};

#define VORNIMP_DECLARE_DESCRIPTOR(Type, instance, RecordType, className, signature, path) \
    class Type final : public DescriptorExtras<Type> {                                     \
    public:                                                                                \
        using Record = RecordType;                                                         \
        using DescriptorExtras<Type>::DescriptorExtras;                                    \
        template <typename Sink>                                                           \
        static void write(Sink& sink, const Record& record);                               \
        void fillArguments(JNIEnv* env, const void* record, jvalue* args) const override;  \
        const void* elementAt(const void* array, int32_t index) const override {           \
            return recordAt(array, index, sizeof(Record));                                 \
        }                                                                                  \
    };
VORNIMP_DESCRIPTOR_TABLE(VORNIMP_DECLARE_DESCRIPTOR, VORNIMP_TABLE_NOTHING, VORNIMP_DECLARE_DESCRIPTOR)
#undef VORNIMP_DECLARE_DESCRIPTOR

}  // namespace vornimp

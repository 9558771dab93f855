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

#include <array>
#include <iterator>

#include "bridge/cached_java_class.h"
#include "descriptors/descriptor_table.h"
#include "store/object_store.h"

namespace vornimp {

// The text classes, in the order of their VARIANT rows in the table: which
// one a record builds depends on whether it has points (curved), a reference
// point and padding, as each row's flags say.
struct TextVariantFlags {
    bool curved;
    bool referenced;
    bool padded;
};
#define VORNIMP_VARIANT_FLAGS(index, curved, referenced, padded, className, signature, path) \
    TextVariantFlags{curved != 0, referenced != 0, padded != 0},
inline constexpr TextVariantFlags kTextVariantFlags[] = {
    VORNIMP_DESCRIPTOR_TABLE(VORNIMP_TABLE_NOTHING, VORNIMP_VARIANT_FLAGS, VORNIMP_TABLE_NOTHING)};
#undef VORNIMP_VARIANT_FLAGS
inline constexpr int kTextVariantCount = static_cast<int>(std::size(kTextVariantFlags));

// A variant's index: its row's index in the table.
using TextVariant = int;

// The variant of each combination of the three flags (curved, referenced,
// padded as bits 2, 1, 0), from the rows; every combination has one row.
inline constexpr int variantKey(const TextVariantFlags& f) {
    return (f.curved ? 4 : 0) | (f.referenced ? 2 : 0) | (f.padded ? 1 : 0);
}
inline constexpr std::array<TextVariant, 8> kVariantOfFlags = [] {
    std::array<TextVariant, 8> byKey{-1, -1, -1, -1, -1, -1, -1, -1};
    for (int v = 0; v < kTextVariantCount; ++v) byKey[variantKey(kTextVariantFlags[v])] = v;
    return byKey;
}();
static_assert(
    kTextVariantCount == 8 &&
        [] {
            for (TextVariant v : kVariantOfFlags)
                if (v < 0) return false;
            return true;
        }(),
    "every combination of a text's flags has exactly one VARIANT row");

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

// Defined by VORNIMP_JNI_CONVERSION (jni_sink.h) with a row's JNI path.
#define VORNIMP_DECLARE_CONVERSION_MARK(Type, instance, RecordType, className, signature, path) \
    extern const int Type##_needs_VORNIMP_JNI_CONVERSION_in_its_family_cpp;
VORNIMP_DESCRIPTOR_TABLE(VORNIMP_DECLARE_CONVERSION_MARK, VORNIMP_TABLE_NOTHING,
                         VORNIMP_DECLARE_CONVERSION_MARK)
#undef VORNIMP_DECLARE_CONVERSION_MARK

}  // namespace vornimp

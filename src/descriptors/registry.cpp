// Descriptor instances, constructed when the library is mapped.
#include "descriptors/registry.h"

#include <cstddef>
#include <iterator>

namespace vornimp {

#define VORNIMP_DEFINE_DESCRIPTOR(Type, instance, Record, className, signature) \
    Type instance(className, signature);
VORNIMP_DESCRIPTOR_TABLE(VORNIMP_DEFINE_DESCRIPTOR, VORNIMP_TABLE_NOTHING, VORNIMP_DEFINE_DESCRIPTOR)
#undef VORNIMP_DEFINE_DESCRIPTOR

#define VORNIMP_VARIANT_DESCRIPTOR(index, className, signature) {className, signature},
TextJClass textVariants[kTextVariantCount] = {
    VORNIMP_DESCRIPTOR_TABLE(VORNIMP_TABLE_NOTHING, VORNIMP_VARIANT_DESCRIPTOR, VORNIMP_TABLE_NOTHING)};
#undef VORNIMP_VARIANT_DESCRIPTOR

// Each variant row sits at its own index, as textVariantOf numbers them.
#define VORNIMP_VARIANT_INDEX(index, className, signature) index,
constexpr int kVariantRows[] = {
    VORNIMP_DESCRIPTOR_TABLE(VORNIMP_TABLE_NOTHING, VORNIMP_VARIANT_INDEX, VORNIMP_TABLE_NOTHING)};
#undef VORNIMP_VARIANT_INDEX
static_assert(std::size(kVariantRows) == kTextVariantCount);
constexpr bool inIndexOrder() {
    for (size_t i = 0; i < std::size(kVariantRows); ++i)
        if (kVariantRows[i] != static_cast<int>(i)) return false;
    return true;
}
static_assert(inIndexOrder());

#define VORNIMP_EAGER_ENTRY(Type, instance, Record, className, signature) &instance,
#define VORNIMP_VARIANT_ENTRY(index, className, signature) &textVariants[index],
CachedJavaClass* const loadOrder[kLoadOrderSize] = {
    VORNIMP_DESCRIPTOR_TABLE(VORNIMP_EAGER_ENTRY, VORNIMP_VARIANT_ENTRY, VORNIMP_TABLE_NOTHING)};
#undef VORNIMP_EAGER_ENTRY
#undef VORNIMP_VARIANT_ENTRY

}  // namespace vornimp

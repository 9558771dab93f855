// Descriptor instances, constructed when the library is mapped.
#include "descriptors/registry.h"

#include <cstddef>
#include <iterator>
#include <type_traits>

namespace vornimp {

// Trivially destructible, so that nothing destroys a descriptor at exit while
// another thread converts through it.
#define VORNIMP_DEFINE_DESCRIPTOR(Type, instance, Record, className, signature, path) \
    static_assert(std::is_trivially_destructible_v<Type>);                            \
    Type instance(className, signature);
VORNIMP_DESCRIPTOR_TABLE(VORNIMP_DEFINE_DESCRIPTOR, VORNIMP_TABLE_NOTHING, VORNIMP_DEFINE_DESCRIPTOR)
#undef VORNIMP_DEFINE_DESCRIPTOR

// Every row's JNI path is defined (VORNIMP_JNI_CONVERSION): a row without it
// fails the link naming the macro.
#define VORNIMP_CONVERSION_MARK(Type, instance, Record, className, signature, path) \
    &Type##_needs_VORNIMP_JNI_CONVERSION_in_its_family_cpp,
extern const int* const conversionMarks[];
const int* const conversionMarks[] = {
    VORNIMP_DESCRIPTOR_TABLE(VORNIMP_CONVERSION_MARK, VORNIMP_TABLE_NOTHING, VORNIMP_CONVERSION_MARK)};
#undef VORNIMP_CONVERSION_MARK

#define VORNIMP_VARIANT_DESCRIPTOR(index, curved, referenced, padded, className, signature, path) \
    {className, signature},
TextJClass textVariants[kTextVariantCount] = {
    VORNIMP_DESCRIPTOR_TABLE(VORNIMP_TABLE_NOTHING, VORNIMP_VARIANT_DESCRIPTOR, VORNIMP_TABLE_NOTHING)};
#undef VORNIMP_VARIANT_DESCRIPTOR

// Each variant row sits at its own index, as textVariantOf numbers them.
#define VORNIMP_VARIANT_INDEX(index, curved, referenced, padded, className, signature, path) index,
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

#define VORNIMP_ENTRY(Type, instance, Record, className, signature, path) &instance,
#define VORNIMP_VARIANT_ENTRY(index, curved, referenced, padded, className, signature, path) \
    &textVariants[index],
CachedJavaClass* const loadOrder[kLoadOrderSize] = {
    VORNIMP_DESCRIPTOR_TABLE(VORNIMP_ENTRY, VORNIMP_VARIANT_ENTRY, VORNIMP_TABLE_NOTHING)};
CachedJavaClass* const everyDescriptor[kDescriptorCount] = {
    VORNIMP_DESCRIPTOR_TABLE(VORNIMP_ENTRY, VORNIMP_VARIANT_ENTRY, VORNIMP_ENTRY)};
#undef VORNIMP_ENTRY
#undef VORNIMP_VARIANT_ENTRY

#define VORNIMP_BUILT_ENTRY(Type, instance, Record, className, signature, path) \
    VORNIMP_PATH_##path(&instance, )
#define VORNIMP_BUILT_VARIANT(index, curved, referenced, padded, className, signature, path) \
    VORNIMP_PATH_##path(&textVariants[index], )
CachedJavaClass* const builtByBuilder[kBuiltCount] = {
    VORNIMP_DESCRIPTOR_TABLE(VORNIMP_BUILT_ENTRY, VORNIMP_BUILT_VARIANT, VORNIMP_BUILT_ENTRY)};
#undef VORNIMP_BUILT_ENTRY
#undef VORNIMP_BUILT_VARIANT

}  // namespace vornimp

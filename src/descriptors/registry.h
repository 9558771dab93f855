// The process-global descriptor instances, the order in which library load
// resolves them, every descriptor (what unload releases) and the classes the
// Java builder constructs; all generated from the table (descriptor_table.h).
#pragma once
#include "descriptors/descriptor_classes.h"

namespace vornimp {

#define VORNIMP_EXTERN_DESCRIPTOR(Type, instance, Record, className, signature, path) extern Type instance;
VORNIMP_DESCRIPTOR_TABLE(VORNIMP_EXTERN_DESCRIPTOR, VORNIMP_TABLE_NOTHING, VORNIMP_EXTERN_DESCRIPTOR)
#undef VORNIMP_EXTERN_DESCRIPTOR

// The variant classes of texts, indexed by TextVariant.
extern TextJClass textVariants[kTextVariantCount];

#define VORNIMP_COUNT_ROW(...) +1
inline constexpr int kLoadOrderSize =
    0 VORNIMP_DESCRIPTOR_TABLE(VORNIMP_COUNT_ROW, VORNIMP_COUNT_ROW, VORNIMP_TABLE_NOTHING);
inline constexpr int kDescriptorCount =
    0 VORNIMP_DESCRIPTOR_TABLE(VORNIMP_COUNT_ROW, VORNIMP_COUNT_ROW, VORNIMP_COUNT_ROW);
#undef VORNIMP_COUNT_ROW

// What library load resolves, in the table's order (the lazy rows are not in it).
extern CachedJavaClass* const loadOrder[kLoadOrderSize];

// Every row, the lazy ones too, in the table's order: what unload releases.
extern CachedJavaClass* const everyDescriptor[kDescriptorCount];

// The path column as a filter: a BUILDER row keeps its arguments, a JNI row
// drops them.
#define VORNIMP_PATH_BUILDER(...) __VA_ARGS__
#define VORNIMP_PATH_JNI(...)

#define VORNIMP_COUNT_BUILT(Type, instance, Record, className, signature, path) VORNIMP_PATH_##path(+1)
#define VORNIMP_COUNT_BUILT_VARIANT(index, curved, referenced, padded, className, signature, path) \
    VORNIMP_PATH_##path(+1)
inline constexpr int kBuiltCount =
    0 VORNIMP_DESCRIPTOR_TABLE(VORNIMP_COUNT_BUILT, VORNIMP_COUNT_BUILT_VARIANT, VORNIMP_COUNT_BUILT);
#undef VORNIMP_COUNT_BUILT
#undef VORNIMP_COUNT_BUILT_VARIANT

// The BUILDER rows, in the table's order: every class the Java builder
// constructs.
extern CachedJavaClass* const builtByBuilder[kBuiltCount];

}  // namespace vornimp

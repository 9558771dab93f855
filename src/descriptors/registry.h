// The process-global descriptor instances, and the order in which library
// load resolves them; all generated from the table (descriptor_table.h).
#pragma once
#include "descriptors/descriptor_classes.h"

namespace vornimp {

#define VORNIMP_EXTERN_DESCRIPTOR(Type, instance, Record, className, signature) extern Type instance;
VORNIMP_DESCRIPTOR_TABLE(VORNIMP_EXTERN_DESCRIPTOR, VORNIMP_TABLE_NOTHING, VORNIMP_EXTERN_DESCRIPTOR)
#undef VORNIMP_EXTERN_DESCRIPTOR

// The variant classes of texts, indexed by TextVariant.
extern TextJClass textVariants[kTextVariantCount];

#define VORNIMP_COUNT_ROW(...) +1
inline constexpr int kLoadOrderSize =
    0 VORNIMP_DESCRIPTOR_TABLE(VORNIMP_COUNT_ROW, VORNIMP_COUNT_ROW, VORNIMP_TABLE_NOTHING);
#undef VORNIMP_COUNT_ROW

// What library load resolves, in the table's order (the lazy rows are not in it).
extern CachedJavaClass* const loadOrder[kLoadOrderSize];

}  // namespace vornimp

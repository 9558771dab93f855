// Map objects and their drawing: the JNI side of the conversions in
// map_objects.h, and the choice of a text's class.
#include "descriptors/map_objects.h"

namespace vornimp {

TextVariant textVariantOf(const TextRecord& text) {
    return kVariantOfFlags[variantKey({!textIsLinear(text), textIsReferenced(text), textIsPadded(text)})];
}

// One object of the variant class the record calls for. The base class's own
// constructor is never called.
CachedJavaClass& DescriptorExtras<TextJClass>::constructedBy(const void* record) {
    return textVariants[textVariantOf(*static_cast<const TextRecord*>(record))];
}

VORNIMP_JNI_CONVERSION(KartexObjectJClass)
VORNIMP_JNI_CONVERSION(PointExt2DJClass)
VORNIMP_JNI_CONVERSION(EdgeJClass)
VORNIMP_JNI_CONVERSION(HatchJClass)
VORNIMP_JNI_CONVERSION(SymbolJClass)
VORNIMP_JNI_CONVERSION(TextJClass)

}  // namespace vornimp

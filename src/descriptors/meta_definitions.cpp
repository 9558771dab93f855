// Code definitions: the JNI side of the conversions in
// meta_definitions.h.
#include "descriptors/meta_definitions.h"

namespace vornimp {

VORNIMP_JNI_CONVERSION(AttributeDefinitionJClass)
VORNIMP_JNI_CONVERSION(RelationDefinitionJClass)
VORNIMP_JNI_CONVERSION(CodeConfigurationJClass)
VORNIMP_JNI_CONVERSION(CodeDefinitionJClass)

}  // namespace vornimp

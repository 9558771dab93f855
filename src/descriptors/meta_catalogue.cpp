// Configurations and the code catalogue: the JNI side of the conversions in
// meta_catalogue.h.
#include "descriptors/meta_catalogue.h"

namespace vornimp {

VORNIMP_JNI_CONVERSION(ConfigurationJClass)
VORNIMP_JNI_CONVERSION(CodeInfoExtJClass)
VORNIMP_JNI_CONVERSION(CodeInfoJClass)

}  // namespace vornimp

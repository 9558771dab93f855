// Object status: the JNI side of the conversions in
// meta_status.h.
#include "descriptors/meta_status.h"

namespace vornimp {

VORNIMP_JNI_CONVERSION(ObjectStatusInfoJClass)

}  // namespace vornimp

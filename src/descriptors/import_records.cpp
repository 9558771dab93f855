// Imported objects and their parts: the JNI side of the conversions in
// import_records.h.
#include "descriptors/import_records.h"

namespace vornimp {

VORNIMP_JNI_CONVERSION(AttributeJClass)
VORNIMP_JNI_CONVERSION(ZentoAttrDataJClass)
VORNIMP_JNI_CONVERSION(RelationJClass)
VORNIMP_JNI_CONVERSION(RelDataJClass)
VORNIMP_JNI_CONVERSION(DocumentJClass)
VORNIMP_JNI_CONVERSION(ImpexpDocumentJClass)
VORNIMP_JNI_CONVERSION(DescriptionJClass)
VORNIMP_JNI_CONVERSION(VertexJClass)
VORNIMP_JNI_CONVERSION(ZentoObjectJClass)
VORNIMP_JNI_CONVERSION(ObjectDataJClass)
VORNIMP_JNI_CONVERSION(KartexObjectStoreJClass)
VORNIMP_JNI_CONVERSION(ObjectStoreJClass)

}  // namespace vornimp

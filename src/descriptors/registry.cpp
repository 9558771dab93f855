// Descriptor instances, constructed when the library is mapped.
#include "descriptors/registry.h"

namespace vornimp {

// clang-format off
KartexObjectJClass kartexObjectJClass("vorn/eservice/impexp/KartexObject",
    "(ZLjava/lang/String;Ljava/lang/String;B[Lvorn/eservice/impexp/AttrData;[Lvorn/eservice/impexp/RelData;"
    "[Lvorn/eservice/impexp/Document;[Lmox/graph/PointExt2D;[Lvorn/common/impexp/kxv/Edge;"
    "[Lvorn/common/impexp/kxv/Hatch;[Lvorn/common/impexp/kxv/Symbol;[Lvorn/common/impexp/kxv/Text;)V");
EdgeJClass edgeJClass("vorn/common/impexp/kxv/Edge",
    "(Ljava/lang/String;IILjava/lang/String;IDDZ[Lmox/graph/PointExt2D;)V");
HatchJClass hatchJClass("vorn/common/impexp/kxv/Hatch",
    "(Ljava/lang/String;IILjava/lang/String;DDD[Lmox/graph/PointExt2D;)V");
SymbolJClass symbolJClass("vorn/common/impexp/kxv/Symbol",
    "(Ljava/lang/String;IILjava/lang/String;DDDDD)V");
TextJClass textJClass("vorn/common/impexp/kxv/Text",
    "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID)V");
ConfigurationJClass configurationJClass("vorn/admin/extimp/meta/Configuration",
    "(Ljava/lang/String;Ljava/lang/String;I)V");
CodeInfoJClass codeInfoJClass("vorn/admin/extimp/meta/CodeInfo",
    "(Ljava/lang/String;ILjava/lang/String;ILjava/lang/String;Ljava/lang/String;II)V");
AttributeDefinitionJClass attributeDefinitionJClass("vorn/admin/extimp/meta/AttributeDefinition",
    "(Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;ILjava/lang/String;ZI)V");
RelationDefinitionJClass relationDefinitionJClass("vorn/admin/extimp/meta/RelationDefinition",
    "(Ljava/lang/String;Ljava/lang/String;)V");
CodeConfigurationJClass codeConfigurationJClass("vorn/admin/extimp/meta/CodeConfiguration",
    "(Ljava/lang/String;IILjava/lang/String;DZ)V");
CodeDefinitionJClass codeDefinitionJClass("vorn/admin/extimp/meta/CodeDefinition",
    "(Ljava/lang/String;[Lvorn/admin/extimp/meta/AttributeDefinition;"
    "[Lvorn/admin/extimp/meta/RelationDefinition;[Lvorn/admin/extimp/meta/CodeConfiguration;)V");
ZentoObjectJClass zentoObjectJClass("vorn/eservice/impexp/ZentoObject",
    "(ZLjava/lang/String;Ljava/lang/String;[Lvorn/eservice/impexp/Vertex;[Lvorn/eservice/impexp/AttrData;"
    "[Lvorn/eservice/impexp/Description;[Lvorn/eservice/impexp/RelData;[Lvorn/eservice/impexp/Document;)V");
VertexJClass vertexJClass("vorn/eservice/impexp/Vertex", "(DDDI)V");
ZentoAttrDataJClass zentoAttrDataJClass("vorn/eservice/impexp/ZentoAttrData", "(Ljava/lang/String;Ljava/lang/String;)V");
DescriptionJClass descriptionJClass("vorn/eservice/impexp/Description",
    "(Ljava/lang/String;Ljava/lang/String;DDDIDDDI)V");
RelDataJClass relDataJClass("vorn/eservice/impexp/RelData", "(Ljava/lang/String;Ljava/lang/String;)V");
ImpexpDocumentJClass impexpDocumentJClass("vorn/eservice/impexp/Document",
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
AttributeJClass attributeJClass("vorn/admin/extimp/data/Attribute",
    "(Ljava/lang/String;Ljava/lang/String;)V");
RelationJClass relationJClass("vorn/admin/extimp/data/Relation",
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
DocumentJClass documentJClass("vorn/admin/extimp/data/Document",
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
PointExt2DJClass pointExt2DJClass("mox/graph/PointExt2D", "(DDB)V");
ObjectStatusInfoJClass objectStatusInfoJClass("vorn/admin/extimp/data/ObjectStatusInfo",
    "(Ljava/lang/String;Ljava/lang/String;Z)V");
KartexObjectStoreJClass kartexObjectStoreJClass("vorn/admin/extimp/KartexObjectStore", "(J)V");
ObjectStoreJClass objectStoreJClass("vorn/admin/extimp/ObjectStore", "(J)V");
ObjectDataJClass objectDataJClass("vorn/admin/extimp/ObjectData", "(Ljava/lang/String;IIIIIIIII)V");
TextJClass textVariants[TextJClass::kVariantCount] = {
    {"vorn/common/impexp/kxv/Text$Linear",
     "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;IDDDD)V"},
    {"vorn/common/impexp/kxv/Text$Linear$Referenced",
     "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;IDDDDDD)V"},
    {"vorn/common/impexp/kxv/Text$Linear$Referenced$Padded",
     "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;IDDDDDDI)V"},
    {"vorn/common/impexp/kxv/Text$Linear$Padded",
     "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;IDDDDI)V"},
    {"vorn/common/impexp/kxv/Text$Curved",
     "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID[Lmox/graph/PointExt2D;)V"},
    {"vorn/common/impexp/kxv/Text$Curved$Referenced",
     "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID[Lmox/graph/PointExt2D;DD)V"},
    {"vorn/common/impexp/kxv/Text$Curved$Referenced$Padded",
     "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID[Lmox/graph/PointExt2D;DDI)V"},
    {"vorn/common/impexp/kxv/Text$Curved$Padded",
     "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID[Lmox/graph/PointExt2D;I)V"},
};
CodeInfoExtJClass codeInfoExtJClass("vorn/admin/extimp/meta/CodeInfo",
    "(Ljava/lang/String;ILjava/lang/String;ILjava/lang/String;Ljava/lang/String;II)V");

CachedJavaClass* const loadOrder[kLoadOrderSize] = {
    &kartexObjectJClass, &edgeJClass, &hatchJClass, &symbolJClass, &textJClass,
    &configurationJClass, &codeInfoJClass, &attributeDefinitionJClass, &relationDefinitionJClass,
    &codeConfigurationJClass, &codeDefinitionJClass, &zentoObjectJClass, &vertexJClass, &zentoAttrDataJClass,
    &descriptionJClass, &relDataJClass, &impexpDocumentJClass, &attributeJClass, &relationJClass, &documentJClass,
    &pointExt2DJClass, &objectStatusInfoJClass, &kartexObjectStoreJClass, &objectStoreJClass,
    &objectDataJClass,
    &textVariants[0], &textVariants[1], &textVariants[2], &textVariants[3],
    &textVariants[4], &textVariants[5], &textVariants[6], &textVariants[7],
};
// clang-format on

}  // namespace vornimp

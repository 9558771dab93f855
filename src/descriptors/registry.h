// The process-global descriptor instances, and the order in which library
// load resolves them.
#pragma once
#include "descriptors/descriptor_classes.h"

namespace vornimp {

extern KartexObjectJClass kartexObjectJClass;
extern EdgeJClass edgeJClass;
extern HatchJClass hatchJClass;
extern SymbolJClass symbolJClass;
extern TextJClass textJClass;  // the text base: element class of text arrays
extern ConfigurationJClass configurationJClass;
extern CodeInfoJClass codeInfoJClass;
extern AttributeDefinitionJClass attributeDefinitionJClass;
extern RelationDefinitionJClass relationDefinitionJClass;
extern CodeConfigurationJClass codeConfigurationJClass;
extern CodeDefinitionJClass codeDefinitionJClass;
extern ZentoObjectJClass zentoObjectJClass;
extern VertexJClass vertexJClass;
extern ZentoAttrDataJClass zentoAttrDataJClass;
extern DescriptionJClass descriptionJClass;
extern RelDataJClass relDataJClass;
extern ImpexpDocumentJClass impexpDocumentJClass;
extern AttributeJClass attributeJClass;
extern RelationJClass relationJClass;
extern DocumentJClass documentJClass;
extern PointExt2DJClass pointExt2DJClass;
extern ObjectStatusInfoJClass objectStatusInfoJClass;
extern KartexObjectStoreJClass kartexObjectStoreJClass;
extern ObjectStoreJClass objectStoreJClass;
extern ObjectDataJClass objectDataJClass;
extern TextJClass textVariants[TextJClass::kVariantCount];
// Resolved on first use, not at load.
extern CodeInfoExtJClass codeInfoExtJClass;

inline constexpr int kLoadOrderSize = 33;
// Rows 1 to 33 of the load order.
extern CachedJavaClass* const loadOrder[kLoadOrderSize];

}  // namespace vornimp

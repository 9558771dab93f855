// The process-global descriptor instances, and the order in which library
// load resolves them.
#pragma once
#include "descriptor_classes.h"

namespace vornimp {

extern KartexObject kartexObject;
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
extern VertJClass vertJClass;
extern AttrJClass attrJClass;
extern DescJClass descJClass;
extern RelaJClass relaJClass;
extern DocuJClass docuJClass;
extern AttributeJClass attributeJClass;
extern RelationJClass relationJClass;
extern DocumentJClass documentJClass;
extern VertexJClass pointExt2DClass;
extern ObjectStatusInfoJClass objectStatusInfoJClass;
extern KartexObjectStore kartexObjectStore;
extern ObjectStoreJClass objectStoreJClass;
extern ObjectDataClass objectDataClass;
extern TextJClass textVariants[TextJClass::kVariantCount];
// Resolved on first use, not at load.
extern CodeInfoExtJClass codeInfoExtJClass;

inline constexpr int kLoadOrderSize = 33;
// Rows 1 to 33 of the load order.
extern CachedJavaClass* const loadOrder[kLoadOrderSize];

}  // namespace vornimp

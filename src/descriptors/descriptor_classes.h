// Every descriptor class of the library. Each Java class the library builds
// has one class here; the instances live in registry.cpp.
#pragma once
#include <vornimp/module_abi.h>

#include "../bridge/cached_java_class.h"

namespace vornimp {

#define VORNIMP_DESCRIPTOR(Name)                                                        \
    class Name final : public CachedJavaClass {                                         \
    public:                                                                             \
        using CachedJavaClass::CachedJavaClass;                                         \
        void fillArguments(JNIEnv* env, const void* record, jvalue* args) const override; \
        const void* elementAt(const void* array, int32_t index) const override;         \
    }

// Catalogue, code definitions, object status (meta_*.cpp)
VORNIMP_DESCRIPTOR(ConfigurationJClass);        // ConfigurationRecord
VORNIMP_DESCRIPTOR(CodeInfoJClass);             // CodeInfoRecord
VORNIMP_DESCRIPTOR(CodeInfoExtJClass);          // CodeInfoExtRecord
VORNIMP_DESCRIPTOR(AttributeDefinitionJClass);  // AttributeDefinitionRecord
VORNIMP_DESCRIPTOR(RelationDefinitionJClass);   // RelationDefinitionRecord
VORNIMP_DESCRIPTOR(CodeConfigurationJClass);    // CodeConfigurationRecord
VORNIMP_DESCRIPTOR(CodeDefinitionJClass);       // CodeDefinitionRecord
VORNIMP_DESCRIPTOR(ObjectStatusInfoJClass);     // ObjectStatusRecord

// Import records (import_records.cpp)
VORNIMP_DESCRIPTOR(AttributeJClass);    // AttributeRecord
VORNIMP_DESCRIPTOR(AttrJClass);         // AttributeRecord
VORNIMP_DESCRIPTOR(RelationJClass);     // RelationRecord
VORNIMP_DESCRIPTOR(RelaJClass);         // RelationRecord
VORNIMP_DESCRIPTOR(DocumentJClass);     // DocumentRecord
VORNIMP_DESCRIPTOR(DocuJClass);         // DocumentRecord
VORNIMP_DESCRIPTOR(DescJClass);         // TextRecord as a description
VORNIMP_DESCRIPTOR(VertJClass);         // PointRecord as a vertex
VORNIMP_DESCRIPTOR(ZentoObjectJClass);  // KartexObjectRecord, single objects
VORNIMP_DESCRIPTOR(ObjectDataClass);    // KartexObjectRecord, single objects
VORNIMP_DESCRIPTOR(KartexObjectStore);  // the ObjectStore
VORNIMP_DESCRIPTOR(ObjectStoreJClass);  // the ObjectStore

// Map objects (map_objects.cpp)
VORNIMP_DESCRIPTOR(KartexObject);  // KartexObjectRecord
VORNIMP_DESCRIPTOR(EdgeJClass);    // EdgeRecord
VORNIMP_DESCRIPTOR(HatchJClass);   // HatchRecord
VORNIMP_DESCRIPTOR(SymbolJClass);  // SymbolRecord
VORNIMP_DESCRIPTOR(VertexJClass);  // PointRecord as mox/graph/PointExt2D

#undef VORNIMP_DESCRIPTOR

// Texts: the base descriptor (the element class of every text array) and the
// eight variants, each an instance of this class. Building an object from a
// TextRecord picks the variant from the record.
class TextJClass final : public CachedJavaClass {
public:
    // Order of the variant array.
    enum Variant {
        kLinear = 0,
        kLinearReferenced,
        kLinearReferencedPadded,
        kLinearPadded,
        kCurved,
        kCurvedReferenced,
        kCurvedReferencedPadded,
        kCurvedPadded,
        kVariantCount
    };
    using CachedJavaClass::CachedJavaClass;
    void fillArguments(JNIEnv* env, const void* record, jvalue* args) const override;
    const void* elementAt(const void* array, int32_t index) const override;
    jobject createObject(JNIEnv* env, const void* record) override;

    static Variant variantOf(const TextRecord& text);
};

}  // namespace vornimp

// Every descriptor class of the library, named after the Java class it builds
// (packages shortened below); the instances live in registry.cpp.
#pragma once
#include <vornimp/module_abi.h>

#include "bridge/cached_java_class.h"

namespace vornimp {

#define VORNIMP_DESCRIPTOR(Name)                                                        \
    class Name final : public CachedJavaClass {                                         \
    public:                                                                             \
        using CachedJavaClass::CachedJavaClass;                                         \
        void fillArguments(JNIEnv* env, const void* record, jvalue* args) const override; \
        const void* elementAt(const void* array, int32_t index) const override;         \
    }

// Catalogue, code definitions, object status (meta_*.cpp)
VORNIMP_DESCRIPTOR(ConfigurationJClass);         // ConfigurationRecord
VORNIMP_DESCRIPTOR(CodeInfoJClass);              // CodeInfoRecord
VORNIMP_DESCRIPTOR(CodeInfoExtJClass);           // meta/CodeInfo from a CodeInfoExtRecord
VORNIMP_DESCRIPTOR(AttributeDefinitionJClass);   // AttributeDefinitionRecord
VORNIMP_DESCRIPTOR(RelationDefinitionJClass);    // RelationDefinitionRecord
VORNIMP_DESCRIPTOR(CodeConfigurationJClass);     // CodeConfigurationRecord
VORNIMP_DESCRIPTOR(CodeDefinitionJClass);        // CodeDefinitionRecord
VORNIMP_DESCRIPTOR(ObjectStatusInfoJClass);      // ObjectStatusRecord

// Import records (import_records.cpp)
VORNIMP_DESCRIPTOR(AttributeJClass);             // data/Attribute from an AttributeRecord
VORNIMP_DESCRIPTOR(ZentoAttrDataJClass);         // impexp/ZentoAttrData from an AttributeRecord
VORNIMP_DESCRIPTOR(RelationJClass);              // data/Relation from a RelationRecord
VORNIMP_DESCRIPTOR(RelDataJClass);               // impexp/RelData from a RelationRecord
VORNIMP_DESCRIPTOR(DocumentJClass);              // data/Document from a DocumentRecord
VORNIMP_DESCRIPTOR(ImpexpDocumentJClass);        // impexp/Document from a DocumentRecord
VORNIMP_DESCRIPTOR(DescriptionJClass);           // impexp/Description from a TextRecord
VORNIMP_DESCRIPTOR(VertexJClass);                // impexp/Vertex from a PointRecord
VORNIMP_DESCRIPTOR(ZentoObjectJClass);           // impexp/ZentoObject from a KartexObjectRecord
VORNIMP_DESCRIPTOR(ObjectDataJClass);            // extimp/ObjectData from a KartexObjectRecord
VORNIMP_DESCRIPTOR(KartexObjectStoreJClass);     // extimp/KartexObjectStore from the ObjectStore
VORNIMP_DESCRIPTOR(ObjectStoreJClass);           // extimp/ObjectStore from the ObjectStore

// Map objects (map_objects.cpp)
VORNIMP_DESCRIPTOR(KartexObjectJClass);          // impexp/KartexObject from a KartexObjectRecord
VORNIMP_DESCRIPTOR(EdgeJClass);                  // EdgeRecord
VORNIMP_DESCRIPTOR(HatchJClass);                 // HatchRecord
VORNIMP_DESCRIPTOR(SymbolJClass);                // SymbolRecord
VORNIMP_DESCRIPTOR(PointExt2DJClass);            // mox/graph/PointExt2D from a PointRecord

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

// The one table of the Java classes the library builds. A row names the
// descriptor's C++ type and instance, the native record it reads, the Java
// class and the constructor signature, when the class is resolved, and which
// path builds its objects:
//
//   EAGER(Type, instance, Record, class, signature, path)   at library load, in row order
//   VARIANT(index, curved, referenced, padded, class, signature, path)
//                                                           a text variant (textVariants[index]),
//                                                           at library load, in row order: the
//                                                           class of a text record whose points,
//                                                           reference and padding are as its flags
//                                                           (1 or 0) say
//   LAZY(Type, instance, Record, class, signature, path)    on first use
//
// path: BUILDER when the Java builder constructs the class on its path (the
// JNI path, NewObjectA, serves where the builder does not), JNI when only
// NewObjectA ever does. The builder's constructor calls are checked against
// the BUILDER rows when it is compiled (cmake/CheckBuilderTable.cmake), and
// the buffer it reads is the BUILDER rows' signatures (builder/buffer_sink.h).
//
// The descriptor classes, their instances, the load order, the release at
// unload and the classes the builder constructs are all generated from it
// (descriptor_classes.h, registry.h, registry.cpp). To build another class:
// see "Add a Java class the library builds" in docs/architecture.md.
//
// The order of the rows is the order of resolution at load, which a JVM with a
// broken class path can observe (the failures are reported in that order).
#pragma once

// clang-format off
#define VORNIMP_DESCRIPTOR_TABLE(EAGER, VARIANT, LAZY)                                                  \
    EAGER(KartexObjectJClass, kartexObjectJClass, KartexObjectRecord,                                   \
          "vorn/eservice/impexp/KartexObject",                                                          \
          "(ZLjava/lang/String;Ljava/lang/String;B[Lvorn/eservice/impexp/AttrData;"                     \
          "[Lvorn/eservice/impexp/RelData;[Lvorn/eservice/impexp/Document;[Lmox/graph/PointExt2D;"      \
          "[Lvorn/common/impexp/kxv/Edge;[Lvorn/common/impexp/kxv/Hatch;"                               \
          "[Lvorn/common/impexp/kxv/Symbol;[Lvorn/common/impexp/kxv/Text;)V", BUILDER)                  \
    EAGER(EdgeJClass, edgeJClass, EdgeRecord, "vorn/common/impexp/kxv/Edge",                            \
          "(Ljava/lang/String;IILjava/lang/String;IDDZ[Lmox/graph/PointExt2D;)V", BUILDER)              \
    EAGER(HatchJClass, hatchJClass, HatchRecord, "vorn/common/impexp/kxv/Hatch",                        \
          "(Ljava/lang/String;IILjava/lang/String;DDD[Lmox/graph/PointExt2D;)V", BUILDER)               \
    EAGER(SymbolJClass, symbolJClass, SymbolRecord, "vorn/common/impexp/kxv/Symbol",                    \
          "(Ljava/lang/String;IILjava/lang/String;DDDDD)V", BUILDER)                                    \
    /* The text base: the element class of text arrays; objects are of its variants. */                 \
    EAGER(TextJClass, textJClass, TextRecord, "vorn/common/impexp/kxv/Text",                            \
          "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID)V", JNI)                         \
    EAGER(ConfigurationJClass, configurationJClass, ConfigurationRecord,                                \
          "vorn/admin/extimp/meta/Configuration",                                                       \
          "(Ljava/lang/String;Ljava/lang/String;I)V", JNI)                                              \
    EAGER(CodeInfoJClass, codeInfoJClass, CodeInfoRecord, "vorn/admin/extimp/meta/CodeInfo",            \
          "(Ljava/lang/String;ILjava/lang/String;ILjava/lang/String;Ljava/lang/String;II)V", JNI)       \
    EAGER(AttributeDefinitionJClass, attributeDefinitionJClass, AttributeDefinitionRecord,              \
          "vorn/admin/extimp/meta/AttributeDefinition",                                                 \
          "(Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;ILjava/lang/String;ZI)V", JNI)       \
    EAGER(RelationDefinitionJClass, relationDefinitionJClass, RelationDefinitionRecord,                 \
          "vorn/admin/extimp/meta/RelationDefinition",                                                  \
          "(Ljava/lang/String;Ljava/lang/String;)V", JNI)                                               \
    EAGER(CodeConfigurationJClass, codeConfigurationJClass, CodeConfigurationRecord,                    \
          "vorn/admin/extimp/meta/CodeConfiguration",                                                   \
          "(Ljava/lang/String;IILjava/lang/String;DZ)V", JNI)                                           \
    EAGER(CodeDefinitionJClass, codeDefinitionJClass, CodeDefinitionRecord,                             \
          "vorn/admin/extimp/meta/CodeDefinition",                                                      \
          "(Ljava/lang/String;[Lvorn/admin/extimp/meta/AttributeDefinition;"                            \
          "[Lvorn/admin/extimp/meta/RelationDefinition;[Lvorn/admin/extimp/meta/CodeConfiguration;)V",  \
          JNI)                                                                                          \
    EAGER(ZentoObjectJClass, zentoObjectJClass, KartexObjectRecord, "vorn/eservice/impexp/ZentoObject", \
          "(ZLjava/lang/String;Ljava/lang/String;[Lvorn/eservice/impexp/Vertex;"                        \
          "[Lvorn/eservice/impexp/AttrData;[Lvorn/eservice/impexp/Description;"                         \
          "[Lvorn/eservice/impexp/RelData;[Lvorn/eservice/impexp/Document;)V", BUILDER)                 \
    EAGER(VertexJClass, vertexJClass, PointRecord, "vorn/eservice/impexp/Vertex", "(DDDI)V", BUILDER)   \
    EAGER(ZentoAttrDataJClass, zentoAttrDataJClass, AttributeRecord,                                    \
          "vorn/eservice/impexp/ZentoAttrData",                                                         \
          "(Ljava/lang/String;Ljava/lang/String;)V", BUILDER)                                           \
    EAGER(DescriptionJClass, descriptionJClass, TextRecord, "vorn/eservice/impexp/Description",         \
          "(Ljava/lang/String;Ljava/lang/String;DDDIDDDI)V", BUILDER)                                   \
    EAGER(RelDataJClass, relDataJClass, RelationRecord, "vorn/eservice/impexp/RelData",                 \
          "(Ljava/lang/String;Ljava/lang/String;)V", BUILDER)                                           \
    EAGER(ImpexpDocumentJClass, impexpDocumentJClass, DocumentRecord, "vorn/eservice/impexp/Document",  \
          "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"                   \
          "Ljava/lang/String;)V", BUILDER)                                                              \
    EAGER(AttributeJClass, attributeJClass, AttributeRecord, "vorn/admin/extimp/data/Attribute",        \
          "(Ljava/lang/String;Ljava/lang/String;)V", JNI)                                               \
    EAGER(RelationJClass, relationJClass, RelationRecord, "vorn/admin/extimp/data/Relation",            \
          "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", JNI)                             \
    EAGER(DocumentJClass, documentJClass, DocumentRecord, "vorn/admin/extimp/data/Document",            \
          "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"                   \
          "Ljava/lang/String;)V", JNI)                                                                  \
    EAGER(PointExt2DJClass, pointExt2DJClass, PointRecord, "mox/graph/PointExt2D", "(DDB)V", BUILDER)   \
    EAGER(ObjectStatusInfoJClass, objectStatusInfoJClass, ObjectStatusRecord,                           \
          "vorn/admin/extimp/data/ObjectStatusInfo",                                                    \
          "(Ljava/lang/String;Ljava/lang/String;Z)V", JNI)                                              \
    EAGER(KartexObjectStoreJClass, kartexObjectStoreJClass, ObjectStore,                                \
          "vorn/admin/extimp/KartexObjectStore", "(J)V", JNI)                                           \
    EAGER(ObjectStoreJClass, objectStoreJClass, ObjectStore, "vorn/admin/extimp/ObjectStore",           \
          "(J)V", JNI)                                                                                  \
    EAGER(ObjectDataJClass, objectDataJClass, KartexObjectRecord, "vorn/admin/extimp/ObjectData",       \
          "(Ljava/lang/String;IIIIIIIII)V", JNI)                                                        \
    /* In the order of TextVariant. */                                                                  \
    VARIANT(0, 0, 0, 0, "vorn/common/impexp/kxv/Text$Linear",                                           \
            "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;IDDDD)V", BUILDER)                \
    VARIANT(1, 0, 1, 0, "vorn/common/impexp/kxv/Text$Linear$Referenced",                                \
            "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;IDDDDDD)V", BUILDER)              \
    VARIANT(2, 0, 1, 1, "vorn/common/impexp/kxv/Text$Linear$Referenced$Padded",                         \
            "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;IDDDDDDI)V", BUILDER)             \
    VARIANT(3, 0, 0, 1, "vorn/common/impexp/kxv/Text$Linear$Padded",                                    \
            "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;IDDDDI)V", BUILDER)               \
    VARIANT(4, 1, 0, 0, "vorn/common/impexp/kxv/Text$Curved",                                           \
            "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID[Lmox/graph/PointExt2D;)V",     \
            BUILDER)                                                                                    \
    VARIANT(5, 1, 1, 0, "vorn/common/impexp/kxv/Text$Curved$Referenced",                                \
            "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID[Lmox/graph/PointExt2D;DD)V",   \
            BUILDER)                                                                                    \
    VARIANT(6, 1, 1, 1, "vorn/common/impexp/kxv/Text$Curved$Referenced$Padded",                         \
            "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID[Lmox/graph/PointExt2D;DDI)V",  \
            BUILDER)                                                                                    \
    VARIANT(7, 1, 0, 1, "vorn/common/impexp/kxv/Text$Curved$Padded",                                    \
            "(Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;ID[Lmox/graph/PointExt2D;I)V",    \
            BUILDER)                                                                                    \
    /* The extended catalogue layout, asked for by some modules only. */                                \
    LAZY(CodeInfoExtJClass, codeInfoExtJClass, CodeInfoExtRecord, "vorn/admin/extimp/meta/CodeInfo",    \
         "(Ljava/lang/String;ILjava/lang/String;ILjava/lang/String;Ljava/lang/String;II)V", JNI)
// clang-format on

#define VORNIMP_TABLE_NOTHING(...)

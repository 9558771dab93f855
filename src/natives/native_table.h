// The one table of the library's natives: for each, its Java class (the
// package is VORNIMP_PACKAGE_<class>, below), its name, its JNI
// signature as the library's Java classes declare it, and the C++ types of
// its result, its receiver and its arguments.
//
//   NATIVE(class, method, signature, result, receiver, arguments...)
//
// From it (native_definition.h): a declaration of every native with C linkage,
// so that a definition whose types differ from its row fails to compile
// (conflicting declarations of a C function), and a compile-time check that
// each row's C++ types fit its signature. The build holds the table to the
// Java declarations in java/ and to the Windows export list
// (cmake/CheckNativeTable.cmake). The JVM binds the natives by their exported
// names (a server whose classes declare fewer natives keeps loading).
//
// Two leniencies, both of the server's own choosing: a receiver of jobject
// fits a static method too (the library never uses it; the server's class
// may declare the method static or not), and a result of jint fits a Java
// boolean (0 or 1 in a full int reads right either way; the server may
// declare int or boolean).
#pragma once

// The Java package of each class with natives, as JNI spells it.
#define VORNIMP_PACKAGE_ImportFramework vorn_admin_extimp
#define VORNIMP_PACKAGE_ObjectStore vorn_admin_extimp
#define VORNIMP_PACKAGE_ZentoObjectStore vorn_admin_extimp
#define VORNIMP_PACKAGE_KartexObjectStore vorn_admin_extimp
#define VORNIMP_PACKAGE_ObjectData vorn_admin_extimp
#define VORNIMP_PACKAGE_KXPool vorn_server_kxgraphics
#define VORNIMP_PACKAGE_KXConnection vorn_server_kxgraphics
#define VORNIMP_PACKAGE_KXFunctions vorn_server_kxgraphics

// clang-format off
#define VORNIMP_NATIVE_TABLE(NATIVE)                                                                           \
    NATIVE(KXPool, loadModule, "(Ljava/lang/String;Ljava/lang/String;)J", jlong, jobject, jstring, jstring)    \
    NATIVE(KXPool, unloadModule, "(J)Z", jint, jobject, jlong)                                                 \
    NATIVE(KXConnection, connect, "(Ljava/lang/String;)J", jlong, jobject, jstring)                            \
    NATIVE(KXConnection, disconnect, "(J)V", void, jobject, jlong)                                             \
    NATIVE(KXFunctions, getObjects,                                                                            \
           "(Ljava/lang/String;I[Ljava/lang/String;[Lvorn/idl/TFlaggedBoundary;J)"                             \
           "[Lvorn/eservice/impexp/KartexObject;",                                                             \
           jobjectArray, jclass, jstring, jint, jobjectArray, jobjectArray, jlong)                             \
    NATIVE(KXFunctions, getObjectsWithStatistics,                                                              \
           "(Ljava/lang/String;I[Ljava/lang/String;[Lvorn/idl/TFlaggedBoundary;J"                              \
           "Lvorn/server/kxgraphics/EdiStatistics;)[Lvorn/eservice/impexp/KartexObject;",                      \
           jobjectArray, jclass, jstring, jint, jobjectArray, jobjectArray, jlong, jobject)                    \
    NATIVE(ImportFramework, openInterface, "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z",        \
           jboolean, jobject, jstring, jstring, jstring)                                                       \
    NATIVE(ImportFramework, closeInterface, "()Z", jint, jobject)                                              \
    NATIVE(ImportFramework, getVersion, "()Ljava/lang/String;", jstring, jobject)                              \
    NATIVE(ImportFramework, getConfigs, "()[Lvorn/admin/extimp/meta/Configuration;", jobjectArray, jclass)     \
    NATIVE(ImportFramework, getCodeInfos, "()[Lvorn/admin/extimp/meta/CodeInfo;", jobjectArray, jclass)        \
    NATIVE(ImportFramework, getCodesDef, "([Ljava/lang/String;)[Lvorn/admin/extimp/meta/CodeDefinition;",      \
           jobjectArray, jclass, jobjectArray)                                                                 \
    NATIVE(ImportFramework, setParams, "([Ljava/lang/String;)V", void, jclass, jobjectArray)                   \
    NATIVE(ImportFramework, setExportParam, "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",       \
           void, jclass, jstring, jstring, jstring)                                                            \
    NATIVE(ImportFramework, crossCheck,                                                                        \
           "([Lvorn/admin/extimp/data/ObjectStatusInfo;)[Lvorn/admin/extimp/data/ObjectStatusInfo;",           \
           jobjectArray, jclass, jobjectArray)                                                                 \
    NATIVE(ImportFramework, getDeleteObjects, "(Ljava/lang/String;)[Lvorn/admin/extimp/data/ObjectStatusInfo;", \
           jobjectArray, jclass, jstring)                                                                      \
    NATIVE(ImportFramework, endImport, "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",            \
           void, jclass, jstring, jstring, jstring)                                                            \
    NATIVE(ImportFramework, deleteExport, "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",         \
           void, jclass, jstring, jstring, jstring)                                                            \
    NATIVE(ImportFramework, filterKartexObjects,                                                               \
           "(Ljava/lang/String;Ljava/lang/String;ZI)Lvorn/admin/extimp/KartexObjectStore;",                    \
           jobject, jclass, jstring, jstring, jboolean, jint)                                                  \
    NATIVE(ObjectStore, getNextObject, "()Lvorn/admin/extimp/ObjectData;", jobject, jobject)                   \
    NATIVE(ZentoObjectStore, getNextObject, "()Lvorn/eservice/impexp/ZentoObject;", jobject, jobject)          \
    NATIVE(KartexObjectStore, getNextObject, "()Lvorn/eservice/impexp/KartexObject;", jobject, jobject)        \
    NATIVE(ObjectData, getAttributes, "()[Lvorn/admin/extimp/data/Attribute;", jobjectArray, jobject)         \
    NATIVE(ObjectData, getVertices, "()[Lmox/graph/PointExt2D;", jobjectArray, jobject)                        \
    NATIVE(ObjectData, getRelations, "()[Lvorn/admin/extimp/data/Relation;", jobjectArray, jobject)           \
    NATIVE(ObjectData, getDocuments, "()[Lvorn/admin/extimp/data/Document;", jobjectArray, jobject)           \
    NATIVE(ObjectData, getEdges, "()[Lvorn/common/impexp/kxv/Edge;", jobjectArray, jobject)                   \
    NATIVE(ObjectData, getHatches, "()[Lvorn/common/impexp/kxv/Hatch;", jobjectArray, jobject)                \
    NATIVE(ObjectData, getSymbols, "()[Lvorn/common/impexp/kxv/Symbol;", jobjectArray, jobject)               \
    NATIVE(ObjectData, getTexts, "()[Lvorn/common/impexp/kxv/Text;", jobjectArray, jobject)
// clang-format on

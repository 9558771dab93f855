/*
 * vornimp import module binary interface.
 *
 * An import module is a shared library that exports the nine entry points
 * below under these exact names. The library loads it at run time, resolves
 * the entry points by name and talks to the map database only through them.
 *
 * Every record is packed (no alignment gaps) and begins with a signed 32-bit
 * `size` holding the record's length in bytes, written by whoever fills the
 * record: the library in what it sends, the module in every record it
 * answers with (the library steps through arrays by the lengths below and
 * does not read it); an array of records has that length as its stride. Text fields are zero-terminated inside their fixed
 * width, so a field of n bytes carries at most n - 1 bytes of text, in the
 * system's ANSI code page (Windows-1250 where there is none).
 *
 * That holds for every text field, object codes and identifiers included:
 * the library decodes them through the code page like every other text, and
 * a code or identifier it has delivered comes back to the module (in a
 * cross-check, say) as exactly the bytes the module gave. A module that
 * writes UTF-8 into these fields gets its letters mangled, never passed on.
 *
 * On a 32-bit target every record is byte for byte the documented layout.
 * On a 64-bit target addresses are 8 bytes wide; field order and packing
 * stay the same, so records holding addresses grow (the sizes are asserted
 * below for both widths).
 *
 * Define every entry point with VORN_EXTERN_C VORN_MODULE_EXPORT and
 * VORN_CALL. A module built with hidden visibility (-fvisibility=hidden,
 * CMake's CXX_VISIBILITY_PRESET hidden) keeps a function without
 * VORN_MODULE_EXPORT local, and the library then finds no entry point.
 *
 * Who fills which field of each record, what each command's result means to
 * the library, and what comes back to the module and when: the module
 * writer's page, docs/module-protocol.md (installed as
 * share/doc/vornimp/module-protocol.md).
 *
 * This header is plain C and C++ and includes no JNI and no OS header.
 */
#ifndef VORNIMP_MODULE_ABI_H
#define VORNIMP_MODULE_ABI_H

#include <stdint.h>

#if defined(__i386__) || defined(_M_IX86)
#if defined(_MSC_VER)
#define VORN_CALL __stdcall
#else
#define VORN_CALL __attribute__((stdcall))
#endif
#else
#define VORN_CALL
#endif

/* Exporting an entry point from a module. On Windows a module also needs a
 * .def file so that the stdcall names are exported undecorated. */
#if defined(_WIN32)
#define VORN_MODULE_EXPORT __declspec(dllexport)
#else
#define VORN_MODULE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define VORN_EXTERN_C extern "C"
extern "C" {
#else
#define VORN_EXTERN_C
#endif

#pragma pack(push, 1)

/* ---- Command codes of EDIVorn ------------------------------------------ */
enum {
    VORN_CMD_CONFIGURATIONS = 1,  /* ListRecord -> ConfigurationRecord[]      */
    VORN_CMD_SET_PARAMS = 2,      /* ListRecord of ParameterRecord[] (input)   */
    VORN_CMD_CODE_INFOS = 3,      /* ListRecord -> CodeInfoRecord[]            */
    VORN_CMD_CODE_DEFINITION = 4, /* CodeDefinitionRecord                      */
    VORN_CMD_FETCH_OBJECT = 6,    /* KartexObjectRecord                        */
    VORN_CMD_OBJECT_STATUS = 7,   /* StatusQueryRecord                         */
    VORN_CMD_CODE_INFOS_EXT = 8,  /* ListRecord -> CodeInfoExtRecord[]         */
    VORN_CMD_EXPORT_PARAMS = 9,   /* ExportRecord (input)                      */
    VORN_CMD_LIST_OBJECTS = 10,   /* ObjectFilterRecord -> ObjectStatusRecord[] */
    VORN_CMD_DELETIONS = 11,      /* DeletionQueryRecord                       */
    VORN_CMD_END_IMPORT = 12,     /* ExportRecord (input)                      */
    VORN_CMD_DELETE_EXPORT = 13   /* ExportRecord (input)                      */
};
/* vorn_request_size (after the records) gives the size of each command's
 * request record. */

/* ---- Catalogue (commands 1, 3, 8; command 2 reuses ListRecord) --------- */
typedef struct ListRecord {
    int32_t size;  /* sizeof(ListRecord) */
    void* items;   /* module: first record of the answer array */
    int32_t count; /* module: number of records */
} ListRecord;

typedef struct ConfigurationRecord {
    int32_t size;
    char text1[32];
    char text2[64];
    int32_t number3;
} ConfigurationRecord;

/* Field names carry the position of the Java constructor argument they feed:
 * the words at 172 and 176 feed arguments 8 and 7, in that order. */
typedef struct CodeInfoExtRecord {
    int32_t size;
    char text1[32];
    int32_t number2;
    char text3[32];
    int32_t number4;
    char text5[32];
    char text6[64];
    int32_t number8;
    int32_t number7;
    int32_t reserved;
} CodeInfoExtRecord;

typedef struct CodeInfoRecord {
    int32_t size;
    char text1[32];
    char text3[32];
    char text5[32];
    char text6[64];
    int32_t number7;
    int32_t reserved;
} CodeInfoRecord;

/* ---- Code definitions (command 4) -------------------------------------- */
typedef struct AttributeDefinitionRecord {
    int32_t size;
    char text1[32];
    char text2[64];
    int32_t number3;
    char text4[32];
    int32_t number5;
    char text6[16];
    uint8_t flag7;
    int32_t number8; /* unaligned on purpose */
} AttributeDefinitionRecord;

typedef struct RelationDefinitionRecord {
    int32_t size;
    char text1[32];
    char text2[64];
} RelationDefinitionRecord;

typedef struct CodeConfigurationRecord {
    int32_t size;
    char text1[32];
    int32_t number2;
    int32_t number3;
    char text4[32];
    double value5;
    uint8_t flag6;
} CodeConfigurationRecord;

typedef struct CodeDefinitionRecord {
    int32_t size;
    char code[32];
    AttributeDefinitionRecord* attributes;
    int32_t attributeCount;
    RelationDefinitionRecord* relations;
    int32_t relationCount;
    CodeConfigurationRecord* configurations;
    int32_t configurationCount;
} CodeDefinitionRecord;

/* ---- Parameters (commands 2, 9, 12, 13) -------------------------------- */
typedef struct ParameterRecord {
    int32_t size;
    char text[100]; /* at most 32 bytes of text and a terminator */
} ParameterRecord;

typedef struct ExportRecord {
    int32_t size;
    char text1[128];
    char text2[32];
    char text3[256];
} ExportRecord;

/* ---- Object status (commands 7, 10, 11) -------------------------------- */
typedef struct ObjectStatusRecord {
    int32_t size;
    char code[32];
    char identifier[48];
    int32_t status;
} ObjectStatusRecord;

typedef struct StatusQueryRecord {
    int32_t size;
    ObjectStatusRecord* objects; /* library: request records */
    int32_t count;
    ObjectStatusRecord* results; /* module: answer */
    int32_t resultCount;
} StatusQueryRecord;

typedef struct DeletionQueryRecord {
    int32_t size;
    ObjectStatusRecord* results; /* module */
    int32_t resultCount;         /* module */
    char selector[16];           /* library */
} DeletionQueryRecord;

typedef struct ObjectFilterRecord {
    int32_t size;
    char code[32];
    char territory[16];
    uint8_t flag;
    ObjectStatusRecord* list; /* module */
    int32_t count;            /* module */
    int32_t parameter;
} ObjectFilterRecord;

/* ---- Object parts ------------------------------------------------------- */
typedef struct AttributeRecord {
    int32_t size;
    char text1[32];
    char text2[128];
} AttributeRecord;

typedef struct RelationRecord {
    int32_t size;
    char text1[32];
    char text2[32]; /* width of an object code */
    char text3[48]; /* width of an object identifier */
} RelationRecord;

typedef struct DocumentRecord {
    int32_t size;
    char text1[32];
    char text2[128];
    char text3[128];
    char text4[128];
    char text5[33];
} DocumentRecord;

/* A point is stored y first: the Java x is the double at offset 12. */
typedef struct PointRecord {
    int32_t size;
    double y;
    double x;
    double z;
    int32_t kind;
} PointRecord;

typedef struct EdgeRecord {
    int32_t size;
    char text1[32];
    int32_t number2;
    int32_t number3;
    char text4[32];
    int32_t number5;
    double value6;
    double value7;
    uint8_t flag8;
    PointRecord* points;
    int32_t pointCount;
} EdgeRecord;

typedef struct HatchRecord {
    int32_t size;
    char text1[32];
    int32_t number2;
    int32_t number3;
    char text4[32];
    double value5;
    double value6;
    double value7;
    PointRecord* points;
    int32_t pointCount;
} HatchRecord;

/* The pairs (76, 84) and (100, 108) reach Java second member first. */
typedef struct SymbolRecord {
    int32_t size;
    char text1[32];
    int32_t number2;
    int32_t number3;
    char text4[32];
    double value6;
    double value5;
    double value7;
    double value9;
    double value8;
} SymbolRecord;

#define VORN_NO_REFERENCE 1e30

typedef struct TextRecord {
    int32_t size;
    char text1[32];
    int32_t number2;
    int32_t number3;
    char text4[32];
    char displayed[128];
    int32_t number6;
    double value7;
    double anchorY;
    double anchorX;
    double afterAnchor;
    PointRecord* points; /* curved text */
    int32_t pointCount;  /* 0: linear text */
    double referenceY;   /* VORN_NO_REFERENCE: none */
    double referenceX;
    uint8_t noPadding; /* 0: padding is set */
    int32_t padding;
} TextRecord;

typedef struct KartexObjectRecord {
    int32_t size;
    char code[32];
    char identifier[48];
    int32_t status;
    AttributeRecord* attributes;
    int32_t attributeCount;
    PointRecord* points;
    int32_t pointCount;
    RelationRecord* relations;
    int32_t relationCount;
    DocumentRecord* documents;
    int32_t documentCount;
    EdgeRecord* edges;
    int32_t edgeCount;
    HatchRecord* hatches;
    int32_t hatchCount;
    SymbolRecord* symbols;
    int32_t symbolCount;
    TextRecord* texts;
    int32_t textCount;
} KartexObjectRecord;

/* ---- Map object query ---------------------------------------------------- */
typedef struct CodeFilterRecord {
    int32_t size;
    char code[32];
} CodeFilterRecord;

typedef struct BoundaryRecord {
    int32_t size;
    double yMin;
    double xMin;
    double yMax;
    double xMax;
    int32_t flagBits;
} BoundaryRecord;

typedef struct StatisticsRecord {
    double values[8];
} StatisticsRecord;

#pragma pack(pop)

/* ---- The request record of each command ----------------------------------
 * The size of the record a command of EDIVorn takes (what its `size` word
 * holds on this target); 0 for a number that is no command. */
static inline int32_t vorn_request_size(int32_t command) {
    switch (command) {
        case VORN_CMD_CONFIGURATIONS:
        case VORN_CMD_SET_PARAMS:
        case VORN_CMD_CODE_INFOS:
        case VORN_CMD_CODE_INFOS_EXT:
            return (int32_t)sizeof(ListRecord);
        case VORN_CMD_CODE_DEFINITION:
            return (int32_t)sizeof(CodeDefinitionRecord);
        case VORN_CMD_FETCH_OBJECT:
            return (int32_t)sizeof(KartexObjectRecord);
        case VORN_CMD_OBJECT_STATUS:
            return (int32_t)sizeof(StatusQueryRecord);
        case VORN_CMD_EXPORT_PARAMS:
        case VORN_CMD_END_IMPORT:
        case VORN_CMD_DELETE_EXPORT:
            return (int32_t)sizeof(ExportRecord);
        case VORN_CMD_LIST_OBJECTS:
            return (int32_t)sizeof(ObjectFilterRecord);
        case VORN_CMD_DELETIONS:
            return (int32_t)sizeof(DeletionQueryRecord);
        default:
            return 0;
    }
}

/* ---- Entry points ---------------------------------------------------------
 * Define each as, for example,
 *   VORN_EXTERN_C VORN_MODULE_EXPORT int32_t VORN_CALL EDIFree(char* text) { ... }
 *
 * Every result is a 32-bit int. What each entry point returns, on success
 * and on failure, and what the library makes of it:
 *
 * EDIConnect       the connection handle: non-zero on success. 0 refuses
 *                  the login; the module may then set *errorText to its
 *                  reason, which the library puts into the detail of the
 *                  exception it raises and hands back through EDIFree.
 * EDIDisconnect    result not read. A failure is a text set in *errorText
 *                  (left null on success).
 * EDIFree          result not read; releases a text the module handed out.
 * EDIGetLastError  result not read; sets *errorText to the text of the
 *                  connection's last failure, or leaves it null.
 * EDIVorn          0 on success. The library does not examine the result of
 *                  commands 1 and 3 (leave a valid, empty answer on failure);
 *                  a failed 8 makes it fall back to 3 on the same record; for
 *                  the other commands any other value is a failure, reported
 *                  with the text of EDIGetLastError (10 also takes -4 as
 *                  success, 13 also 3 and -2). docs/module-protocol.md gives
 *                  each command.
 * EDIFreeVornCookie  result not read; releases what the module hung on the
 *                  record of that command.
 * EDIVornGetObjects  resolved by name, never called.
 * EDIVornGetObjectsExt  0 on success, any other value on failure; the answer
 *                  it set is converted and handed back (EDIFreeVornGetObjects)
 *                  all the same, then the failure is reported with the text
 *                  of EDIGetLastError. statistics is null for a query without
 *                  statistics, else eight doubles the library has zeroed.
 * EDIFreeVornGetObjects  result not read; releases the answer.
 *
 * The library sets *errorText to null before each call that takes it.
 */
typedef int32_t(VORN_CALL* EDIConnectFn)(const char* login, char** errorText);
typedef int32_t(VORN_CALL* EDIDisconnectFn)(int32_t connection, char** errorText);
typedef int32_t(VORN_CALL* EDIFreeFn)(char* text);
typedef int32_t(VORN_CALL* EDIGetLastErrorFn)(int32_t connection, char** errorText);
typedef int32_t(VORN_CALL* EDIVornFn)(int32_t connection, int32_t reserved, int32_t command, void* record);
typedef int32_t(VORN_CALL* EDIFreeVornCookieFn)(int32_t command, void* record);
typedef int32_t(VORN_CALL* EDIVornGetObjectsFn)(void);
typedef int32_t(VORN_CALL* EDIVornGetObjectsExtFn)(int32_t connection, const char* queryText,
                                                   CodeFilterRecord* codes, int32_t codeCount, int32_t mode,
                                                   BoundaryRecord* boundaries, int32_t boundaryCount,
                                                   KartexObjectRecord** answer, int32_t* answerCount,
                                                   StatisticsRecord* statistics);
typedef int32_t(VORN_CALL* EDIFreeVornGetObjectsFn)(KartexObjectRecord** answer, int32_t* answerCount);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- Layout checks ------------------------------------------------------- */
#if defined(__cplusplus) && __cplusplus >= 201103L
#include <cstddef>
#define VORN_ABI_ASSERT(e) static_assert(e, #e)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#include <stddef.h>
#define VORN_ABI_ASSERT(e) _Static_assert(e, #e)
#else
#define VORN_ABI_ASSERT(e)
#endif

#define VORN_P (sizeof(void*) - 4) /* extra bytes per address on this target */

VORN_ABI_ASSERT(sizeof(ListRecord) == 12 + VORN_P);
VORN_ABI_ASSERT(offsetof(ListRecord, count) == 8 + VORN_P);
VORN_ABI_ASSERT(sizeof(ConfigurationRecord) == 104);
VORN_ABI_ASSERT(offsetof(ConfigurationRecord, text2) == 36);
VORN_ABI_ASSERT(offsetof(ConfigurationRecord, number3) == 100);
VORN_ABI_ASSERT(sizeof(CodeInfoExtRecord) == 184);
VORN_ABI_ASSERT(offsetof(CodeInfoExtRecord, number2) == 36);
VORN_ABI_ASSERT(offsetof(CodeInfoExtRecord, text3) == 40);
VORN_ABI_ASSERT(offsetof(CodeInfoExtRecord, number4) == 72);
VORN_ABI_ASSERT(offsetof(CodeInfoExtRecord, text5) == 76);
VORN_ABI_ASSERT(offsetof(CodeInfoExtRecord, text6) == 108);
VORN_ABI_ASSERT(offsetof(CodeInfoExtRecord, number8) == 172);
VORN_ABI_ASSERT(offsetof(CodeInfoExtRecord, number7) == 176);
VORN_ABI_ASSERT(sizeof(CodeInfoRecord) == 172);
VORN_ABI_ASSERT(offsetof(CodeInfoRecord, text3) == 36);
VORN_ABI_ASSERT(offsetof(CodeInfoRecord, text5) == 68);
VORN_ABI_ASSERT(offsetof(CodeInfoRecord, text6) == 100);
VORN_ABI_ASSERT(offsetof(CodeInfoRecord, number7) == 164);
VORN_ABI_ASSERT(sizeof(AttributeDefinitionRecord) == 161);
VORN_ABI_ASSERT(offsetof(AttributeDefinitionRecord, text2) == 36);
VORN_ABI_ASSERT(offsetof(AttributeDefinitionRecord, number3) == 100);
VORN_ABI_ASSERT(offsetof(AttributeDefinitionRecord, text4) == 104);
VORN_ABI_ASSERT(offsetof(AttributeDefinitionRecord, number5) == 136);
VORN_ABI_ASSERT(offsetof(AttributeDefinitionRecord, text6) == 140);
VORN_ABI_ASSERT(offsetof(AttributeDefinitionRecord, flag7) == 156);
VORN_ABI_ASSERT(offsetof(AttributeDefinitionRecord, number8) == 157);
VORN_ABI_ASSERT(sizeof(RelationDefinitionRecord) == 100);
VORN_ABI_ASSERT(sizeof(CodeConfigurationRecord) == 85);
VORN_ABI_ASSERT(offsetof(CodeConfigurationRecord, number2) == 36);
VORN_ABI_ASSERT(offsetof(CodeConfigurationRecord, number3) == 40);
VORN_ABI_ASSERT(offsetof(CodeConfigurationRecord, text4) == 44);
VORN_ABI_ASSERT(offsetof(CodeConfigurationRecord, value5) == 76);
VORN_ABI_ASSERT(offsetof(CodeConfigurationRecord, flag6) == 84);
VORN_ABI_ASSERT(sizeof(CodeDefinitionRecord) == 60 + 3 * VORN_P);
VORN_ABI_ASSERT(offsetof(CodeDefinitionRecord, attributes) == 36);
VORN_ABI_ASSERT(offsetof(CodeDefinitionRecord, attributeCount) == 40 + VORN_P);
VORN_ABI_ASSERT(offsetof(CodeDefinitionRecord, relations) == 44 + VORN_P);
VORN_ABI_ASSERT(offsetof(CodeDefinitionRecord, relationCount) == 48 + 2 * VORN_P);
VORN_ABI_ASSERT(offsetof(CodeDefinitionRecord, configurations) == 52 + 2 * VORN_P);
VORN_ABI_ASSERT(offsetof(CodeDefinitionRecord, configurationCount) == 56 + 3 * VORN_P);
VORN_ABI_ASSERT(sizeof(ParameterRecord) == 104);
VORN_ABI_ASSERT(sizeof(ExportRecord) == 420);
VORN_ABI_ASSERT(offsetof(ExportRecord, text2) == 132);
VORN_ABI_ASSERT(offsetof(ExportRecord, text3) == 164);
VORN_ABI_ASSERT(sizeof(ObjectStatusRecord) == 88);
VORN_ABI_ASSERT(offsetof(ObjectStatusRecord, identifier) == 36);
VORN_ABI_ASSERT(offsetof(ObjectStatusRecord, status) == 84);
VORN_ABI_ASSERT(sizeof(StatusQueryRecord) == 20 + 2 * VORN_P);
VORN_ABI_ASSERT(offsetof(StatusQueryRecord, count) == 8 + VORN_P);
VORN_ABI_ASSERT(offsetof(StatusQueryRecord, results) == 12 + VORN_P);
VORN_ABI_ASSERT(offsetof(StatusQueryRecord, resultCount) == 16 + 2 * VORN_P);
VORN_ABI_ASSERT(sizeof(DeletionQueryRecord) == 28 + VORN_P);
VORN_ABI_ASSERT(offsetof(DeletionQueryRecord, resultCount) == 8 + VORN_P);
VORN_ABI_ASSERT(offsetof(DeletionQueryRecord, selector) == 12 + VORN_P);
VORN_ABI_ASSERT(sizeof(ObjectFilterRecord) == 65 + VORN_P);
VORN_ABI_ASSERT(offsetof(ObjectFilterRecord, territory) == 36);
VORN_ABI_ASSERT(offsetof(ObjectFilterRecord, flag) == 52);
VORN_ABI_ASSERT(offsetof(ObjectFilterRecord, list) == 53);
VORN_ABI_ASSERT(offsetof(ObjectFilterRecord, count) == 57 + VORN_P);
VORN_ABI_ASSERT(offsetof(ObjectFilterRecord, parameter) == 61 + VORN_P);
VORN_ABI_ASSERT(sizeof(AttributeRecord) == 164);
VORN_ABI_ASSERT(sizeof(RelationRecord) == 116);
VORN_ABI_ASSERT(offsetof(RelationRecord, text2) == 36);
VORN_ABI_ASSERT(offsetof(RelationRecord, text3) == 68);
VORN_ABI_ASSERT(sizeof(DocumentRecord) == 453);
VORN_ABI_ASSERT(offsetof(DocumentRecord, text2) == 36);
VORN_ABI_ASSERT(offsetof(DocumentRecord, text3) == 164);
VORN_ABI_ASSERT(offsetof(DocumentRecord, text4) == 292);
VORN_ABI_ASSERT(offsetof(DocumentRecord, text5) == 420);
VORN_ABI_ASSERT(sizeof(PointRecord) == 32);
VORN_ABI_ASSERT(offsetof(PointRecord, x) == 12);
VORN_ABI_ASSERT(offsetof(PointRecord, z) == 20);
VORN_ABI_ASSERT(offsetof(PointRecord, kind) == 28);
VORN_ABI_ASSERT(sizeof(EdgeRecord) == 105 + VORN_P);
VORN_ABI_ASSERT(offsetof(EdgeRecord, number2) == 36);
VORN_ABI_ASSERT(offsetof(EdgeRecord, number3) == 40);
VORN_ABI_ASSERT(offsetof(EdgeRecord, text4) == 44);
VORN_ABI_ASSERT(offsetof(EdgeRecord, number5) == 76);
VORN_ABI_ASSERT(offsetof(EdgeRecord, value6) == 80);
VORN_ABI_ASSERT(offsetof(EdgeRecord, value7) == 88);
VORN_ABI_ASSERT(offsetof(EdgeRecord, flag8) == 96);
VORN_ABI_ASSERT(offsetof(EdgeRecord, points) == 97);
VORN_ABI_ASSERT(offsetof(EdgeRecord, pointCount) == 101 + VORN_P);
VORN_ABI_ASSERT(sizeof(HatchRecord) == 108 + VORN_P);
VORN_ABI_ASSERT(offsetof(HatchRecord, value5) == 76);
VORN_ABI_ASSERT(offsetof(HatchRecord, value6) == 84);
VORN_ABI_ASSERT(offsetof(HatchRecord, value7) == 92);
VORN_ABI_ASSERT(offsetof(HatchRecord, points) == 100);
VORN_ABI_ASSERT(offsetof(HatchRecord, pointCount) == 104 + VORN_P);
VORN_ABI_ASSERT(sizeof(SymbolRecord) == 116);
VORN_ABI_ASSERT(offsetof(SymbolRecord, value6) == 76);
VORN_ABI_ASSERT(offsetof(SymbolRecord, value5) == 84);
VORN_ABI_ASSERT(offsetof(SymbolRecord, value7) == 92);
VORN_ABI_ASSERT(offsetof(SymbolRecord, value9) == 100);
VORN_ABI_ASSERT(offsetof(SymbolRecord, value8) == 108);
VORN_ABI_ASSERT(sizeof(TextRecord) == 269 + VORN_P);
VORN_ABI_ASSERT(offsetof(TextRecord, number2) == 36);
VORN_ABI_ASSERT(offsetof(TextRecord, number3) == 40);
VORN_ABI_ASSERT(offsetof(TextRecord, text4) == 44);
VORN_ABI_ASSERT(offsetof(TextRecord, displayed) == 76);
VORN_ABI_ASSERT(offsetof(TextRecord, number6) == 204);
VORN_ABI_ASSERT(offsetof(TextRecord, value7) == 208);
VORN_ABI_ASSERT(offsetof(TextRecord, anchorY) == 216);
VORN_ABI_ASSERT(offsetof(TextRecord, anchorX) == 224);
VORN_ABI_ASSERT(offsetof(TextRecord, afterAnchor) == 232);
VORN_ABI_ASSERT(offsetof(TextRecord, points) == 240);
VORN_ABI_ASSERT(offsetof(TextRecord, pointCount) == 244 + VORN_P);
VORN_ABI_ASSERT(offsetof(TextRecord, referenceY) == 248 + VORN_P);
VORN_ABI_ASSERT(offsetof(TextRecord, referenceX) == 256 + VORN_P);
VORN_ABI_ASSERT(offsetof(TextRecord, noPadding) == 264 + VORN_P);
VORN_ABI_ASSERT(offsetof(TextRecord, padding) == 265 + VORN_P);
VORN_ABI_ASSERT(sizeof(KartexObjectRecord) == 152 + 8 * VORN_P);
VORN_ABI_ASSERT(offsetof(KartexObjectRecord, identifier) == 36);
VORN_ABI_ASSERT(offsetof(KartexObjectRecord, status) == 84);
VORN_ABI_ASSERT(offsetof(KartexObjectRecord, attributes) == 88);
VORN_ABI_ASSERT(offsetof(KartexObjectRecord, points) == 96 + VORN_P);
VORN_ABI_ASSERT(offsetof(KartexObjectRecord, relations) == 104 + 2 * VORN_P);
VORN_ABI_ASSERT(offsetof(KartexObjectRecord, documents) == 112 + 3 * VORN_P);
VORN_ABI_ASSERT(offsetof(KartexObjectRecord, edges) == 120 + 4 * VORN_P);
VORN_ABI_ASSERT(offsetof(KartexObjectRecord, hatches) == 128 + 5 * VORN_P);
VORN_ABI_ASSERT(offsetof(KartexObjectRecord, symbols) == 136 + 6 * VORN_P);
VORN_ABI_ASSERT(offsetof(KartexObjectRecord, texts) == 144 + 7 * VORN_P);
VORN_ABI_ASSERT(offsetof(KartexObjectRecord, textCount) == 148 + 8 * VORN_P);
VORN_ABI_ASSERT(sizeof(CodeFilterRecord) == 36);
VORN_ABI_ASSERT(sizeof(BoundaryRecord) == 40);
VORN_ABI_ASSERT(offsetof(BoundaryRecord, xMin) == 12);
VORN_ABI_ASSERT(offsetof(BoundaryRecord, yMax) == 20);
VORN_ABI_ASSERT(offsetof(BoundaryRecord, xMax) == 28);
VORN_ABI_ASSERT(offsetof(BoundaryRecord, flagBits) == 36);
VORN_ABI_ASSERT(sizeof(StatisticsRecord) == 64);

#undef VORN_P

#endif /* VORNIMP_MODULE_ABI_H */

/* The probe's look at the records a module answers with, byte by byte, for
 * the mistakes the library does not report because it cannot tell them from
 * data: a `size` word that is not the record's length (the library never
 * reads it, but a module whose records are laid out otherwise writes its own
 * length there), texts in UTF-8 where the code page's bytes belong, text
 * records left zeroed (a reference point at (0, 0) and a padding where none
 * was meant), and the statuses of a stream list.
 *
 * Like the catalogue helper (module_catalogue.c), it maps the module file
 * itself and works on a connection of its own with the same login, issuing
 * the commands as the library does and handing every answer back; the
 * library's connection is never used.
 *
 * Java: vorn.probe.ModuleRecords.catalogue(file, login, byte[][] codes),
 *   .stream(file, login, byte[] code, byte[] territory, boolean flag,
 *           int parameter, int fetches),
 *   .map(file, login, byte[] query, int mode, byte[][] codes,
 *        double[] boundaries, boolean statistics)
 * each -> String[]: [0] null when the records were looked at, else why they
 * could not be (in English, never with the login); then one finding a line,
 * its fields separated by tabs:
 *   size    RECORD CHECKED WRONG FIRST EXPECTED WHERE
 *   text    WHAT COUNT HEX WHERE        (texts that are UTF-8; HEX: one of them)
 *   texts   CHECKED REFERENCE_ZERO PADDING_ZERO WHERE   (TextRecords)
 *   status  VALUE COUNT                 (stream list entries; VALUE "other")
 *   listed  COUNT FETCHED
 *   failed  COMMAND RESULT              (COMMAND "map": the map query) */
#include <stddef.h>

#include "module_access.h"

/* ---- What was found ----------------------------------------------------------------- */

enum { kGroups = 48, kStatuses = 8, kLine = 600 };
/* At most this many records of one array, and of one call, are looked at. */
enum { kPerArray = 4096, kPerCall = 200000 };

typedef struct SizeGroup {
    const char* record;
    char where[64];
    long checked, wrong;
    int32_t first, expected;
} SizeGroup;

typedef struct TextGroup {
    char what[64];
    char where[64];
    long count;
    unsigned char example[128];
    size_t exampleLength;
} TextGroup;

typedef struct Findings {
    char where[64];
    SizeGroup sizes[kGroups];
    int sizeCount;
    TextGroup texts[kGroups];
    int textCount;
    long textRecords, referenceZero, paddingZero;
    int32_t statusValue[kStatuses];
    long statusCount[kStatuses];
    int statuses;
    long otherStatuses;
    long listed, fetched;
    /* The first command that failed (-1: the map query), and its result. */
    int failed;
    int failedCommand;
    int32_t failedResult;
    long budget;
} Findings;

static void startFindings(Findings* f) {
    memset(f, 0, sizeof *f);
    f->budget = kPerCall;
}

static void at(Findings* f, const char* where) { snprintf(f->where, sizeof f->where, "%s", where); }

static void checkSize(Findings* f, const char* record, int32_t value, int32_t expected) {
    SizeGroup* g = NULL;
    for (int i = 0; i < f->sizeCount; ++i)
        if (f->sizes[i].record == record && strcmp(f->sizes[i].where, f->where) == 0) g = &f->sizes[i];
    if (!g) {
        if (f->sizeCount == kGroups) return;
        g = &f->sizes[f->sizeCount++];
        g->record = record;
        memcpy(g->where, f->where, sizeof g->where);
        g->expected = expected;
    }
    ++g->checked;
    if (value != expected && g->wrong++ == 0) g->first = value;
}

/* True for bytes that are UTF-8 as a whole and hold at least one letter of
 * the Latin-1 supplement or Latin Extended-A (lead byte C3, C4 or C5): what a
 * Polish text written in UTF-8 is. A text in Windows-1250 almost never is: its
 * letters beyond ASCII are single bytes, and most of them are continuation
 * bytes on their own. */
static int looksUtf8(const unsigned char* s, size_t n) {
    int letters = 0;
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        size_t length = c < 0x80                 ? 1
                        : c >= 0xC2 && c <= 0xDF ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        if (length == 0 || i + length > n) return 0;
        for (size_t k = 1; k < length; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return 0;
        if (length == 2 && c >= 0xC3 && c <= 0xC5) letters = 1;
        i += length;
    }
    return letters;
}

static void checkText(Findings* f, const char* what, const char* text, size_t width) {
    const size_t n = strnlen(text, width);
    if (!looksUtf8((const unsigned char*)text, n)) return;
    TextGroup* g = NULL;
    for (int i = 0; i < f->textCount; ++i)
        if (strcmp(f->texts[i].what, what) == 0 && strcmp(f->texts[i].where, f->where) == 0) g = &f->texts[i];
    if (!g) {
        if (f->textCount == kGroups) return;
        g = &f->texts[f->textCount++];
        snprintf(g->what, sizeof g->what, "%s", what);
        memcpy(g->where, f->where, sizeof g->where);
        g->exampleLength = n < sizeof g->example ? n : sizeof g->example;
        memcpy(g->example, text, g->exampleLength);
    }
    ++g->count;
}

/* ---- The records ----------------------------------------------------------------------- */

typedef struct Field {
    const char* name;
    size_t offset, width;
} Field;
#define TEXT(Record, field) \
    { #field, offsetof(Record, field), sizeof(((Record*)0)->field) }
#define END \
    { NULL, 0, 0 }

static const Field kConfigurationTexts[] = {TEXT(ConfigurationRecord, text1),
                                            TEXT(ConfigurationRecord, text2), END};
static const Field kCodeInfoExtTexts[] = {TEXT(CodeInfoExtRecord, text1), TEXT(CodeInfoExtRecord, text3),
                                          TEXT(CodeInfoExtRecord, text5), TEXT(CodeInfoExtRecord, text6),
                                          END};
static const Field kCodeInfoTexts[] = {TEXT(CodeInfoRecord, text1), TEXT(CodeInfoRecord, text3),
                                       TEXT(CodeInfoRecord, text5), TEXT(CodeInfoRecord, text6), END};
static const Field kAttributeDefinitionTexts[] = {
    TEXT(AttributeDefinitionRecord, text1), TEXT(AttributeDefinitionRecord, text2),
    TEXT(AttributeDefinitionRecord, text4), TEXT(AttributeDefinitionRecord, text6), END};
static const Field kRelationDefinitionTexts[] = {TEXT(RelationDefinitionRecord, text1),
                                                 TEXT(RelationDefinitionRecord, text2), END};
static const Field kCodeConfigurationTexts[] = {TEXT(CodeConfigurationRecord, text1),
                                                TEXT(CodeConfigurationRecord, text4), END};
static const Field kObjectStatusTexts[] = {TEXT(ObjectStatusRecord, code),
                                           TEXT(ObjectStatusRecord, identifier), END};
static const Field kAttributeTexts[] = {TEXT(AttributeRecord, text1), TEXT(AttributeRecord, text2), END};
static const Field kRelationTexts[] = {TEXT(RelationRecord, text1), TEXT(RelationRecord, text2),
                                       TEXT(RelationRecord, text3), END};
static const Field kDocumentTexts[] = {TEXT(DocumentRecord, text1), TEXT(DocumentRecord, text2),
                                       TEXT(DocumentRecord, text3), TEXT(DocumentRecord, text4),
                                       TEXT(DocumentRecord, text5), END};
static const Field kEdgeTexts[] = {TEXT(EdgeRecord, text1), TEXT(EdgeRecord, text4), END};
static const Field kHatchTexts[] = {TEXT(HatchRecord, text1), TEXT(HatchRecord, text4), END};
static const Field kSymbolTexts[] = {TEXT(SymbolRecord, text1), TEXT(SymbolRecord, text4), END};
static const Field kTextTexts[] = {TEXT(TextRecord, text1), TEXT(TextRecord, text4),
                                   TEXT(TextRecord, displayed), END};
static const Field kKartexObjectTexts[] = {TEXT(KartexObjectRecord, code),
                                           TEXT(KartexObjectRecord, identifier), END};
static const Field kNoTexts[] = {END};

/* How many of `count` records at `array` to look at (none of a null array). */
static int32_t toLookAt(Findings* f, const void* array, int32_t count) {
    if (!array || count <= 0 || f->budget <= 0) return 0;
    int32_t n = count < kPerArray ? count : kPerArray;
    if (n > f->budget) n = (int32_t)f->budget;
    f->budget -= n;
    return n;
}

/* One record the module filled: its size word (unless it is the library's)
 * and its text fields. */
static void look(Findings* f, const char* record, const void* r, size_t length, const Field* texts,
                 int sizeIsTheModules) {
    int32_t size;
    memcpy(&size, r, sizeof size);
    if (sizeIsTheModules) checkSize(f, record, size, (int32_t)length);
    char what[64];
    for (const Field* t = texts; t->name; ++t) {
        snprintf(what, sizeof what, "%s.%s", record, t->name);
        checkText(f, what, (const char*)r + t->offset, t->width);
    }
}

#define LOOK_AT_ARRAY(f, Record, array, count, texts)                                                 \
    do {                                                                                              \
        const int32_t n_ = toLookAt(f, array, count);                                                 \
        for (int32_t i_ = 0; i_ < n_; ++i_) look(f, #Record, &(array)[i_], sizeof(Record), texts, 1); \
    } while (0)

static void points(Findings* f, const PointRecord* p, int32_t count) {
    LOOK_AT_ARRAY(f, PointRecord, p, count, kNoTexts);
}

static void parts(Findings* f, const KartexObjectRecord* o) {
    LOOK_AT_ARRAY(f, AttributeRecord, o->attributes, o->attributeCount, kAttributeTexts);
    points(f, o->points, o->pointCount);
    LOOK_AT_ARRAY(f, RelationRecord, o->relations, o->relationCount, kRelationTexts);
    LOOK_AT_ARRAY(f, DocumentRecord, o->documents, o->documentCount, kDocumentTexts);
    int32_t n = toLookAt(f, o->edges, o->edgeCount);
    for (int32_t i = 0; i < n; ++i) {
        look(f, "EdgeRecord", &o->edges[i], sizeof(EdgeRecord), kEdgeTexts, 1);
        points(f, o->edges[i].points, o->edges[i].pointCount);
    }
    n = toLookAt(f, o->hatches, o->hatchCount);
    for (int32_t i = 0; i < n; ++i) {
        look(f, "HatchRecord", &o->hatches[i], sizeof(HatchRecord), kHatchTexts, 1);
        points(f, o->hatches[i].points, o->hatches[i].pointCount);
    }
    LOOK_AT_ARRAY(f, SymbolRecord, o->symbols, o->symbolCount, kSymbolTexts);
    n = toLookAt(f, o->texts, o->textCount);
    for (int32_t i = 0; i < n; ++i) {
        const TextRecord* t = &o->texts[i];
        look(f, "TextRecord", t, sizeof(TextRecord), kTextTexts, 1);
        points(f, t->points, t->pointCount);
        const double referenceX = t->referenceX, referenceY = t->referenceY;
        ++f->textRecords;
        if (referenceX == 0 && referenceY == 0) ++f->referenceZero;
        if (t->noPadding == 0 && t->padding == 0) ++f->paddingZero;
    }
}

/* The module's text of the failure of the command just issued. */
static void failed(Findings* f, Session* s, int command, int32_t result) {
    if (!f->failed) {
        f->failed = 1;
        f->failedCommand = command;
        f->failedResult = result;
    }
    char* text = lastErrorOf(s);
    if (!text) return;
    checkText(f, "EDIGetLastError", text, 1 << 16);
    if (s->freeText) s->freeText(text);
}

static void status(Findings* f, int32_t value) {
    for (int i = 0; i < f->statuses; ++i) {
        if (f->statusValue[i] == value) {
            ++f->statusCount[i];
            return;
        }
    }
    if (f->statuses == kStatuses) {
        ++f->otherStatuses;
        return;
    }
    f->statusValue[f->statuses] = value;
    f->statusCount[f->statuses++] = 1;
}

/* ---- Back to Java -------------------------------------------------------------------------- */

static void hex(char* out, const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * n] = '\0';
}

static int add(JNIEnv* env, jobjectArray out, jsize* index, const char* line) {
    jstring s = (*env)->NewStringUTF(env, line);
    if (!s) return 0;
    (*env)->SetObjectArrayElement(env, out, (*index)++, s);
    (*env)->DeleteLocalRef(env, s);
    return !(*env)->ExceptionCheck(env);
}

static jobjectArray answer(JNIEnv* env, const char* why, const Findings* f) {
    jclass stringClass = (*env)->FindClass(env, "java/lang/String");
    if (!stringClass) return NULL;
    const jsize lines = 1 + (f ? f->sizeCount + f->textCount + f->statuses + 4 : 0);
    jobjectArray out = (*env)->NewObjectArray(env, lines, stringClass, NULL);
    (*env)->DeleteLocalRef(env, stringClass);
    if (!out) return NULL;
    jsize index = 0;
    char line[kLine];
    if (why) {
        add(env, out, &index, why);
        return out;
    }
    ++index; /* [0] stays null: looked at */
    for (int i = 0; i < f->sizeCount; ++i) {
        const SizeGroup* g = &f->sizes[i];
        snprintf(line, sizeof line, "size\t%s\t%ld\t%ld\t%d\t%d\t%s", g->record, g->checked, g->wrong,
                 (int)g->first, (int)g->expected, g->where);
        if (!add(env, out, &index, line)) return NULL;
    }
    for (int i = 0; i < f->textCount; ++i) {
        const TextGroup* g = &f->texts[i];
        char bytes[2 * sizeof g->example + 1];
        hex(bytes, g->example, g->exampleLength);
        snprintf(line, sizeof line, "text\t%s\t%ld\t%s\t%s", g->what, g->count, bytes, g->where);
        if (!add(env, out, &index, line)) return NULL;
    }
    if (f->textRecords > 0) {
        snprintf(line, sizeof line, "texts\t%ld\t%ld\t%ld\t%s", f->textRecords, f->referenceZero,
                 f->paddingZero, f->where);
        if (!add(env, out, &index, line)) return NULL;
    }
    for (int i = 0; i < f->statuses; ++i) {
        snprintf(line, sizeof line, "status\t%d\t%ld", (int)f->statusValue[i], f->statusCount[i]);
        if (!add(env, out, &index, line)) return NULL;
    }
    if (f->otherStatuses > 0) {
        snprintf(line, sizeof line, "status\tother\t%ld", f->otherStatuses);
        if (!add(env, out, &index, line)) return NULL;
    }
    if (f->listed > 0 || f->fetched > 0) {
        snprintf(line, sizeof line, "listed\t%ld\t%ld", f->listed, f->fetched);
        if (!add(env, out, &index, line)) return NULL;
    }
    if (f->failed) {
        char command[16];
        snprintf(command, sizeof command, "%d", f->failedCommand);
        snprintf(line, sizeof line, "failed\t%s\t%d", f->failedCommand < 0 ? "map" : command,
                 (int)f->failedResult);
        if (!add(env, out, &index, line)) return NULL;
    }
    return out;
}

/* Opens the session of a call and its findings. NULL when it cannot, with
 * *out the answer that says why (the module's refusal is not repeated: it
 * may hold the login), or null where the JVM has an exception pending. */
static Findings* begin(JNIEnv* env, Session* s, jstring file, jbyteArray login, jobjectArray* out) {
    *out = NULL;
    const char* path = (*env)->GetStringUTFChars(env, file, NULL);
    if (!path) return NULL;
    size_t n = 0;
    char* text = copyBytes(env, login, &n);
    const char* why = text ? openSession(s, path, text, n) : "out of memory";
    if (text) {
        memset(text, 0, n);
        free(text);
        if (why) free(s->refusal);
    }
    (*env)->ReleaseStringUTFChars(env, file, path);
    Findings* f = why ? NULL : (Findings*)malloc(sizeof *f);
    if (!why && !f) {
        closeSession(s);
        why = "out of memory";
    }
    if (why) {
        *out = answer(env, why, NULL);
        return NULL;
    }
    startFindings(f);
    return f;
}

/* Closes the session and hands Java what was found. */
static jobjectArray finish(JNIEnv* env, Session* s, Findings* f) {
    closeSession(s);
    jobjectArray out = answer(env, NULL, f);
    free(f);
    return out;
}

/* A Java byte array's bytes into a text field, cut to its width. */
static void intoField(JNIEnv* env, jbyteArray bytes, char* field, size_t width) {
    memset(field, 0, width);
    if (!bytes) return;
    jsize n = (*env)->GetArrayLength(env, bytes);
    if ((size_t)n > width - 1) n = (jsize)(width - 1);
    (*env)->GetByteArrayRegion(env, bytes, 0, n, (jbyte*)field);
}

/* ---- The three looks ------------------------------------------------------------------------ */

/* Commands 1, 8 (or 3, as the library falls back) and 4 for each of `codes`. */
JNIEXPORT jobjectArray JNICALL Java_vorn_probe_ModuleRecords_catalogue(JNIEnv* env, jclass cls, jstring file,
                                                                       jbyteArray login, jobjectArray codes) {
    (void)cls;
    Session s;
    jobjectArray refused;
    Findings* f = begin(env, &s, file, login, &refused);
    if (!f) return refused;

    ListRecord list;
    memset(&list, 0, sizeof list);
    list.size = (int32_t)sizeof list;
    at(f, "command 1");
    int32_t result = s.vorn(s.connection, 0, VORN_CMD_CONFIGURATIONS, &list);
    if (result != 0) failed(f, &s, VORN_CMD_CONFIGURATIONS, result);
    const ConfigurationRecord* configurations = (const ConfigurationRecord*)list.items;
    LOOK_AT_ARRAY(f, ConfigurationRecord, configurations, list.count, kConfigurationTexts);
    s.handBack(VORN_CMD_CONFIGURATIONS, &list);

    memset(&list, 0, sizeof list);
    list.size = (int32_t)sizeof list;
    at(f, "command 8");
    result = s.vorn(s.connection, 0, VORN_CMD_CODE_INFOS_EXT, &list);
    if (result == 0) {
        const CodeInfoExtRecord* infos = (const CodeInfoExtRecord*)list.items;
        LOOK_AT_ARRAY(f, CodeInfoExtRecord, infos, list.count, kCodeInfoExtTexts);
        s.handBack(VORN_CMD_CODE_INFOS_EXT, &list);
    } else {
        /* 8 is optional: its failure is how a module says so, but its text
         * is the module's all the same. */
        char* text = lastErrorOf(&s);
        if (text) {
            checkText(f, "EDIGetLastError", text, 1 << 16);
            if (s.freeText) s.freeText(text);
        }
        at(f, "command 3");
        result = s.vorn(s.connection, 0, VORN_CMD_CODE_INFOS, &list);
        if (result != 0) failed(f, &s, VORN_CMD_CODE_INFOS, result);
        const CodeInfoRecord* infos = (const CodeInfoRecord*)list.items;
        LOOK_AT_ARRAY(f, CodeInfoRecord, infos, list.count, kCodeInfoTexts);
        s.handBack(VORN_CMD_CODE_INFOS, &list);
    }

    const jsize n = codes ? (*env)->GetArrayLength(env, codes) : 0;
    for (jsize i = 0; i < n; ++i) {
        jbyteArray code = (jbyteArray)(*env)->GetObjectArrayElement(env, codes, i);
        CodeDefinitionRecord d;
        memset(&d, 0, sizeof d);
        d.size = (int32_t)sizeof d;
        intoField(env, code, d.code, sizeof d.code);
        if (code) (*env)->DeleteLocalRef(env, code);
        char where[64];
        snprintf(where, sizeof where, "command 4 (%s)", d.code);
        at(f, where);
        result = s.vorn(s.connection, 0, VORN_CMD_CODE_DEFINITION, &d);
        if (result != 0) failed(f, &s, VORN_CMD_CODE_DEFINITION, result);
        LOOK_AT_ARRAY(f, AttributeDefinitionRecord, d.attributes, d.attributeCount,
                      kAttributeDefinitionTexts);
        LOOK_AT_ARRAY(f, RelationDefinitionRecord, d.relations, d.relationCount, kRelationDefinitionTexts);
        LOOK_AT_ARRAY(f, CodeConfigurationRecord, d.configurations, d.configurationCount,
                      kCodeConfigurationTexts);
        s.handBack(VORN_CMD_CODE_DEFINITION, &d);
    }
    return finish(env, &s, f);
}

/* Command 10, then command 6 for up to `fetches` entries of status 1, from the
 * last entry to the first, as the library's worker fetches them. */
JNIEXPORT jobjectArray JNICALL Java_vorn_probe_ModuleRecords_stream(JNIEnv* env, jclass cls, jstring file,
                                                                    jbyteArray login, jbyteArray code,
                                                                    jbyteArray territory, jboolean flag,
                                                                    jint parameter, jint fetches) {
    (void)cls;
    Session s;
    jobjectArray refused;
    Findings* f = begin(env, &s, file, login, &refused);
    if (!f) return refused;

    ObjectFilterRecord filter;
    memset(&filter, 0, sizeof filter);
    filter.size = (int32_t)sizeof filter;
    intoField(env, code, filter.code, sizeof filter.code);
    intoField(env, territory, filter.territory, sizeof filter.territory);
    filter.flag = flag ? 1 : 0;
    filter.parameter = parameter;
    at(f, "the stream list (command 10)");
    const int32_t result = s.vorn(s.connection, 0, VORN_CMD_LIST_OBJECTS, &filter);
    if (result != 0 && result != -4) {
        failed(f, &s, VORN_CMD_LIST_OBJECTS, result);
    } else if (filter.list && filter.count > 0) {
        const ObjectStatusRecord* list = filter.list;
        f->listed = filter.count;
        const int32_t n = toLookAt(f, list, filter.count);
        for (int32_t i = 0; i < n; ++i) {
            look(f, "ObjectStatusRecord", &list[i], sizeof list[i], kObjectStatusTexts, 1);
            status(f, list[i].status);
        }
        at(f, "objects fetched with command 6");
        for (int32_t i = filter.count - 1; i >= 0 && f->fetched < fetches && f->budget > 0; --i) {
            if (list[i].status != 1) continue;
            KartexObjectRecord object;
            memset(&object, 0, sizeof object);
            object.size = (int32_t)sizeof object;
            memcpy(object.code, list[i].code, sizeof object.code - 1);
            memcpy(object.identifier, list[i].identifier, sizeof object.identifier - 1);
            object.status = list[i].status;
            ++f->fetched;
            const int32_t fetched = s.vorn(s.connection, 0, VORN_CMD_FETCH_OBJECT, &object);
            if (fetched == 0)
                parts(f, &object);
            else
                failed(f, &s, VORN_CMD_FETCH_OBJECT, fetched);
            s.handBack(VORN_CMD_FETCH_OBJECT, &object);
        }
    }
    s.handBack(VORN_CMD_LIST_OBJECTS, &filter);
    return finish(env, &s, f);
}

/* The module's value of a Java query mode, as the library sends it. */
static int32_t moduleMode(jint mode, jboolean statistics) {
    switch (mode) {
        case 0:
            return 2;
        case 1:
            return 4;
        case 2:
            return 8;
        case 3:
            return statistics ? 0 : 1;
        default:
            return 0;
    }
}

static int32_t flagBits(int8_t flag) {
    switch (flag) {
        case 1:
            return 2;
        case 2:
            return 8;
        case 4:
            return 1;
        case 8:
            return 4;
        default:
            return 0;
    }
}

/* The map query with `codes` and `boundaries` (five doubles each: xMin, yMin,
 * xMax, yMax, flag), as the library sends it. */
JNIEXPORT jobjectArray JNICALL Java_vorn_probe_ModuleRecords_map(JNIEnv* env, jclass cls, jstring file,
                                                                 jbyteArray login, jbyteArray query,
                                                                 jint mode, jobjectArray codes,
                                                                 jdoubleArray boundaries,
                                                                 jboolean statistics) {
    (void)cls;
    Session s;
    jobjectArray refused;
    Findings* f = begin(env, &s, file, login, &refused);
    if (!f) return refused;
    if (!s.getObjects || !s.freeObjects) {
        closeSession(&s);
        free(f);
        return answer(env, "the module offers no map query", NULL);
    }
    const jsize codeCount = codes ? (*env)->GetArrayLength(env, codes) : 0;
    const jsize boundaryCount = boundaries ? (*env)->GetArrayLength(env, boundaries) / 5 : 0;
    size_t queryLength = 0;
    char* queryText = copyBytes(env, query, &queryLength);
    CodeFilterRecord* codeRecords = (CodeFilterRecord*)calloc((size_t)codeCount + 1, sizeof *codeRecords);
    BoundaryRecord* boundaryRecords =
        (BoundaryRecord*)calloc((size_t)boundaryCount + 1, sizeof *boundaryRecords);
    double* corners = (double*)calloc((size_t)boundaryCount * 5 + 1, sizeof *corners);
    if (!queryText || !codeRecords || !boundaryRecords || !corners) {
        free(queryText);
        free(codeRecords);
        free(boundaryRecords);
        free(corners);
        free(f);
        closeSession(&s);
        return answer(env, "out of memory", NULL);
    }
    for (jsize i = 0; i < codeCount; ++i) {
        jbyteArray code = (jbyteArray)(*env)->GetObjectArrayElement(env, codes, i);
        codeRecords[i].size = (int32_t)sizeof codeRecords[i];
        intoField(env, code, codeRecords[i].code, sizeof codeRecords[i].code);
        if (code) (*env)->DeleteLocalRef(env, code);
    }
    if (boundaryCount > 0) (*env)->GetDoubleArrayRegion(env, boundaries, 0, boundaryCount * 5, corners);
    for (jsize i = 0; i < boundaryCount; ++i) {
        BoundaryRecord* b = &boundaryRecords[i];
        b->size = (int32_t)sizeof *b;
        b->xMin = corners[5 * i];
        b->yMin = corners[5 * i + 1];
        b->xMax = corners[5 * i + 2];
        b->yMax = corners[5 * i + 3];
        b->flagBits = flagBits((int8_t)corners[5 * i + 4]);
    }
    StatisticsRecord values;
    memset(&values, 0, sizeof values);
    KartexObjectRecord* objects = NULL;
    int32_t objectCount = 0;
    at(f, "the map query");
    const int32_t result =
        s.getObjects(s.connection, queryText, codeCount > 0 ? codeRecords : NULL, codeCount,
                     moduleMode(mode, statistics), boundaryCount > 0 ? boundaryRecords : NULL, boundaryCount,
                     &objects, &objectCount, statistics ? &values : NULL);
    if (result != 0) failed(f, &s, -1, result);
    const int32_t n = toLookAt(f, objects, objectCount);
    for (int32_t i = 0; i < n; ++i) {
        look(f, "KartexObjectRecord", &objects[i], sizeof objects[i], kKartexObjectTexts, 1);
        parts(f, &objects[i]);
    }
    if (objects && objectCount > 0) s.freeObjects(&objects, &objectCount);
    free(queryText);
    free(codeRecords);
    free(boundaryRecords);
    free(corners);
    return finish(env, &s, f);
}

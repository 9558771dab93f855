/* A minimal import module in plain C, written from vornimp/module_abi.h and
 * docs/module-protocol.md alone. It serves a handful of objects held in the
 * code: two configurations, a catalogue without command 8 (so the library
 * falls back to 3), code definitions, a stream with one object of status 2
 * (listed, never fetched), a cross-check, and the map query, with and
 * without statistics. No dependency but the C library.
 *
 * Everything it hangs on a record is one malloc'ed block, freed when the
 * library hands the record back. Its last error is kept per thread: the
 * library asks for it on the thread whose call failed. */
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vornimp/module_abi.h>

#define EXPORT VORN_EXTERN_C VORN_MODULE_EXPORT

/* ---- The data ------------------------------------------------------------ */

typedef struct Item {
    const char* code;
    const char* identifier;
    const char* territory;
    int32_t status; /* 1: with content; any other: listed, never fetched */
    double x, y;    /* a point for PUNKT, the start of a line for LINIA */
} Item;

static const Item kItems[] = {
    {"PUNKT", "P-1", "T1", 1, 100, 200}, {"PUNKT", "P-2", "T1", 1, 150, 260},
    {"PUNKT", "P-3", "T1", 2, 180, 210}, {"LINIA", "L-1", "T1", 1, 100, 100},
    {"LINIA", "L-2", "T2", 1, 300, 300}, {"PUNKT", "P-4", "T2", 1, 320, 340},
};
enum { kItemCount = sizeof kItems / sizeof kItems[0] };

/* ---- Texts ------------------------------------------------------------------ */

/* The library reads every text in the ANSI code page: Windows-1250 for a
 * Polish module (on Linux always). This source is UTF-8, so a Polish letter
 * typed into a literal would reach the library as its two UTF-8 bytes, and
 * the server would read "pamiÄ™ci". Each letter beyond ASCII is written as its
 * Windows-1250 byte instead, in octal (an octal escape takes at most three
 * digits, so the letter after it stays a letter: "\352ci", where a hex escape
 * would swallow the "c"); the text as it reads is in the comment. */
/* Brak pamięci. */
static const char kNoMemory[] = "Brak pami\352ci.";
/* Nieobsługiwane polecenie. */
static const char kUnsupported[] = "Nieobs\263ugiwane polecenie.";
/* Brak rozszerzonego katalogu kodów. */
static const char kNoExtendedCatalogue[] = "Brak rozszerzonego katalogu kod\363w.";
static const char kUnknownCode[] = "Nieznany kod obiektu.";
static const char kNoSuchObject[] = "Brak obiektu o tym identyfikatorze.";

/* ---- Errors, per thread ---------------------------------------------------- */

static _Thread_local char lastError[200];

static int32_t fail(const char* text) {
    snprintf(lastError, sizeof lastError, "%s", text);
    return 1;
}

static char* copyText(const char* text) {
    size_t n = strlen(text) + 1;
    char* out = malloc(n);
    if (out) memcpy(out, text, n);
    return out;
}

static void setText(char* field, size_t width, const char* text) {
    snprintf(field, width, "%s", text); /* cut to the field, always terminated */
}

/* ---- Connections ----------------------------------------------------------- */

static atomic_int nextConnection = 1;

EXPORT int32_t VORN_CALL EDIConnect(const char* login, char** errorText) {
    /* Any login opens; a real module checks it and never repeats it in a text. */
    (void)login;
    (void)errorText;
    return atomic_fetch_add(&nextConnection, 1);
}

EXPORT int32_t VORN_CALL EDIDisconnect(int32_t connection, char** errorText) {
    (void)connection;
    (void)errorText;
    return 0;
}

EXPORT int32_t VORN_CALL EDIFree(char* text) {
    free(text);
    return 0;
}

EXPORT int32_t VORN_CALL EDIGetLastError(int32_t connection, char** errorText) {
    (void)connection;
    if (lastError[0]) *errorText = copyText(lastError);
    return 0;
}

/* ---- Commands -------------------------------------------------------------- */

static int knownCode(const char* code) { return strcmp(code, "PUNKT") == 0 || strcmp(code, "LINIA") == 0; }

static int32_t configurations(ListRecord* list) {
    ConfigurationRecord* c = calloc(2, sizeof *c);
    if (!c) return fail(kNoMemory);
    for (int i = 0; i < 2; ++i) {
        c[i].size = sizeof *c;
        setText(c[i].text1, sizeof c[i].text1, i == 0 ? "PODSTAWOWA" : "PELNA");
        setText(c[i].text2, sizeof c[i].text2, i == 0 ? "Punkty" : "Punkty i linie");
        c[i].number3 = i + 1;
    }
    list->items = c;
    list->count = 2;
    return 0;
}

static int32_t codeInfos(ListRecord* list) {
    CodeInfoRecord* c = calloc(2, sizeof *c);
    if (!c) return fail(kNoMemory);
    for (int i = 0; i < 2; ++i) {
        c[i].size = sizeof *c;
        setText(c[i].text1, sizeof c[i].text1, i == 0 ? "PUNKT" : "LINIA");
        setText(c[i].text6, sizeof c[i].text6, i == 0 ? "Punkt pomiarowy" : "Linia graniczna");
        c[i].number7 = 10 + i;
    }
    list->items = c;
    list->count = 2;
    return 0;
}

static int32_t definition(CodeDefinitionRecord* d) {
    if (!knownCode(d->code)) return fail(kUnknownCode);
    AttributeDefinitionRecord* a = calloc(1, sizeof *a);
    if (!a) return fail(kNoMemory);
    a->size = sizeof *a;
    setText(a->text1, sizeof a->text1, "numer");
    setText(a->text2, sizeof a->text2, "Numer obiektu");
    d->attributes = a;
    d->attributeCount = 1;
    return 0; /* no relations, no configurations: count 0, pointer null */
}

static int32_t listObjects(ObjectFilterRecord* f) {
    ObjectStatusRecord* out = calloc(kItemCount, sizeof *out);
    if (!out) return fail(kNoMemory);
    int32_t n = 0;
    for (int i = 0; i < kItemCount; ++i) {
        const Item* it = &kItems[i];
        if (f->code[0] && strcmp(f->code, it->code) != 0) continue;
        if (f->territory[0] && strcmp(f->territory, it->territory) != 0) continue;
        out[n].size = sizeof out[n];
        setText(out[n].code, sizeof out[n].code, it->code);
        setText(out[n].identifier, sizeof out[n].identifier, it->identifier);
        out[n].status = it->status;
        ++n;
    }
    if (f->code[0] && !knownCode(f->code)) {
        free(out);
        return fail(kUnknownCode);
    }
    f->list = out;
    f->count = n;
    return 0;
}

static const Item* find(const char* identifier) {
    for (int i = 0; i < kItemCount; ++i)
        if (strcmp(kItems[i].identifier, identifier) == 0) return &kItems[i];
    return NULL;
}

/* The parts of one object, in one block: an attribute, and a symbol (PUNKT)
 * or an edge of two points (LINIA). */
typedef struct Parts {
    AttributeRecord attribute;
    SymbolRecord symbol;
    EdgeRecord edge;
    PointRecord points[2];
} Parts;

static int32_t fill(KartexObjectRecord* r, const Item* it) {
    Parts* p = calloc(1, sizeof *p);
    if (!p) return fail(kNoMemory);
    p->attribute.size = sizeof p->attribute;
    setText(p->attribute.text1, sizeof p->attribute.text1, "numer");
    setText(p->attribute.text2, sizeof p->attribute.text2, it->identifier);
    r->attributes = &p->attribute;
    r->attributeCount = 1;
    if (strcmp(it->code, "PUNKT") == 0) {
        p->symbol.size = sizeof p->symbol;
        setText(p->symbol.text1, sizeof p->symbol.text1, "znak");
        p->symbol.value5 = it->x; /* the position: value5, value6 */
        p->symbol.value6 = it->y;
        r->symbols = &p->symbol;
        r->symbolCount = 1;
    } else {
        for (int i = 0; i < 2; ++i) {
            p->points[i].size = sizeof p->points[i];
            p->points[i].x = it->x + 40 * i;
            p->points[i].y = it->y + 30 * i;
        }
        p->edge.size = sizeof p->edge;
        setText(p->edge.text1, sizeof p->edge.text1, "granica");
        p->edge.points = p->points;
        p->edge.pointCount = 2;
        r->edges = &p->edge;
        r->edgeCount = 1;
    }
    return 0;
}

/* The block of an object's parts starts at its attribute. */
static void freeParts(KartexObjectRecord* r) {
    free(r->attributes);
    r->attributes = NULL;
}

static int32_t fetch(KartexObjectRecord* r) {
    const Item* it = find(r->identifier);
    if (!it) return fail(kNoSuchObject);
    return fill(r, it);
}

static int32_t objectStatus(StatusQueryRecord* q) {
    /* Kept by the module (never handed back): freed at the next query. */
    static ObjectStatusRecord* _Atomic kept;
    ObjectStatusRecord* out = q->count > 0 ? calloc((size_t)q->count, sizeof *out) : NULL;
    if (q->count > 0 && !out) return fail(kNoMemory);
    for (int32_t i = 0; i < q->count; ++i) {
        const Item* it = find(q->objects[i].identifier);
        out[i] = q->objects[i];
        out[i].size = sizeof out[i];
        out[i].status = it ? it->status : 0;
    }
    free(atomic_exchange(&kept, out));
    q->results = out;
    q->resultCount = q->count;
    return 0;
}

EXPORT int32_t VORN_CALL EDIVorn(int32_t connection, int32_t reserved, int32_t command, void* record) {
    (void)connection;
    (void)reserved;
    lastError[0] = '\0';
    switch (command) {
        case VORN_CMD_CONFIGURATIONS:
            return configurations(record);
        case VORN_CMD_CODE_INFOS_EXT:
            return fail(kNoExtendedCatalogue); /* optional */
        case VORN_CMD_CODE_INFOS:
            return codeInfos(record);
        case VORN_CMD_CODE_DEFINITION:
            return definition(record);
        case VORN_CMD_LIST_OBJECTS:
            return listObjects(record);
        case VORN_CMD_FETCH_OBJECT:
            return fetch(record);
        case VORN_CMD_OBJECT_STATUS:
            return objectStatus(record);
        case VORN_CMD_DELETIONS:
            return 0; /* nothing to delete: results stay null */
        case VORN_CMD_SET_PARAMS:
        case VORN_CMD_EXPORT_PARAMS:
        case VORN_CMD_END_IMPORT:
        case VORN_CMD_DELETE_EXPORT:
            return 0; /* input only */
        default:
            return fail(kUnsupported);
    }
}

EXPORT int32_t VORN_CALL EDIFreeVornCookie(int32_t command, void* record) {
    switch (command) {
        case VORN_CMD_CONFIGURATIONS:
        case VORN_CMD_CODE_INFOS: {
            ListRecord* list = record;
            free(list->items);
            list->items = NULL;
            break;
        }
        case VORN_CMD_CODE_DEFINITION: {
            CodeDefinitionRecord* d = record;
            free(d->attributes);
            d->attributes = NULL;
            break;
        }
        case VORN_CMD_LIST_OBJECTS: {
            ObjectFilterRecord* f = record;
            free(f->list);
            f->list = NULL;
            break;
        }
        case VORN_CMD_FETCH_OBJECT:
            freeParts(record);
            break;
        default:
            break;
    }
    return 0;
}

/* ---- The map query ----------------------------------------------------------- */

EXPORT int32_t VORN_CALL EDIVornGetObjects(void) { return 1; } /* never called */

static int inside(const Item* it, const BoundaryRecord* b, int32_t n) {
    if (n == 0) return 1; /* no boundaries: everywhere */
    for (int32_t i = 0; i < n; ++i)
        if (it->x >= b[i].xMin && it->x <= b[i].xMax && it->y >= b[i].yMin && it->y <= b[i].yMax) return 1;
    return 0;
}

static int wanted(const Item* it, const CodeFilterRecord* codes, int32_t n) {
    if (n == 0) return 1;
    for (int32_t i = 0; i < n; ++i)
        if (strcmp(codes[i].code, it->code) == 0) return 1;
    return 0;
}

EXPORT int32_t VORN_CALL EDIVornGetObjectsExt(int32_t connection, const char* queryText,
                                              CodeFilterRecord* codes, int32_t codeCount, int32_t mode,
                                              BoundaryRecord* boundaries, int32_t boundaryCount,
                                              KartexObjectRecord** answer, int32_t* answerCount,
                                              StatisticsRecord* statistics) {
    (void)connection;
    (void)mode;
    lastError[0] = '\0';
    KartexObjectRecord* out = calloc(kItemCount, sizeof *out);
    if (!out) return fail(kNoMemory);
    int32_t n = 0;
    for (int i = 0; i < kItemCount; ++i) {
        const Item* it = &kItems[i];
        if (queryText[0] && strcmp(queryText, it->territory) != 0) continue;
        if (!wanted(it, codes, codeCount) || !inside(it, boundaries, boundaryCount)) continue;
        KartexObjectRecord* r = &out[n];
        r->size = sizeof *r;
        setText(r->code, sizeof r->code, it->code);
        setText(r->identifier, sizeof r->identifier, it->identifier);
        r->status = it->status;
        if (fill(r, it) != 0) break;
        ++n;
    }
    *answer = out;
    *answerCount = n;
    if (statistics) { /* null for a query without statistics */
        memset(statistics, 0, sizeof *statistics);
        statistics->values[0] = n;
    }
    return 0;
}

EXPORT int32_t VORN_CALL EDIFreeVornGetObjects(KartexObjectRecord** answer, int32_t* answerCount) {
    for (int32_t i = 0; i < *answerCount; ++i) freeParts(&(*answer)[i]);
    free(*answer);
    *answer = NULL;
    *answerCount = 0;
    return 0;
}

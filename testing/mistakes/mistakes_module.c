/* A small but complete module that makes, one build per mistake, the usual
 * mistakes of a module writer; built without any, it makes none. The probe's
 * tests check that each mistake is named by a warning and that the build
 * without one passes every step with none:
 *
 *   MISTAKE_UTF8          every Polish text is UTF-8 (the source's own bytes)
 *                         instead of Windows-1250, error texts included
 *   MISTAKE_ZEROED_TEXTS  text records are cleared and only their texts and
 *                         anchor filled: the reference point stays (0, 0) and
 *                         noPadding 0 (padded), where none was meant
 *   MISTAKE_UNLISTED      the stream list gives every object status 0, so the
 *                         library fetches none of them
 *   MISTAKE_NO_SIZE       no record the module answers with carries its size
 *
 * One code, LATARNIA, with four objects in the territory T1, each with an
 * attribute, a symbol and a text; the same objects answer the map query
 * inside 0,0 to 1000,1000. Command 8 is not offered (its failure says so in
 * Polish): the library falls back to 3. Every block handed out is freed when
 * the library hands it back. */
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vornimp/module_abi.h>

#define EXPORT VORN_EXTERN_C VORN_MODULE_EXPORT

/* A Polish text: Windows-1250 bytes (each letter beyond ASCII written as its
 * byte in octal, since this source is UTF-8), or, by mistake, the UTF-8 of
 * the same text as it reads in this source. */
#ifdef MISTAKE_UTF8
#define POLISH(windows1250, utf8) utf8
#else
#define POLISH(windows1250, utf8) windows1250
#endif

#ifdef MISTAKE_NO_SIZE
#define SIZED(record) ((void)(record))
#else
#define SIZED(record) ((record).size = (int32_t)sizeof(record))
#endif

static const char kConfiguration[] = POLISH("Konfiguracja modu\263u", "Konfiguracja modułu");
static const char kDescription[] = POLISH("S\263up o\234wietleniowy", "Słup oświetleniowy");
static const char kHeight[] = POLISH("Wysoko\234\346", "Wysokość");
static const char kStreet[] = POLISH("R\363\277ana", "Różana");
static const char kNoExtendedCatalogue[] =
    POLISH("Brak rozszerzonego katalogu kod\363w.", "Brak rozszerzonego katalogu kodów.");
static const char kNoMemory[] = POLISH("Brak pami\352ci.", "Brak pamięci.");
static const char kUnknownCode[] = POLISH("Nieznany kod obiektu (brak w katalogu modu\263u).",
                                          "Nieznany kod obiektu (brak w katalogu modułu).");

static const char* const kIdentifiers[] = {"L-1", "L-2", "L-3", "L-4"};
enum { kObjects = 4 };

static _Thread_local char lastError[200];

static int32_t fail(const char* text) {
    snprintf(lastError, sizeof lastError, "%s", text);
    return 1;
}

static void setText(char* field, size_t width, const char* text) { snprintf(field, width, "%s", text); }

static atomic_int nextConnection = 1;

EXPORT int32_t VORN_CALL EDIConnect(const char* login, char** errorText) {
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
    if (lastError[0]) {
        size_t n = strlen(lastError) + 1;
        *errorText = malloc(n);
        if (*errorText) memcpy(*errorText, lastError, n);
    }
    return 0;
}

/* ---- Commands --------------------------------------------------------------- */

static int32_t configurations(ListRecord* list) {
    ConfigurationRecord* c = calloc(1, sizeof *c);
    if (!c) return fail(kNoMemory);
    SIZED(*c);
    setText(c->text1, sizeof c->text1, "PODSTAWOWA");
    setText(c->text2, sizeof c->text2, kConfiguration);
    c->number3 = 1;
    list->items = c;
    list->count = 1;
    return 0;
}

static int32_t codeInfos(ListRecord* list) {
    CodeInfoRecord* c = calloc(1, sizeof *c);
    if (!c) return fail(kNoMemory);
    SIZED(*c);
    setText(c->text1, sizeof c->text1, "LATARNIA");
    setText(c->text6, sizeof c->text6, kDescription);
    c->number7 = 7;
    list->items = c;
    list->count = 1;
    return 0;
}

static int32_t definition(CodeDefinitionRecord* d) {
    if (strcmp(d->code, "LATARNIA") != 0) return fail(kUnknownCode);
    AttributeDefinitionRecord* a = calloc(1, sizeof *a);
    if (!a) return fail(kNoMemory);
    SIZED(*a);
    setText(a->text1, sizeof a->text1, "wysokosc");
    setText(a->text2, sizeof a->text2, kHeight);
    d->attributes = a;
    d->attributeCount = 1;
    return 0;
}

static int32_t listObjects(ObjectFilterRecord* f) {
    if (f->code[0] && strcmp(f->code, "LATARNIA") != 0) return fail(kUnknownCode);
    const int all = !f->territory[0] || strcmp(f->territory, "T1") == 0;
    ObjectStatusRecord* out = calloc(kObjects, sizeof *out);
    if (!out) return fail(kNoMemory);
    for (int i = 0; i < kObjects; ++i) {
        SIZED(out[i]);
        setText(out[i].code, sizeof out[i].code, "LATARNIA");
        setText(out[i].identifier, sizeof out[i].identifier, kIdentifiers[i]);
#ifdef MISTAKE_UNLISTED
        out[i].status = 0;
#else
        out[i].status = 1;
#endif
    }
    f->list = out;
    f->count = all ? kObjects : 0;
    return 0;
}

/* An object's parts, in one block: an attribute, a symbol and a text. */
typedef struct Parts {
    AttributeRecord attribute;
    SymbolRecord symbol;
    TextRecord text;
} Parts;

static int32_t fill(KartexObjectRecord* r, int index) {
    Parts* p = calloc(1, sizeof *p);
    if (!p) return fail(kNoMemory);
    const double x = 100 + 200 * index, y = 300 + 100 * index;
    SIZED(p->attribute);
    setText(p->attribute.text1, sizeof p->attribute.text1, "ulica");
    setText(p->attribute.text2, sizeof p->attribute.text2, kStreet);
    SIZED(p->symbol);
    setText(p->symbol.text1, sizeof p->symbol.text1, "znak");
    p->symbol.value5 = x;
    p->symbol.value6 = y;
    SIZED(p->text);
    setText(p->text.text1, sizeof p->text.text1, "opis");
    setText(p->text.displayed, sizeof p->text.displayed, kStreet);
    p->text.anchorX = x + 5;
    p->text.anchorY = y + 5;
#ifndef MISTAKE_ZEROED_TEXTS
    /* No reference point and no padding: said, not left zeroed. */
    p->text.referenceX = VORN_NO_REFERENCE;
    p->text.referenceY = VORN_NO_REFERENCE;
    p->text.noPadding = 1;
#endif
    r->attributes = &p->attribute;
    r->attributeCount = 1;
    r->symbols = &p->symbol;
    r->symbolCount = 1;
    r->texts = &p->text;
    r->textCount = 1;
    return 0;
}

static int indexOf(const char* identifier) {
    for (int i = 0; i < kObjects; ++i)
        if (strcmp(identifier, kIdentifiers[i]) == 0) return i;
    return -1;
}

EXPORT int32_t VORN_CALL EDIVorn(int32_t connection, int32_t reserved, int32_t command, void* record) {
    (void)connection;
    (void)reserved;
    lastError[0] = '\0';
    switch (command) {
        case VORN_CMD_CONFIGURATIONS:
            return configurations(record);
        case VORN_CMD_CODE_INFOS_EXT:
            return fail(kNoExtendedCatalogue);
        case VORN_CMD_CODE_INFOS:
            return codeInfos(record);
        case VORN_CMD_CODE_DEFINITION:
            return definition(record);
        case VORN_CMD_LIST_OBJECTS:
            return listObjects(record);
        case VORN_CMD_FETCH_OBJECT: {
            KartexObjectRecord* r = record;
            const int i = indexOf(r->identifier);
            return i < 0 ? fail(kUnknownCode) : fill(r, i);
        }
        default:
            return 0;
    }
}

EXPORT int32_t VORN_CALL EDIFreeVornCookie(int32_t command, void* record) {
    switch (command) {
        case VORN_CMD_CONFIGURATIONS:
        case VORN_CMD_CODE_INFOS:
            free(((ListRecord*)record)->items);
            break;
        case VORN_CMD_CODE_DEFINITION:
            free(((CodeDefinitionRecord*)record)->attributes);
            break;
        case VORN_CMD_LIST_OBJECTS:
            free(((ObjectFilterRecord*)record)->list);
            break;
        case VORN_CMD_FETCH_OBJECT:
            free(((KartexObjectRecord*)record)->attributes);
            break;
        default:
            break;
    }
    return 0;
}

EXPORT int32_t VORN_CALL EDIVornGetObjects(void) { return 1; }

EXPORT int32_t VORN_CALL EDIVornGetObjectsExt(int32_t connection, const char* queryText,
                                              CodeFilterRecord* codes, int32_t codeCount, int32_t mode,
                                              BoundaryRecord* boundaries, int32_t boundaryCount,
                                              KartexObjectRecord** answer, int32_t* answerCount,
                                              StatisticsRecord* statistics) {
    (void)connection;
    (void)queryText;
    (void)codes;
    (void)codeCount;
    (void)mode;
    (void)boundaries;
    (void)boundaryCount;
    lastError[0] = '\0';
    KartexObjectRecord* out = calloc(kObjects, sizeof *out);
    if (!out) return fail(kNoMemory);
    int32_t n = 0;
    for (int i = 0; i < kObjects; ++i) {
        KartexObjectRecord* r = &out[n];
        SIZED(*r);
        setText(r->code, sizeof r->code, "LATARNIA");
        setText(r->identifier, sizeof r->identifier, kIdentifiers[i]);
        r->status = 1;
        if (fill(r, i) != 0) break;
        ++n;
    }
    *answer = out;
    *answerCount = n;
    if (statistics) statistics->values[0] = n;
    return 0;
}

EXPORT int32_t VORN_CALL EDIFreeVornGetObjects(KartexObjectRecord** answer, int32_t* answerCount) {
    for (int32_t i = 0; i < *answerCount; ++i) free((*answer)[i].attributes);
    free(*answer);
    *answer = NULL;
    *answerCount = 0;
    return 0;
}

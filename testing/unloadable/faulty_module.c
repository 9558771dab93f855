/* A module that loads but misbehaves, one way per build (the probe's fixtures
 * of broken installations):
 *
 *   FAULT_CATALOGUE  commands 1, 8 and 3 fail (result 1) and leave an empty
 *                    answer, with the text a database error would give
 *   FAULT_HIDDEN     every entry point defined but not exported (no
 *                    VORN_MODULE_EXPORT, built with hidden visibility)
 *   FAULT_SLOW       one code, PUNKT; command 10 lists 12 objects and
 *                    command 6 takes 150 ms for each
 *   FAULT_CRASH      command 1 writes through a null pointer
 *   FAULT_MAP        the map query sets an answer and statistics, then fails
 *
 * Every other command answers with nothing (result 0). */
#include <stdlib.h>
#include <string.h>
#include <vornimp/module_abi.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

#ifdef FAULT_HIDDEN
#define EXPORT
#else
#define EXPORT VORN_MODULE_EXPORT
#endif

/* "Błąd bazy danych: no such table: configuration." in Windows-1250. */
static const char kCatalogueError[] =
    "B\xb3\xb9"
    "d bazy danych: no such table: configuration.";
static const char kMapError[] = "Zapytanie przerwane po pierwszym obiekcie.";
static const char* lastError;

static char* copy(const char* text) {
    size_t n = strlen(text) + 1;
    char* out = (char*)malloc(n);
    if (out) memcpy(out, text, n);
    return out;
}

static void pause150(void) {
#if defined(_WIN32)
    Sleep(150);
#else
    struct timespec t = {0, 150 * 1000 * 1000};
    nanosleep(&t, NULL);
#endif
}

static CodeInfoExtRecord code;
static ObjectStatusRecord listed[12];
static KartexObjectRecord answer;

EXPORT int32_t VORN_CALL EDIConnect(const char* login, char** errorText) {
    (void)login;
    (void)errorText;
    return 1;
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
    if (lastError) *errorText = copy(lastError);
    return 0;
}
EXPORT int32_t VORN_CALL EDIVorn(int32_t connection, int32_t reserved, int32_t command, void* record) {
    (void)connection;
    (void)reserved;
#ifdef FAULT_CATALOGUE
    if (command == VORN_CMD_CONFIGURATIONS || command == VORN_CMD_CODE_INFOS_EXT ||
        command == VORN_CMD_CODE_INFOS) {
        ListRecord* list = (ListRecord*)record;
        list->items = NULL;
        list->count = 0;
        lastError = kCatalogueError;
        return 1;
    }
#endif
#ifdef FAULT_CRASH
    if (command == VORN_CMD_CONFIGURATIONS) {
        volatile int* nowhere = NULL;
        *nowhere = 1;
    }
#endif
    if (command == VORN_CMD_CODE_INFOS_EXT) {
        ListRecord* list = (ListRecord*)record;
        memset(&code, 0, sizeof code);
        code.size = (int32_t)sizeof code;
        strcpy(code.text1, "PUNKT");
        list->items = &code;
        list->count = 1;
        return 0;
    }
#ifdef FAULT_SLOW
    if (command == VORN_CMD_LIST_OBJECTS) {
        ObjectFilterRecord* filter = (ObjectFilterRecord*)record;
        for (int i = 0; i < 12; ++i) {
            memset(&listed[i], 0, sizeof listed[i]);
            listed[i].size = (int32_t)sizeof listed[i];
            strcpy(listed[i].code, "PUNKT");
            listed[i].identifier[0] = (char)('A' + i);
            listed[i].status = 1;
        }
        filter->list = listed;
        filter->count = 12;
        return 0;
    }
    if (command == VORN_CMD_FETCH_OBJECT) {
        pause150();
        return 0;
    }
#endif
    (void)record;
    return 0;
}
EXPORT int32_t VORN_CALL EDIFreeVornCookie(int32_t command, void* record) {
    (void)command;
    (void)record;
    return 0;
}
EXPORT int32_t VORN_CALL EDIVornGetObjects(void) { return -1; }
EXPORT int32_t VORN_CALL EDIVornGetObjectsExt(int32_t connection, const char* queryText,
                                              CodeFilterRecord* codes, int32_t codeCount, int32_t mode,
                                              BoundaryRecord* boundaries, int32_t boundaryCount,
                                              KartexObjectRecord** objects, int32_t* objectCount,
                                              StatisticsRecord* statistics) {
    (void)connection;
    (void)queryText;
    (void)codes;
    (void)codeCount;
    (void)mode;
    (void)boundaries;
    (void)boundaryCount;
#ifdef FAULT_MAP
    memset(&answer, 0, sizeof answer);
    answer.size = (int32_t)sizeof answer;
    strcpy(answer.code, "PUNKT");
    strcpy(answer.identifier, "P1");
    answer.status = 1;
    *objects = &answer;
    *objectCount = 1;
    if (statistics) {
        for (int i = 0; i < 8; ++i) statistics->values[i] = 7;
    }
    lastError = kMapError;
    return 1;
#else
    (void)objects;
    (void)objectCount;
    (void)statistics;
    return 0;
#endif
}
EXPORT int32_t VORN_CALL EDIFreeVornGetObjects(KartexObjectRecord** objects, int32_t* objectCount) {
    (void)objects;
    (void)objectCount;
    return 0;
}

/* A module for the README's example of a module's project: the nine entry
 * points as a module defines them, in a file that is both C and C++ (the test
 * builds it as module.c and as module.cpp). It refuses every login. */
#include <stddef.h>
#include <vornimp/module_abi.h>

#define EXPORT VORN_EXTERN_C VORN_MODULE_EXPORT

EXPORT int32_t VORN_CALL EDIConnect(const char* login, char** errorText) {
    (void)login;
    (void)errorText;
    return 0;
}
EXPORT int32_t VORN_CALL EDIDisconnect(int32_t connection, char** errorText) {
    (void)connection;
    (void)errorText;
    return 0;
}
EXPORT int32_t VORN_CALL EDIFree(char* text) {
    (void)text;
    return 0;
}
EXPORT int32_t VORN_CALL EDIGetLastError(int32_t connection, char** errorText) {
    (void)connection;
    (void)errorText;
    return 0;
}
EXPORT int32_t VORN_CALL EDIVorn(int32_t connection, int32_t reserved, int32_t command, void* record) {
    (void)connection;
    (void)reserved;
    (void)command;
    (void)record;
    return 1;
}
EXPORT int32_t VORN_CALL EDIFreeVornCookie(int32_t command, void* record) {
    (void)command;
    (void)record;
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
    (void)statistics;
    *answer = NULL;
    *answerCount = 0;
    return 0;
}
EXPORT int32_t VORN_CALL EDIFreeVornGetObjects(KartexObjectRecord** answer, int32_t* answerCount) {
    (void)answer;
    (void)answerCount;
    return 0;
}

/* Not an entry point: hidden by the example's default visibility. */
int32_t example_record_size(void) { return (int32_t)sizeof(KartexObjectRecord); }

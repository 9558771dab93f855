/* A module with all nine entry points that does nothing: the fixture for
 * files the library cannot load (a missing dependency, the other pointer
 * width). Built with UNLOADABLE_NEEDS_LIBRARIES it calls into two libraries
 * that are not on any search path; with UNLOADABLE_NEEDS_ONE into one that
 * lies next to it. */
#include <vornimp/module_abi.h>

#ifdef UNLOADABLE_NEEDS_LIBRARIES
int unloadable_first_needed(void);
int unloadable_second_needed(void);
#define ANSWER (unloadable_first_needed() + unloadable_second_needed())
#elif defined(UNLOADABLE_NEEDS_ONE)
int unloadable_first_needed(void);
#define ANSWER unloadable_first_needed()
#else
#define ANSWER 0
#endif

VORN_MODULE_EXPORT int32_t VORN_CALL EDIConnect(const char* login, char** errorText) {
    (void)login;
    (void)errorText;
    return 1 + ANSWER;
}
VORN_MODULE_EXPORT int32_t VORN_CALL EDIDisconnect(int32_t connection, char** errorText) {
    (void)connection;
    (void)errorText;
    return 0;
}
VORN_MODULE_EXPORT int32_t VORN_CALL EDIFree(char* text) {
    (void)text;
    return 0;
}
VORN_MODULE_EXPORT int32_t VORN_CALL EDIGetLastError(int32_t connection, char** errorText) {
    (void)connection;
    (void)errorText;
    return 0;
}
VORN_MODULE_EXPORT int32_t VORN_CALL EDIVorn(int32_t connection, int32_t reserved, int32_t command,
                                             void* record) {
    (void)connection;
    (void)reserved;
    (void)command;
    (void)record;
    return -1;
}
VORN_MODULE_EXPORT int32_t VORN_CALL EDIFreeVornCookie(int32_t command, void* record) {
    (void)command;
    (void)record;
    return 0;
}
VORN_MODULE_EXPORT int32_t VORN_CALL EDIVornGetObjects(void) { return -1; }
VORN_MODULE_EXPORT int32_t VORN_CALL EDIVornGetObjectsExt(int32_t connection, const char* queryText,
                                                          CodeFilterRecord* codes, int32_t codeCount,
                                                          int32_t mode, BoundaryRecord* boundaries,
                                                          int32_t boundaryCount, KartexObjectRecord** answer,
                                                          int32_t* answerCount,
                                                          StatisticsRecord* statistics) {
    (void)connection;
    (void)queryText;
    (void)codes;
    (void)codeCount;
    (void)mode;
    (void)boundaries;
    (void)boundaryCount;
    (void)answer;
    (void)answerCount;
    (void)statistics;
    return -1;
}
VORN_MODULE_EXPORT int32_t VORN_CALL EDIFreeVornGetObjects(KartexObjectRecord** answer,
                                                           int32_t* answerCount) {
    (void)answer;
    (void)answerCount;
    return 0;
}

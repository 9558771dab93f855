/* The relay: a module of its own file that passes every call on to the test
 * module. The test kit maps the test module itself (to script it), so a
 * release of the test module never unmaps it; the relay is mapped by nobody
 * but the library under test, so its release really unmaps it, while the
 * calls it passes on are scripted, held and logged by the test module as
 * usual. The test module is looked up by the path given at
 * build time, as the relay is mapped (on Windows at the first call), and
 * given back when the relay is unmapped. */
#include <vornimp/module_abi.h>

#include <stddef.h>

#ifdef _WIN32
#include <windows.h>
typedef HMODULE Target;
static Target openTarget(void) { return LoadLibraryA(TM_RELAY_TARGET); }
static void* symbolOf(Target t, const char* name) { return (void*)GetProcAddress(t, name); }
#else
#include <dlfcn.h>
typedef void* Target;
static Target openTarget(void) { return dlopen(TM_RELAY_TARGET, RTLD_NOW | RTLD_LOCAL); }
static void* symbolOf(Target t, const char* name) { return dlsym(t, name); }
static void closeTarget(Target t) { dlclose(t); }
#endif

static Target target;

static void* entry(const char* name) {
    /* Elsewhere the first call looks it up (the library calls the module only
     * after its load has returned; a racing lookup finds the same object). */
    if (!target) target = openTarget();
    return target ? symbolOf(target, name) : NULL;
}

#ifndef _WIN32
/* Looked up as the relay is mapped, before any thread calls it. */
__attribute__((constructor)) static void lookUp(void) { target = openTarget(); }
/* A DLL's references are given back with the process; a shared object's
 * when it is unmapped. */
__attribute__((destructor)) static void giveBack(void) {
    if (target) closeTarget(target);
    target = NULL;
}
#endif

#define RELAY(type, name) ((type)entry(#name))

VORN_MODULE_EXPORT int32_t VORN_CALL EDIConnect(const char* login, char** errorText) {
    EDIConnectFn f = RELAY(EDIConnectFn, EDIConnect);
    return f ? f(login, errorText) : 0;
}
VORN_MODULE_EXPORT int32_t VORN_CALL EDIDisconnect(int32_t connection, char** errorText) {
    EDIDisconnectFn f = RELAY(EDIDisconnectFn, EDIDisconnect);
    return f ? f(connection, errorText) : 0;
}
VORN_MODULE_EXPORT int32_t VORN_CALL EDIFree(char* text) {
    EDIFreeFn f = RELAY(EDIFreeFn, EDIFree);
    return f ? f(text) : 0;
}
VORN_MODULE_EXPORT int32_t VORN_CALL EDIGetLastError(int32_t connection, char** errorText) {
    EDIGetLastErrorFn f = RELAY(EDIGetLastErrorFn, EDIGetLastError);
    return f ? f(connection, errorText) : 0;
}
VORN_MODULE_EXPORT int32_t VORN_CALL EDIVorn(int32_t connection, int32_t reserved, int32_t command,
                                             void* record) {
    EDIVornFn f = RELAY(EDIVornFn, EDIVorn);
    return f ? f(connection, reserved, command, record) : -1;
}
VORN_MODULE_EXPORT int32_t VORN_CALL EDIFreeVornCookie(int32_t command, void* record) {
    EDIFreeVornCookieFn f = RELAY(EDIFreeVornCookieFn, EDIFreeVornCookie);
    return f ? f(command, record) : 0;
}
VORN_MODULE_EXPORT int32_t VORN_CALL EDIVornGetObjects(void) {
    EDIVornGetObjectsFn f = RELAY(EDIVornGetObjectsFn, EDIVornGetObjects);
    return f ? f() : -1;
}
VORN_MODULE_EXPORT int32_t VORN_CALL EDIVornGetObjectsExt(int32_t connection, const char* queryText,
                                                          CodeFilterRecord* codes, int32_t codeCount,
                                                          int32_t mode, BoundaryRecord* boundaries,
                                                          int32_t boundaryCount, KartexObjectRecord** answer,
                                                          int32_t* answerCount,
                                                          StatisticsRecord* statistics) {
    EDIVornGetObjectsExtFn f = RELAY(EDIVornGetObjectsExtFn, EDIVornGetObjectsExt);
    return f ? f(connection, queryText, codes, codeCount, mode, boundaries, boundaryCount, answer,
                 answerCount, statistics)
             : -1;
}
VORN_MODULE_EXPORT int32_t VORN_CALL EDIFreeVornGetObjects(KartexObjectRecord** answer,
                                                           int32_t* answerCount) {
    EDIFreeVornGetObjectsFn f = RELAY(EDIFreeVornGetObjectsFn, EDIFreeVornGetObjects);
    return f ? f(answer, answerCount) : 0;
}

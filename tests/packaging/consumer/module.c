/* The smallest module that compiles against the installed header as C: it
   refuses every login. */
#include <stddef.h>
#include <vornimp/module_abi.h>

VORN_MODULE_EXPORT int32_t VORN_CALL EDIConnect(const char* login, char** errorText) {
    (void)login;
    if (errorText) *errorText = NULL;
    return 0;
}

/* The layout checks of the header run in C too. */
int32_t consumer_record_size(void) { return (int32_t)sizeof(KartexObjectRecord); }

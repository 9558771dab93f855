/* The module interface header is plain C: a module written in C builds
 * against it, with the same layout checks. */
#include <vornimp/module_abi.h>

int vornimp_abi_c_record_size(void) { return (int)sizeof(KartexObjectRecord); }

int vornimp_abi_c_request_size(int command) { return (int)vorn_request_size(command); }

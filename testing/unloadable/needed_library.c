/* A library that the fixture module needs and the system cannot find. */
#if defined(_WIN32)
#define NEEDED_EXPORT __declspec(dllexport)
#else
#define NEEDED_EXPORT __attribute__((visibility("default")))
#endif

NEEDED_EXPORT int NEEDED_NAME(void) { return 0; }

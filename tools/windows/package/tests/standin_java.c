/* A stand-in for java.exe, for the test of probe.cmd: it records the
 * arguments it got, one per line in UTF-8, in the file that
 * STANDIN_JAVA_RECORD names (appending), and exits with STANDIN_JAVA_EXIT
 * (default 0). Asked for its settings (-XshowSettings:properties), it tells
 * the data model that STANDIN_JAVA_BITS gives (default 32), as java does: on
 * standard error. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static const char* setting(const char* name, const char* fallback) {
    const char* value = getenv(name);
    return value && *value ? value : fallback;
}

int main(void) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], L"-XshowSettings:properties") == 0) {
            fprintf(stderr,
                    "Property settings:\n    java.vm.name = stand-in\n    sun.arch.data.model = %s\n\n",
                    setting("STANDIN_JAVA_BITS", "32"));
            fprintf(stderr, "stand-in java version \"17\"\n");
            return 0;
        }
    }
    const char* record = getenv("STANDIN_JAVA_RECORD");
    if (record) {
        FILE* out = fopen(record, "ab");
        if (!out) return 90;
        for (int i = 1; i < argc; ++i) {
            char line[4096];
            const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, line, sizeof line, NULL, NULL);
            fprintf(out, "%s\n", n > 0 ? line : "(unconvertible)");
        }
        fprintf(out, "--\n");
        fclose(out);
    }
    return atoi(setting("STANDIN_JAVA_EXIT", "0"));
}

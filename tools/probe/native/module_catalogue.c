/* The probe's own look at a module's catalogue commands. The library does not
 * examine the results of commands 1 and 3 (a failing command 8 only makes it
 * fall back to 3), so a module whose catalogue fails looks like one with an
 * empty catalogue. This helper maps the module file itself, opens a
 * connection of its own with the same login, issues commands 1, 8 and 3 as
 * the library does, and hands back each result, count and the module's text
 * of EDIGetLastError. The library's own connection is never used; every
 * answer goes back through EDIFreeVornCookie, every text through EDIFree, and
 * the connection is closed before the helper returns.
 *
 * Java: vorn.probe.ModuleCatalogue.ask(String file, byte[] login, int[] results,
 *                                      byte[][] texts) -> String
 * returns null when the commands were issued, else why they could not be
 * (in English, never with the login). results: per command (1, 8, 3) three
 * ints: issued (0/1), result, count. texts: [0..2] EDIGetLastError after a
 * failed command (null when none), [3] EDIConnect's text when it refused. */
#include <jni.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vornimp/module_abi.h>

#if defined(_WIN32)
#include <windows.h>
typedef HMODULE Library;
static Library openLibrary(const char* file) { return LoadLibraryA(file); }
static void* symbol(Library l, const char* name) { return (void*)(INT_PTR)GetProcAddress(l, name); }
static void closeLibrary(Library l) { FreeLibrary(l); }
static const char* openError(void) { return "LoadLibrary failed"; }
#else
#include <dlfcn.h>
typedef void* Library;
static Library openLibrary(const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL); }
static void* symbol(Library l, const char* name) { return dlsym(l, name); }
static void closeLibrary(Library l) { dlclose(l); }
static const char* openError(void) {
    const char* e = dlerror();
    return e ? e : "dlopen failed";
}
#endif

/* A text of the module as a Java byte array (null for none); the text goes back. */
static jbyteArray takeText(JNIEnv* env, EDIFreeFn freeText, char* text) {
    jbyteArray bytes = NULL;
    if (!text) return NULL;
    size_t n = strnlen(text, 1 << 16);
    bytes = (*env)->NewByteArray(env, (jsize)n);
    if (bytes) (*env)->SetByteArrayRegion(env, bytes, 0, (jsize)n, (const jbyte*)text);
    if (freeText) freeText(text);
    return bytes;
}

static void setText(JNIEnv* env, jobjectArray texts, jsize index, jbyteArray text) {
    if (!text) return;
    (*env)->SetObjectArrayElement(env, texts, index, text);
    (*env)->DeleteLocalRef(env, text);
}

static jstring reason(JNIEnv* env, const char* format, const char* detail) {
    char line[600];
    snprintf(line, sizeof line, format, detail);
    return (*env)->NewStringUTF(env, line);
}

JNIEXPORT jstring JNICALL Java_vorn_probe_ModuleCatalogue_ask(JNIEnv* env, jclass cls, jstring file,
                                                              jbyteArray login, jintArray results,
                                                              jobjectArray texts) {
    (void)cls;
    const char* path = (*env)->GetStringUTFChars(env, file, NULL);
    if (!path) return NULL;
    Library library = openLibrary(path);
    (*env)->ReleaseStringUTFChars(env, file, path);
    if (!library) return reason(env, "the probe could not map the module itself: %s", openError());

    EDIConnectFn connect = (EDIConnectFn)symbol(library, "EDIConnect");
    EDIDisconnectFn disconnect = (EDIDisconnectFn)symbol(library, "EDIDisconnect");
    EDIFreeFn freeText = (EDIFreeFn)symbol(library, "EDIFree");
    EDIGetLastErrorFn lastError = (EDIGetLastErrorFn)symbol(library, "EDIGetLastError");
    EDIVornFn vorn = (EDIVornFn)symbol(library, "EDIVorn");
    EDIFreeVornCookieFn handBack = (EDIFreeVornCookieFn)symbol(library, "EDIFreeVornCookie");
    if (!connect || !disconnect || !lastError || !vorn || !handBack) {
        closeLibrary(library);
        return reason(env, "%s", "the module lacks entry points the catalogue commands need");
    }

    /* The login as the library sends it: native text, zero-terminated. */
    jsize n = login ? (*env)->GetArrayLength(env, login) : 0;
    char* loginText = (char*)calloc((size_t)n + 1, 1);
    if (!loginText) {
        closeLibrary(library);
        return reason(env, "%s", "out of memory");
    }
    if (n > 0) (*env)->GetByteArrayRegion(env, login, 0, n, (jbyte*)loginText);
    char* error = NULL;
    int32_t connection = connect(loginText, &error);
    memset(loginText, 0, (size_t)n);
    free(loginText);
    if (connection == 0) {
        setText(env, texts, 3, takeText(env, freeText, error));
        closeLibrary(library);
        return reason(env, "%s", "the module refused a second connection with the same login");
    }

    jint out[9] = {0};
    static const int32_t commands[3] = {VORN_CMD_CONFIGURATIONS, VORN_CMD_CODE_INFOS_EXT,
                                        VORN_CMD_CODE_INFOS};
    ListRecord configurations;
    ListRecord codes;
    memset(&configurations, 0, sizeof configurations);
    memset(&codes, 0, sizeof codes);
    configurations.size = (int32_t)sizeof(ListRecord);
    codes.size = (int32_t)sizeof(ListRecord);
    /* As the library: 1 on its record; 8, and on its failure 3 on the same
     * record, which goes back with the command that answered last. */
    int32_t lastCommand = 0;
    for (int i = 0; i < 3; ++i) {
        ListRecord* record = i == 0 ? &configurations : &codes;
        if (i == 2 && out[3 + 1] == 0) break; /* 8 answered: no 3 */
        out[3 * i] = 1;
        out[3 * i + 1] = vorn(connection, 0, commands[i], record);
        out[3 * i + 2] = record->count;
        if (out[3 * i + 1] != 0) {
            char* text = NULL;
            lastError(connection, &text);
            setText(env, texts, i, takeText(env, freeText, text));
        }
        if (i == 0)
            handBack(commands[0], record);
        else
            lastCommand = commands[i];
    }
    if (lastCommand) handBack(lastCommand, &codes);
    error = NULL;
    disconnect(connection, &error);
    if (error && freeText) freeText(error);
    closeLibrary(library);
    (*env)->SetIntArrayRegion(env, results, 0, 9, out);
    return NULL;
}

/* What the probe's native helpers share: mapping a module file themselves and
 * opening a connection of their own with the login, never the library's. */
#ifndef VORNIMP_PROBE_MODULE_ACCESS_H
#define VORNIMP_PROBE_MODULE_ACCESS_H

#include <jni.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vornimp/module_abi.h>

#if defined(_WIN32)
#include <windows.h>
typedef HMODULE Library;
static inline Library openLibrary(const char* file) { return LoadLibraryA(file); }
static inline void* symbol(Library l, const char* name) { return (void*)(INT_PTR)GetProcAddress(l, name); }
static inline void closeLibrary(Library l) { FreeLibrary(l); }
static inline const char* openError(void) { return "LoadLibrary failed"; }
#else
#include <dlfcn.h>
typedef void* Library;
static inline Library openLibrary(const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL); }
static inline void* symbol(Library l, const char* name) { return dlsym(l, name); }
static inline void closeLibrary(Library l) { dlclose(l); }
static inline const char* openError(void) {
    const char* e = dlerror();
    return e ? e : "dlopen failed";
}
#endif

/* `n` bytes as a Java byte array (null for none). */
static inline jbyteArray byteArray(JNIEnv* env, const char* text, size_t n) {
    if (!text) return NULL;
    jbyteArray bytes = (*env)->NewByteArray(env, (jsize)n);
    if (bytes) (*env)->SetByteArrayRegion(env, bytes, 0, (jsize)n, (const jbyte*)text);
    return bytes;
}

/* A text of the module as a Java byte array (null for none); the text goes back. */
static inline jbyteArray takeText(JNIEnv* env, EDIFreeFn freeText, char* text) {
    if (!text) return NULL;
    jbyteArray bytes = byteArray(env, text, strnlen(text, 1 << 16));
    if (freeText) freeText(text);
    return bytes;
}

/* The bytes of a Java byte array as a zero-terminated copy (freed by the
 * caller, after clearing it where it holds a secret); *n is its length. */
static inline char* copyBytes(JNIEnv* env, jbyteArray bytes, size_t* n) {
    jsize length = bytes ? (*env)->GetArrayLength(env, bytes) : 0;
    char* copy = (char*)calloc((size_t)length + 1, 1);
    if (copy && length > 0) (*env)->GetByteArrayRegion(env, bytes, 0, length, (jbyte*)copy);
    *n = (size_t)length;
    return copy;
}

static inline jstring reason(JNIEnv* env, const char* format, const char* detail) {
    char line[600];
    snprintf(line, sizeof line, format, detail);
    return (*env)->NewStringUTF(env, line);
}

/* The module mapped by the helper and its connection. */
typedef struct Session {
    Library library;
    EDIConnectFn connect;
    EDIDisconnectFn disconnect;
    EDIFreeFn freeText;
    EDIGetLastErrorFn lastError;
    EDIVornFn vorn;
    EDIFreeVornCookieFn handBack;
    EDIVornGetObjectsExtFn getObjects;
    EDIFreeVornGetObjectsFn freeObjects;
    int32_t connection;
    /* A copy of EDIConnect's text when it refused the connection (the
     * caller frees it), or null. */
    char* refusal;
    size_t refusalLength;
} Session;

/* Maps `path` and connects with `login` (bytes of native text, `n` long).
 * NULL when the session is open, else why not (in English, never with the
 * login), with the library closed again. The reason of a failed mapping is
 * the system's, good until the next mapping. */
static inline const char* openSession(Session* s, const char* path, const char* login, size_t n) {
    memset(s, 0, sizeof *s);
    s->library = openLibrary(path);
    if (!s->library) return openError();
    s->connect = (EDIConnectFn)symbol(s->library, "EDIConnect");
    s->disconnect = (EDIDisconnectFn)symbol(s->library, "EDIDisconnect");
    s->freeText = (EDIFreeFn)symbol(s->library, "EDIFree");
    s->lastError = (EDIGetLastErrorFn)symbol(s->library, "EDIGetLastError");
    s->vorn = (EDIVornFn)symbol(s->library, "EDIVorn");
    s->handBack = (EDIFreeVornCookieFn)symbol(s->library, "EDIFreeVornCookie");
    s->getObjects = (EDIVornGetObjectsExtFn)symbol(s->library, "EDIVornGetObjectsExt");
    s->freeObjects = (EDIFreeVornGetObjectsFn)symbol(s->library, "EDIFreeVornGetObjects");
    if (!s->connect || !s->disconnect || !s->lastError || !s->vorn || !s->handBack) {
        closeLibrary(s->library);
        return "the module lacks entry points the commands need";
    }
    /* The login as the library sends it: native text, zero-terminated. */
    char* text = (char*)calloc(n + 1, 1);
    if (!text) {
        closeLibrary(s->library);
        return "out of memory";
    }
    memcpy(text, login, n);
    char* error = NULL;
    s->connection = s->connect(text, &error);
    memset(text, 0, n);
    free(text);
    if (s->connection == 0) {
        if (error) {
            s->refusalLength = strnlen(error, 1 << 16);
            s->refusal = (char*)malloc(s->refusalLength + 1);
            if (s->refusal) memcpy(s->refusal, error, s->refusalLength + 1);
            if (s->freeText) s->freeText(error);
        }
        closeLibrary(s->library);
        return "the module refused a second connection with the same login";
    }
    return NULL;
}

/* The module's text of the connection's last failure (the caller hands it
 * back with s->freeText), or null. */
static inline char* lastErrorOf(Session* s) {
    char* text = NULL;
    s->lastError(s->connection, &text);
    return text;
}

static inline void closeSession(Session* s) {
    char* error = NULL;
    s->disconnect(s->connection, &error);
    if (error && s->freeText) s->freeText(error);
    closeLibrary(s->library);
}

#endif

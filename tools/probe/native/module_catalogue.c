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
#include "module_access.h"

static void setText(JNIEnv* env, jobjectArray texts, jsize index, jbyteArray text) {
    if (!text) return;
    (*env)->SetObjectArrayElement(env, texts, index, text);
    (*env)->DeleteLocalRef(env, text);
}

JNIEXPORT jstring JNICALL Java_vorn_probe_ModuleCatalogue_ask(JNIEnv* env, jclass cls, jstring file,
                                                              jbyteArray login, jintArray results,
                                                              jobjectArray texts) {
    (void)cls;
    const char* path = (*env)->GetStringUTFChars(env, file, NULL);
    if (!path) return NULL;
    size_t n = 0;
    char* loginText = copyBytes(env, login, &n);
    if (!loginText) {
        (*env)->ReleaseStringUTFChars(env, file, path);
        return reason(env, "%s", "out of memory");
    }
    Session s;
    const char* why = openSession(&s, path, loginText, n);
    memset(loginText, 0, n);
    free(loginText);
    (*env)->ReleaseStringUTFChars(env, file, path);
    if (why) {
        setText(env, texts, 3, byteArray(env, s.refusal, s.refusalLength));
        free(s.refusal);
        return s.library ? reason(env, "%s", why)
                         : reason(env, "the probe could not map the module itself: %s", why);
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
        out[3 * i + 1] = s.vorn(s.connection, 0, commands[i], record);
        out[3 * i + 2] = record->count;
        if (out[3 * i + 1] != 0) setText(env, texts, i, takeText(env, s.freeText, lastErrorOf(&s)));
        if (i == 0)
            s.handBack(commands[0], record);
        else
            lastCommand = commands[i];
    }
    if (lastCommand) s.handBack(lastCommand, &codes);
    closeSession(&s);
    (*env)->SetIntArrayRegion(env, results, 0, 9, out);
    return NULL;
}

package vorn.soak.session;

import vorn.eservice.extimp.NativeException;
import vorn.soak.Host;

/**
 * The places where the library reports a failure, as a NativeException shows them: short
 * message, source unit, function and line. A failure the soak provoked must come from the
 * site that reports it, with the module's text in its detail; any other exception fails the run.
 */
final class Sites {
    private Sites() {}

    static final String FRAMEWORK = ".\\ImportFramework";
    static final String WRAPPED = ".\\WrappedJavaClass";

    static final String LOAD = "Java_vorn_server_kxgraphics_KXPool_loadModule";
    static final String UNLOAD = "Java_vorn_server_kxgraphics_KXPool_unloadModule";
    static final String CONNECT = "Java_vorn_server_kxgraphics_KXConnection_connect";
    static final String DISCONNECT = "Java_vorn_server_kxgraphics_KXConnection_disconnect";

    /** The JNI name of a native method, which a site of its own names. */
    static String framework(String method) {
        return "Java_vorn_admin_extimp_ImportFramework_" + method;
    }

    static String store(String storeClass) {
        return "Java_vorn_admin_extimp_" + storeClass + "_getNextObject";
    }

    static String functions(String method) {
        return "Java_vorn_server_kxgraphics_KXFunctions_" + method;
    }

    record Site(String shortMessage, String source, String function, int line) {
        boolean matches(NativeException e) {
            return shortMessage.equals(e.getShortMessage()) && source.equals(e.getSourceFile())
                    && function.equals(e.getFunctionName()) && line == e.getLineNumber();
        }
    }

    static Site moduleNotLoaded() {
        return new Site("Nie można załadować modułu.", FRAMEWORK, LOAD, 135);
    }

    static Site workingDirectory() {
        return new Site("Nie można zmienić katalogu roboczego.", FRAMEWORK, LOAD, 135);
    }

    static Site notReleased() {
        return new Site("Zwolnienie modułu się nie powiodło.", FRAMEWORK, UNLOAD, 158);
    }

    static Site loginRefused() {
        return new Site("Nieprawidłowy login do bazy KX.", FRAMEWORK, CONNECT, 190);
    }

    static Site disconnectFailed() {
        return new Site("Wywołanie EDIDisconnect zakończyło się błędem.", FRAMEWORK, DISCONNECT, 216);
    }

    static Site codeDefinition() {
        return new Site("Wywołanie EDIVorn GetCodes zakończyło się błędem.", FRAMEWORK, framework("getCodesDef"), 548);
    }

    static Site crossCheck() {
        return new Site("Wywołanie EDIVorn GetObjectStatus zakończyło się błędem.", FRAMEWORK, framework("crossCheck"), 617);
    }

    static Site setParams() {
        return new Site("Wywołanie EDIVorn SetParams zakończyło się błędem.", FRAMEWORK, framework("setParams"), 660);
    }

    static Site exportParam() {
        return new Site("Ustawienie parametrów exportu zakończyło się błędem", FRAMEWORK, framework("setExportParam"), 688);
    }

    static Site deletions() {
        return new Site("Pobranie obiektów do usunięcia zakończyło się błędem", FRAMEWORK, framework("getDeleteObjects"), 720);
    }

    static Site endImport() {
        return new Site("Błąd kończenia importu", FRAMEWORK, framework("endImport"), 741);
    }

    static Site deleteExport() {
        return new Site("Bład podczas usuwania informacji o zasobie", FRAMEWORK, framework("deleteExport"), 768);
    }

    static Site streamNotStarted() {
        return new Site("Pobieranie obiektów zakończyło się błędem.", FRAMEWORK, framework("filterKartexObjects"), 844);
    }

    /** A call of the stream that found it held by another thread for the store's whole patience. */
    static Site streamBusy(String function) {
        return new Site("Strumień obiektów jest zajęty.", FRAMEWORK, function, 850);
    }

    static String getter(String part) {
        String name = part.charAt(0) + part.substring(1).toLowerCase();
        return "Java_vorn_admin_extimp_ObjectData_get" + name;
    }

    static Site objectFailed(String storeClass) {
        int line = storeClass.equals("ObjectStore") ? 866 : storeClass.equals("ZentoObjectStore") ? 883 : 901;
        return new Site("Próba importu obiektu zakończyła się błędem.", FRAMEWORK, store(storeClass), line);
    }

    static Site mapQuery(boolean withStatistics) {
        return withStatistics
                ? new Site("Wywołanie EDIVornGetObjects zakończyło się błędem.", FRAMEWORK,
                        functions("getObjectsWithStatistics"), 404)
                : new Site("Wywołanie EDIVornGetObjects zakończyło się błędem.", FRAMEWORK, functions("getObjects"), 295);
    }

    static Site statisticsNull() {
        return new Site("Wywołanie EDIVornGetObjectsWithStatistics zakończyło się błędem.", FRAMEWORK,
                functions("getObjectsWithStatistics"), 328);
    }

    static Site nullBoundary() {
        return new Site("Nieprawidłowa granica.", WRAPPED, "WrappedJavaClass::readBoundaries", 47);
    }

    /** Whether `e` comes from one of the sites. */
    static boolean from(NativeException e, Site... sites) {
        for (Site s : sites) if (s.matches(e)) return true;
        return false;
    }

    /** The module's text as a detail quotes it: "[text]", "[]" without one. */
    static String quoted(String text) {
        return "[" + (text == null ? "" : text) + "]";
    }

    static boolean detailEnds(NativeException e, String end) {
        return e.getDetailMessage() != null && e.getDetailMessage().endsWith(end);
    }

    /** Fails the run: `what` threw what it should not have. */
    static void unexpected(String what, NativeException e, String expected) {
        Host.failure(what + " raised " + e + (expected == null ? "" : "; expected " + expected) + Host.stackOf(e));
    }
}

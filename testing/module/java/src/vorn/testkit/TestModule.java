package vorn.testkit;

import java.nio.file.Path;
import java.nio.file.Paths;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;

/**
 * The scriptable test module, seen from Java: scripts, call log, ledger.
 *
 * <p>The module is loaded with {@code System.load} from the system property
 * {@code vornimp.testmodule}; when the library later loads the same file
 * ({@code loadModule(TestModule.dir(), TestModule.fileName())}) both share one
 * state. Every call here loads the module first if needed.
 *
 * <pre>
 * TestModule.reset();
 * TestModule.command(1).answer(Records.configuration("A", "B", 3));
 * ... call the library ...
 * Call c = TestModule.commands(1).get(0);
 * TestModule.assertBalanced();
 * </pre>
 */
public final class TestModule {
    private TestModule() {}

    static final int ON_CONNECT = 1, ON_DISCONNECT = 2, ON_COMMAND = 3, ON_FETCH = 4, ON_DEFINITION = 5,
            ON_GET_OBJECTS = 6, ON_GET_OBJECTS_FOR = 7, ON_RELEASE = 8;

    private static boolean loaded;

    /** Loads the test module into this JVM (once). */
    public static synchronized void load() {
        if (loaded) return;
        System.load(property("vornimp.testmodule"));
        loaded = true;
    }

    static String property(String name) {
        String v = System.getProperty(name);
        if (v == null || v.isEmpty())
            throw new IllegalStateException("system property " + name + " is not set (the JVM tests set it: see "
                    + "tests/jvm/CMakeLists.txt)");
        return v;
    }

    // ---- where the module is -------------------------------------------------------

    /** The directory holding the module files (property vornimp.testmodule.dir). */
    /**
     * The relay module (in {@link #dir()}): every call passed on to this module, in a
     * file that the kit never maps, so that releasing it really unmaps it.
     */
    public static String relayFileName() {
        return property("vornimp.testmodule.relay");
    }

    public static String dir() {
        return property("vornimp.testmodule.dir");
    }

    /** The full module's file name (of property vornimp.testmodule). */
    public static String fileName() {
        Path p = Paths.get(property("vornimp.testmodule")).getFileName();
        return p.toString();
    }

    /** The variant without EDIVornGetObjects, EDIVornGetObjectsExt, EDIFreeVornGetObjects. */
    public static String noOptionalFileName() {
        return property("vornimp.testmodule.nooptional");
    }

    /** The variant without EDIFree. */
    public static String noFreeFileName() {
        return property("vornimp.testmodule.nofree");
    }

    /** The variant with EDIVornGetObjectsExt but without EDIFreeVornGetObjects. */
    public static String noMapFreeFileName() {
        return property("vornimp.testmodule.nomapfree");
    }

    /** Bytes per pointer of the running target (4 or 8). */
    public static int pointerSize() {
        String model = System.getProperty("sun.arch.data.model");
        if ("32".equals(model)) return 4;
        if ("64".equals(model)) return 8;
        load();
        return nPointerSize();
    }

    // ---- scripting --------------------------------------------------------------------

    /** Clears every script, the call log and the ledger (freeing what it still holds). */
    public static void reset() {
        load();
        nReset();
    }

    /** Lets every call held by a {@link Script#holds()} script go on. */
    public static void releaseHeld() {
        load();
        nReleaseHeld();
    }

    /** How many calls are held now. */
    public static int heldCalls() {
        load();
        return nHeldCalls();
    }

    /** Waits until at least {@code n} calls are held; false when they are not by the timeout. */
    public static boolean awaitHeld(int n, java.time.Duration timeout) {
        load();
        return nAwaitHeld(n, timeout.toMillis());
    }

    public static Script connect() {
        return script(ON_CONNECT, 0, null, false);
    }

    public static Script disconnect() {
        return script(ON_DISCONNECT, 0, null, false);
    }

    /** EDIVorn with this command (for 6 and 4: unless a key of {@link #fetch} / {@link #definition} matches). */
    public static Script command(int command) {
        return script(ON_COMMAND, command, null, false);
    }

    /** Command 6 for this identifier. */
    public static Script fetch(String identifier) {
        return script(ON_FETCH, 0, NativeText.encode(identifier), false);
    }

    public static Script fetch(byte[] identifier) {
        return script(ON_FETCH, 0, identifier.clone(), false);
    }

    /** Command 4 for this code. */
    public static Script definition(String code) {
        return script(ON_DEFINITION, 0, NativeText.encode(code), false);
    }

    public static Script definition(byte[] code) {
        return script(ON_DEFINITION, 0, code.clone(), false);
    }

    /** EDIVornGetObjectsExt on any connection without a script of its own. */
    public static Script getObjects() {
        return script(ON_GET_OBJECTS, 0, null, false);
    }

    /** EDIVornGetObjectsExt on this connection. */
    public static Script getObjects(int connection) {
        return script(ON_GET_OBJECTS_FOR, connection, null, false);
    }

    /**
     * EDIFreeVornCookie with this command: only the script's delay and {@link Script#holds()}
     * are used (a hand-back that takes long or never returns); what comes back is taken back
     * after them as always.
     */
    public static Script release(int command) {
        return script(ON_RELEASE, command, null, false);
    }

    /** EDIFreeVornGetObjects, like {@link #release(int)}. */
    public static Script mapRelease() {
        return script(ON_RELEASE, -1, null, false);
    }

    /**
     * The login EDIConnect should receive; the call log then says per connect
     * whether it matched. The module keeps only a digest; null clears.
     */
    public static void expectLogin(String login) {
        load();
        nExpectLogin(login == null ? null : NativeText.encode(login));
    }

    /** How many calls the log keeps after a reset (default 50000; counters count all). */
    public static void callLogLimit(int limit) {
        load();
        nSetCallLogLimit(limit);
    }

    /**
     * Bytes of handed-back blocks kept mapped (overwritten with 0xDD) before
     * they are freed; default 64 MB, 0 under AddressSanitizer. Reset restores it.
     */
    public static void quarantineBytes(long bytes) {
        load();
        nSetQuarantine(bytes);
    }

    static Script script(int target, int number, byte[] key, boolean once) {
        load();
        int handle = nScript(target, number, key, once);
        check(handle);
        return new Script(handle, target, number, key);
    }

    static void check(int ok) {
        if (ok == 0) throw new IllegalArgumentException("test module: " + nControlError());
    }

    // ---- inspection ---------------------------------------------------------------------

    /** Every logged call since the last reset, in call order. */
    public static List<Call> calls() {
        load();
        return Call.parse(nCalls());
    }

    public static List<Call> calls(Call.Entry entry) {
        List<Call> out = new ArrayList<>();
        for (Call c : calls())
            if (c.entry() == entry) out.add(c);
        return out;
    }

    /** The EDIVorn calls with this command. */
    public static List<Call> commands(int command) {
        List<Call> out = new ArrayList<>();
        for (Call c : calls())
            if (c.entry() == Call.Entry.VORN && c.command() == command) out.add(c);
        return out;
    }

    /** The EDIFreeVornCookie calls with this command code. */
    public static List<Call> releases(int command) {
        List<Call> out = new ArrayList<>();
        for (Call c : calls())
            if (c.entry() == Call.Entry.FREE_COOKIE && c.command() == command) out.add(c);
        return out;
    }

    /** Calls of an entry point since the reset, beyond the log limit too. */
    public static long count(Call.Entry entry) {
        load();
        return nCallsOf(entry.code(), -1);
    }

    /** EDIVorn or EDIFreeVornCookie calls with this command. */
    public static long count(Call.Entry entry, int command) {
        load();
        return nCallsOf(entry.code(), command);
    }

    /** Waits until at least {@code n} such calls were made; false on time-out. */
    public static boolean awaitCount(Call.Entry entry, int command, long n, Duration timeout) {
        long deadline = System.nanoTime() + timeout.toNanos();
        while (count(entry, command) < n) {
            if (System.nanoTime() > deadline) return false;
            try {
                Thread.sleep(1);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return false;
            }
        }
        return true;
    }

    public static Ledger ledger() {
        load();
        return new Ledger(nLedgerState(), NativeText.decode(nLedgerReport()));
    }

    /** Throws an AssertionError with the ledger report unless the ledger is balanced. */
    public static void assertBalanced() {
        Ledger l = ledger();
        if (!l.balanced()) throw new AssertionError(l.report());
    }

    // ---- natives (in the test module itself) ---------------------------------------------

    static native void nReset();
    static native int nScript(int target, int number, byte[] key, boolean once);
    static native int nSetResult(int script, int result);
    static native int nSetResultStep(int script, int step);
    static native int nSetErrorText(int script, byte[] text);
    static native int nSetDelay(int script, long micros);
    static native int nSetHold(int script, boolean on);
    static native void nReleaseHeld();
    static native int nHeldCalls();
    static native boolean nAwaitHeld(int count, long millis);
    static native int nSetStatistics(int script, double[] values);
    static native int nSetGuard(int script, boolean on);
    static native int nSetAnswerEmpty(int script);
    static native int nSetAnswerWire(int script, byte[] wire);
    static native String nControlError();
    static native void nExpectLogin(byte[] login);
    static native byte[] nCalls();
    static native long nCallsOf(int entry, int command);
    static native void nSetCallLogLimit(int limit);
    static native void nSetQuarantine(long bytes);
    static native long[] nLedgerState();
    static native byte[] nLedgerReport();
    static native int nPointerSize();
}

package vorn.soak.session;

import java.security.SecureRandom;
import java.util.concurrent.locks.ReentrantLock;
import vorn.admin.extimp.ImportFramework;
import vorn.eservice.extimp.NativeException;
import vorn.soak.Host;
import vorn.soak.Round;
import vorn.soak.Session;
import vorn.testkit.TestModule;

/**
 * The soak's calls into one load of the library: its class and the server's classes live in a
 * class loader of their own. The state here is what the calling threads of that load share:
 * the round's scripts, the streams asked for, whether a module is loaded and the interface open.
 */
public final class Driver implements Session {
    /** The login: a secret, never shown, made anew for every load of the library. */
    final String login;
    final Book book = new Book();
    final Presence presence = new Presence();
    /** Open and close never overlap (a server would not); everything else overlaps them. */
    final ReentrantLock interfaceLock = new ReentrantLock();
    /** One filter at a time scripts the list it asks for. */
    final ReentrantLock filterLock = new ReentrantLock();
    /** The interface may hold a module: the quiet point closes it. */
    volatile boolean interfaceOpen;
    /** Its mapping counts in {@link #presence} (under interfaceLock). */
    boolean interfaceCounted;
    /** Streams up to this number were ended by a close that returned. */
    volatile long endedUpTo;
    volatile Round round;
    volatile Plan plan;
    volatile String version;
    /** Map connections the calling threads hold. */
    final java.util.concurrent.atomic.AtomicInteger connections = new java.util.concurrent.atomic.AtomicInteger();
    /** How often the calls that change the most may come. */
    final Pace pace = new Pace();

    public Driver() {
        byte[] secret = new byte[12];
        new SecureRandom().nextBytes(secret);
        StringBuilder b = new StringBuilder("soak;");
        for (byte x : secret) b.append((char) ('a' + (x & 15))).append((char) ('a' + ((x >> 4) & 15)));
        login = b.toString();
    }

    @Override
    public void load(String library) {
        System.load(library);
    }

    @Override
    public void beginRound(Round r) {
        round = r;
        plan = new Plan(r);
    }

    @Override
    public Runnable actor(int index, long seed) {
        return new Actor(this, seed);
    }

    @Override
    public void quiesce() {
        if (interfaceCounted) {
            interfaceCounted = false;
            presence.releasing();
        }
        close("closeInterface at the quiet point");
        // A stream may still run: one filtered while the interface was closed, whose module's
        // mappings a server never released all of (an unload that left a worker in the module
        // keeps the interface's for good). A close with something open ends it, as a server's
        // close at its end would.
        Round r = round;
        open(r, "openInterface at the quiet point");
        close("closeInterface at the quiet point");
        interfaceOpen = false;
    }

    /** Opens the interface (a login refused by a one-shot fault counts as such). */
    private void open(Round r, String what) {
        Outcome<Boolean> o = Outcome.of("openInterface", () -> ImportFramework.openInterface(r.moduleDirectory, r.moduleFile, login));
        if (o.error != null && Sites.loginRefused().matches(o.error)) Host.count("connects refused");
        else if (o.error != null) Sites.unexpected(what, o.error, "true");
    }

    /** Closes the interface until a close finds nothing open (at most a few times). */
    private void close(String what) {
        for (int attempt = 0; attempt < 6; attempt++) {
            book.disturbBegin();
            Outcome<Boolean> o = Outcome.of("closeInterface", ImportFramework::closeInterface);
            book.disturbEnd();
            if (o.ok() && !Boolean.TRUE.equals(o.value)) break;
            if (o.error != null) closeFailure(what, o.error);
            TestModule.releaseHeld();
            try {
                Thread.sleep(200);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
    }

    @Override
    public void endStrayStream() {
        Round r = round;
        open(r, "openInterface after a stray stream");
        TestModule.command(10).result(0).errorText((String) null).holds(false).delayMicros(0)
                .answer(vorn.testkit.Answer.list());
        Outcome.of("filterKartexObjects", () -> ImportFramework.filterKartexObjects("", "", false, 0));
        close("closeInterface after a stray stream");
    }

    /**
     * A failure a close may report: the module not released (a call stayed inside) or the
     * disconnect's own text. Anything else fails the run.
     */
    boolean closeFailure(String what, NativeException e) {
        boolean ok = allowedOnClose(e);
        for (Throwable s : e.getSuppressed()) ok &= s instanceof NativeException && allowedOnClose((NativeException) s);
        if (!ok) Sites.unexpected(what, e, "a module not released (158) or the module's disconnect text (216)");
        if (Sites.from(e, Sites.notReleased())) Host.count("close or unload left the module mapped");
        return ok;
    }

    private static boolean allowedOnClose(NativeException e) {
        return Sites.from(e, Sites.notReleased()) || disconnectFailure(e);
    }

    /** 216 with a text the soak scripted. */
    static boolean disconnectFailure(NativeException e) {
        return Sites.from(e, Sites.disconnectFailed()) && e.getDetailMessage() != null
                && e.getDetailMessage().contains(Plan.MARK);
    }
}

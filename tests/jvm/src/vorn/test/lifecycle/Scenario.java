package vorn.test.lifecycle;

import java.io.File;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.time.Duration;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.Records;
import vorn.testkit.TestModule;
import vorn.testkit.VornLibrary;

/**
 * What a child JVM of {@link ExitAndUnloadTest} does: it streams from the test module and
 * then exits or unloads the library in the middle of the stream. It prints what it saw,
 * and "ok" last when everything it checks held.
 */
public final class Scenario {
    private static final long HOUR_MICROS = 3_600_000_000L;

    private Scenario() {}

    public static void main(String[] args) throws Exception {
        switch (args[0]) {
            case "exit-blocked":
                streamWithFetchInFlight(HOUR_MICROS);
                System.out.println("ok");
                System.exit(7);
                break;
            case "return-blocked":
                streamWithFetchInFlight(HOUR_MICROS);
                System.out.println("ok");
                return;
            case "exit-slow":
                streamWithFetchInFlight(10_000_000);
                System.out.println("ok");
                System.exit(7);
                break;
            case "exit-busy":
                busyStream(false);
                System.out.println("ok");
                System.exit(7);
                break;
            case "exit-busy-module-first":
                busyStream(true);
                System.out.println("ok");
                System.exit(7);
                break;
            case "term-blocked":
                streamWithFetchInFlight(HOUR_MICROS);
                System.out.println("ready");
                System.out.flush();
                Thread.sleep(Long.MAX_VALUE);
                break;
            case "unload-blocked":
                unloadWithFetchInFlight();
                break;
            case "unload-cycles":
                unloadCycles(5);
                break;
            case "busy":
                // busy <slow-module|stuck-fetch|constructor|map-queries> <threads> <exit|return>
                busy(args[1], Integer.parseInt(args[2]));
                System.out.println("ready");
                System.out.flush();
                // The JVM is left to end with every thread still where it is.
                Thread.sleep(200);
                if (args[3].equals("exit")) System.exit(0);
                return;
            default:
                throw new IllegalArgumentException(args[0]);
        }
    }

    /** The library first, the module after it, as in a server. */
    private static void loadLibraryThenModule() {
        VornLibrary.load();
        TestModule.load();
        TestModule.reset();
        TestModule.callLogLimit(0);
    }

    private static void await(Call.Entry entry, int command, long n) {
        if (!TestModule.awaitCount(entry, command, n, Duration.ofSeconds(20)))
            throw new AssertionError("no " + entry + " " + command + " call came");
    }

    /** A stream whose worker is inside command 6, which takes `micros`. */
    private static void streamWithFetchInFlight(long micros) {
        loadLibraryThenModule();
        TestModule.command(10).answer(Answer.statusList(10, "K", "ID", 1));
        TestModule.command(6).delayMicros(micros);
        check(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"), "open");
        check(ImportFramework.filterKartexObjects("T", "K", false, 0) != null, "filter");
        await(Call.Entry.VORN, 6, 1);
    }

    /** A long stream at full speed, read by a thread of its own while the JVM exits. */
    private static void busyStream(boolean moduleFirst) throws InterruptedException {
        if (moduleFirst) {
            TestModule.load();
            VornLibrary.load();
            TestModule.reset();
            TestModule.callLogLimit(0);
        } else {
            loadLibraryThenModule();
        }
        TestModule.command(10).answer(Answer.statusList(1_000_000, "K", "ID", 1));
        TestModule.command(6).answer(Records.kartexObject()
                .attributes(Records.attribute("NAZWA", "Wisła"))
                .edges(Records.edge().points(Records.point(1, 2, 3, 4), Records.point(5, 6, 7, 8))));
        check(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"), "open");
        KartexObjectStore filtered = ImportFramework.filterKartexObjects("T", "K", false, 0);
        check(filtered != null, "filter");
        Thread reader = new Thread(() -> {
            KartexObjectStore store = new KartexObjectStore(filtered.getCount());
            while (store.getNextObject() != null) {
            }
        });
        reader.setDaemon(true);
        reader.start();
        await(Call.Entry.FREE_COOKIE, 6, 20_000);
    }

    /** Starts a daemon thread that runs `body`; a NativeException or an end of stream ends it quietly. */
    private static Thread daemon(String name, Runnable body) {
        Thread t = new Thread(body, name);
        t.setDaemon(true);
        t.start();
        return t;
    }

    /** Waits until every thread of `threads` has gone into the library and stays there. */
    private static void awaitInside(java.util.List<Thread> threads) throws InterruptedException {
        long deadline = System.nanoTime() + 20_000_000_000L;
        for (Thread t : threads) {
            while (t.getState() == Thread.State.NEW && System.nanoTime() < deadline) Thread.sleep(1);
        }
        Thread.sleep(300);
        for (Thread t : threads) check(t.isAlive(), t.getName() + " is still in the library");
    }

    /**
     * `threads` Java threads busy in the library while the JVM ends: readers of a stream whose
     * module takes 400 ms a fetch (slow-module), readers of a stream whose worker is in a fetch that
     * never returns (stuck-fetch), readers one of which is inside a server constructor that never
     * returns (constructor, on a class path that starts with the reentry fixture), or map queries
     * that never come back from the module (map-queries).
     */
    private static void busy(String what, int threads) throws Exception {
        loadLibraryThenModule();
        TestModule.connect().numbered(1);
        check(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"), "open");
        java.util.List<Thread> started = new java.util.ArrayList<>();
        if (what.equals("map-queries")) {
            TestModule.getObjects().holds().answer(Answer.copies(Records.kartexObject("K", "ID"), 3));
            for (int i = 0; i < threads; i++) {
                started.add(daemon("query-" + i, () -> {
                    long connection = vorn.server.kxgraphics.KXConnection.connect("operator");
                    vorn.server.kxgraphics.KXFunctions.getObjects("", 0, null, null, connection);
                }));
            }
            check(TestModule.awaitHeld(threads, Duration.ofSeconds(20)), "every query reached the module");
            awaitInside(started);
            return;
        }
        TestModule.command(10).answer(Answer.statusList(1000, "K", "ID", 1));
        switch (what) {
            case "slow-module":
                TestModule.command(6).delayMicros(400_000);
                break;
            case "stuck-fetch":
                TestModule.command(6).holds();
                break;
            case "constructor":
                TestModule.command(6).answer(Records.kartexObject().attributes(Records.attribute("WRACAJ", "tak")));
                Class.forName("vorn.testfixture.CallBack").getMethod("once", Runnable.class).invoke(null,
                        (Runnable) () -> {
                            System.out.println("inside a constructor");
                            System.out.flush();
                            try {
                                Thread.sleep(Long.MAX_VALUE);
                            } catch (InterruptedException e) {
                                Thread.currentThread().interrupt();
                            }
                        });
                break;
            default:
                throw new IllegalArgumentException(what);
        }
        KartexObjectStore filtered = ImportFramework.filterKartexObjects("T", "K", false, 0);
        check(filtered != null, "filter");
        for (int i = 0; i < threads; i++) {
            started.add(daemon("reader-" + i, () -> {
                KartexObjectStore store = new KartexObjectStore(filtered.getCount());
                try {
                    while (store.getNextObject() != null) {
                    }
                } catch (vorn.eservice.extimp.NativeException e) {
                    System.out.println("reader: " + e);
                }
            }));
        }
        if (what.equals("stuck-fetch")) check(TestModule.awaitHeld(1, Duration.ofSeconds(20)), "the fetch is held");
        if (what.equals("constructor"))
            check(TestModule.awaitCount(Call.Entry.VORN, 6, 1, Duration.ofSeconds(20)), "a fetch came");
        awaitInside(started);
    }

    // ---- the library in a class loader of its own ------------------------------------

    private static URLClassLoader newLoader() throws Exception {
        URL classes = new File(System.getProperty("vornimp.java.jar")).toURI().toURL();
        URL tests = Loader.class.getProtectionDomain().getCodeSource().getLocation();
        return new URLClassLoader(new URL[] {classes, tests}, ClassLoader.getPlatformClassLoader());
    }

    /**
     * A new loader with the library loaded in it. While an earlier loader's library has not
     * been unloaded, the JVM refuses to load it into another: the collector is asked again
     * until it has been, for at most `timeout`.
     */
    private static URLClassLoader loadWhenUnloaded(Duration timeout) throws Exception {
        long deadline = System.nanoTime() + timeout.toNanos();
        for (;;) {
            URLClassLoader loader = newLoader();
            try {
                Class.forName(Loader.class.getName(), true, loader)
                        .getMethod("load", String.class)
                        .invoke(null, System.getProperty("vornimp.library"));
                return loader;
            } catch (java.lang.reflect.InvocationTargetException e) {
                if (!(e.getCause() instanceof UnsatisfiedLinkError)) throw e;
                loader.close();
                if (System.nanoTime() > deadline) throw new AssertionError("the library was never unloaded", e);
            }
            System.gc();
            Thread.sleep(50);
        }
    }

    private static Object call(ClassLoader loader, String method, Object... args) throws Exception {
        Class<?> framework = Class.forName("vorn.admin.extimp.ImportFramework", true, loader);
        for (Method m : framework.getMethods())
            if (m.getName().equals(method) && m.getParameterCount() == args.length) return m.invoke(null, args);
        throw new NoSuchMethodException(method);
    }

    /** Opens the interface and starts a stream in `loader`, then lets go of everything. */
    private static void openAndStream(ClassLoader loader) throws Exception {
        check(Boolean.TRUE.equals(call(loader, "openInterface", TestModule.dir(), TestModule.fileName(), "operator")),
                "open");
        check(call(loader, "filterKartexObjects", "T", "K", false, 0) != null, "filter");
    }

    private static void unloadWithFetchInFlight() throws Exception {
        TestModule.load();
        TestModule.reset();
        TestModule.command(10).answer(Answer.statusList(10, "K", "ID", 1));
        TestModule.command(6).delayMicros(HOUR_MICROS);
        URLClassLoader first = loadWhenUnloaded(Duration.ofSeconds(5));
        openAndStream(first);
        await(Call.Entry.VORN, 6, 1);
        first = null;
        long start = System.nanoTime();
        URLClassLoader second = loadWhenUnloaded(Duration.ofSeconds(30));
        System.out.println("unloaded after " + (System.nanoTime() - start) / 1_000_000 + " ms");
        check(second != null, "second load");
        // The worker kept this copy of the library mapped, so the second load runs it again: it
        // finds no interface open and no module loaded, and opens its own.
        check(Boolean.FALSE.equals(call(second, "closeInterface")), "nothing open in the second load");
        check(call(second, "getConfigs") == null, "no module loaded in the second load");
        TestModule.command(10).answer(Answer.statusList(2, "K", "ID", 1));
        TestModule.command(6).delayMicros(0);
        openAndStream(second);
        check(Boolean.TRUE.equals(call(second, "closeInterface")), "the second load's own close");
        System.out.println("ok");
        System.exit(0);
    }

    private static void unloadCycles(int cycles) throws Exception {
        TestModule.load();
        TestModule.reset();
        TestModule.command(10).answer(Answer.statusList(50, "K", "ID", 1));
        URLClassLoader loader = loadWhenUnloaded(Duration.ofSeconds(5));
        for (int i = 0; i < cycles; i++) {
            openAndStream(loader);
            await(Call.Entry.VORN, 6, i + 1);
            loader = null;
            loader = loadWhenUnloaded(Duration.ofSeconds(30));
            long open = TestModule.count(Call.Entry.CONNECT) - TestModule.count(Call.Entry.DISCONNECT);
            System.out.println("cycle " + (i + 1) + ": open connections " + open);
            check(open == 0, "the connection was closed at unload");
        }
        check(TestModule.count(Call.Entry.FREE_COOKIE, 10) == cycles, "every list went back");
        TestModule.assertBalanced();
        System.out.println("ok");
    }

    private static void check(boolean condition, String what) {
        if (!condition) throw new AssertionError(what);
    }
}

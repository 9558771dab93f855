package vorn.soak;

import java.io.File;
import java.io.IOException;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Random;
import vorn.testkit.Call;
import vorn.testkit.Ledger;
import vorn.testkit.TestModule;

/**
 * The JVM that calls the library: rounds of random calls from several threads, each round
 * ending at a quiet point where every calling thread has stopped and the module must have
 * got everything back; now and then, inside a round, the library is unloaded with its class
 * loader and loaded again in a fresh one.
 */
final class Child {
    private static final long UNLOAD_PATIENCE_MILLIS = 30_000;
    private static final long QUIET_PATIENCE_MILLIS = 20_000;

    private final Options o;
    private final Random master;
    private final String library = property("vornimp.library");
    private final URL[] sessionClassPath;
    private final List<Thread> actors = new ArrayList<>();
    private String relayDirectory;
    private Session session;
    private URLClassLoader loader;
    private int generations;
    /** Unloads with calls held in the module: each may leave the interface's connection to a stuck worker. */
    private long connectionsLeftToWorkers;
    private volatile long peakRss;
    private volatile int peakThreads;

    private Child(Options o) throws IOException {
        this.o = o;
        this.master = new Random(o.seed);
        this.sessionClassPath = new URL[] {new File(property("vornimp.java.jar")).toURI().toURL(),
                new File(property("vornimp.soak.session")).toURI().toURL()};
    }

    static void run(Options o) throws Exception {
        Host.init(o);
        int code = new Child(o).soak();
        System.exit(code);
    }

    private static String property(String name) {
        String v = System.getProperty(name);
        if (v == null || v.isEmpty()) throw new IllegalStateException("system property " + name + " is not set");
        return v;
    }

    private int soak() throws Exception {
        Host.say(String.format("seed %d, %d s, %d threads, call bound %d s, holds let go within %d ms, %s-bit JVM %s",
                o.seed, o.durationSeconds, o.threads, o.callBoundSeconds, o.holdMaxMillis,
                System.getProperty("sun.arch.data.model"), System.getProperty("java.vm.version")));
        TestModule.load();
        TestModule.reset();
        TestModule.callLogLimit(0);
        relayDirectory = copyRelay();
        // The supervisor holds the other end of standard input: when it is gone, so is the run.
        daemon("soak-orphan-watch", () -> {
            try {
                while (System.in.read() >= 0) {
                    // nothing is sent
                }
            } catch (IOException e) {
                // the same
            }
            System.out.println("soak: the supervising JVM is gone; ending");
            Runtime.getRuntime().halt(3);
        });
        daemon("soak-watchdog", () -> {
            for (;;) {
                sleep(250);
                Host.watch();
            }
        });
        daemon("soak-releaser", () -> {
            Random r = new Random(o.seed ^ 0x5EED);
            for (;;) {
                sleep(50 + (long) (r.nextDouble() * (o.holdMaxMillis - 50)));
                TestModule.releaseHeld();
            }
        });
        daemon("soak-sampler", () -> {
            for (;;) {
                long[] s = status();
                if (s[0] > peakRss) peakRss = s[0];
                if (s[1] > peakThreads) peakThreads = (int) s[1];
                sleep(1000);
            }
        });

        long end = System.nanoTime() + o.durationSeconds * 1_000_000_000L;
        int number = 0;
        boolean broken = false;
        while (System.nanoTime() < end && !Host.tooManyFailures() && !broken) {
            number++;
            Host.round(number);
            boolean relay = relayDirectory != null && master.nextInt(10) < 3;
            Round round = new Round(number, master.nextLong(), relay ? relayDirectory : TestModule.dir(),
                    relay ? TestModule.relayFileName() : TestModule.fileName());
            if (session == null && !load()) break;
            session.beginRound(round);
            startActors(round);
            long roundEnd = Math.min(end, System.nanoTime() + (8_000 + master.nextInt(32_000)) * 1_000_000L);
            long switchAt = master.nextInt(100) < 35
                    ? System.nanoTime() + (2_000 + master.nextInt(20_000)) * 1_000_000L : Long.MAX_VALUE;
            while (System.nanoTime() < roundEnd && !Host.tooManyFailures()) {
                sleep(100);
                if (System.nanoTime() >= switchAt) {
                    switchAt = Long.MAX_VALUE;
                    if (!stopActors()) {
                        broken = true;
                        break;
                    }
                    unload();
                    if (!load()) {
                        broken = true;
                        break;
                    }
                    session.beginRound(round);
                    startActors(round);
                }
            }
            if (broken || !stopActors()) {
                broken = true;
                break;
            }
            quiet(round);
        }
        long[] now = status();
        boolean passed = Host.failures() == 0 && !broken;
        for (Map.Entry<String, Long> e : Host.counters().entrySet()) Host.say("count " + e.getKey() + " = " + e.getValue());
        Host.say(String.format("%s: seed %d, %.0f s, %d rounds, %d loads of the library, %d calls, %d faults injected, "
                        + "%d failures, peak rss %d KB, peak threads %d, rss now %d KB, threads now %d",
                passed ? "passed" : "FAILED", o.seed, Host.elapsed(), number, generations, Host.calls(), Host.faults(),
                Host.failures(), peakRss, peakThreads, now[0], now[1]));
        return passed ? 0 : 1;
    }

    // ---- the library in a class loader of its own ------------------------------------

    /**
     * A fresh loader with the server's classes and the session, and the library loaded in it,
     * built one way or the other. An earlier loader's library must have gone first: the JVM
     * refuses the load until then, and the collector is asked again.
     */
    private boolean load() throws Exception {
        int g = ++generations;
        Host.generation(g);
        int way = master.nextInt(6);
        String builder = way < 3 ? "jni" : way == 5 ? "java" : null;
        boolean unbatched = master.nextInt(5) == 0;
        setProperty("vornimp.objectBuilder", builder);
        setProperty("vornimp.stream.batch", unbatched ? "1" : null);
        long start = System.nanoTime();
        long deadline = start + UNLOAD_PATIENCE_MILLIS * 1_000_000L;
        for (int attempt = 0;; attempt++) {
            URLClassLoader l = new URLClassLoader(sessionClassPath, Child.class.getClassLoader());
            Session s = (Session) Class.forName("vorn.soak.session.Driver", true, l).getConstructor().newInstance();
            try {
                long id = Host.begin("System.load");
                try {
                    s.load(library);
                } finally {
                    Host.end(id);
                }
                loader = l;
                session = s;
                break;
            } catch (UnsatisfiedLinkError e) {
                l.close();
                if (System.nanoTime() > deadline) {
                    Host.failure("the library of the previous class loader was not unloaded within "
                            + UNLOAD_PATIENCE_MILLIS + " ms: " + e);
                    return false;
                }
            }
            System.gc();
            sleep(20);
        }
        String path = System.getProperty("vornimp.objectBuilder.path");
        String expected = "jni".equals(builder) ? "jni" : "java";
        if (!expected.equals(path))
            Host.failure("with vornimp.objectBuilder=" + builder + " the library builds objects through " + path
                    + ", not " + expected + ": " + System.getProperty("vornimp.objectBuilder.reason"));
        Host.say(String.format("generation %d: vornimp.objectBuilder=%s (path %s), stream batch %s, loaded after %d ms",
                g, builder, path, unbatched ? "1" : "default", (System.nanoTime() - start) / 1_000_000));
        return true;
    }

    /** Drops the loader; the library goes with it when the collector takes the loader. */
    private void unload() throws IOException {
        if (TestModule.heldCalls() > 0) connectionsLeftToWorkers++;
        session = null;
        loader.close();
        loader = null;
        Host.count("library unloads");
    }

    private static void setProperty(String name, String value) {
        if (value == null) System.clearProperty(name);
        else System.setProperty(name, value);
    }

    // ---- the calling threads ----------------------------------------------------------

    private void startActors(Round round) {
        for (int i = 0; i < o.threads; i++) {
            Runnable body = session.actor(i, round.seed * 31 + generations * 1009L + i);
            final int index = i;
            Thread t = new Thread(() -> {
                try {
                    body.run();
                } catch (Throwable e) {
                    Host.failure("thread " + index + " threw " + e + Host.stackOf(e));
                }
            }, "soak-" + round.number + "-" + generations + "-" + i);
            t.setDaemon(true);
            actors.add(t);
            t.start();
        }
    }

    /** Stops the calling threads; false (reported) when one of them does not stop. */
    private boolean stopActors() throws InterruptedException {
        Host.stopping(true);
        long bound = Host.callBoundMillis() + 10_000;
        long deadline = System.nanoTime() + bound * 1_000_000L;
        boolean stopped = true;
        for (Thread t : actors) {
            t.join(Math.max(1, (deadline - System.nanoTime()) / 1_000_000));
            if (t.isAlive()) {
                stopped = false;
                Host.failure("thread " + t.getName() + " did not stop within " + bound + " ms:" + Host.stackOf(t));
            }
        }
        actors.clear();
        Host.stopping(false);
        return stopped;
    }

    // ---- quiet points -------------------------------------------------------------------

    private void quiet(Round round) {
        long start = System.nanoTime();
        long id = Host.begin("quiesce");
        try {
            session.quiesce();
        } finally {
            Host.end(id);
        }
        Ledger ledger = awaitBalance(start);
        if (!ledger.balanced()) {
            Host.failure("at the quiet point of " + round + " the module has not got everything back after "
                    + QUIET_PATIENCE_MILLIS + " ms (held calls " + TestModule.heldCalls() + "):\n" + ledger.report());
            // The reset below frees what is outstanding: a stream the library still runs would
            // read it. Whatever it is, it ends first (and what it held comes back, or is said).
            long again = System.nanoTime();
            long stray = Host.begin("endStrayStream");
            try {
                session.endStrayStream();
            } finally {
                Host.end(stray);
            }
            ledger = awaitBalance(again);
            if (!ledger.balanced())
                Host.failure("after a new filter ended any stream left, the module has still not got everything back:\n"
                        + ledger.report());
        }
        long connects = TestModule.count(Call.Entry.CONNECT);
        long disconnects = TestModule.count(Call.Entry.DISCONNECT);
        long refused = Host.counter("connects refused") - refusedBefore;
        refusedBefore += refused;
        long stranded = Host.counter("connections a lost table may strand") - strandedBefore;
        strandedBefore += stranded;
        connectionsLeftToWorkers += stranded;
        long open = connects - refused - disconnects;
        if (open > connectionsLeftToWorkers)
            Host.failure("at the quiet point of " + round + " " + open + " connections were never disconnected ("
                    + connects + " connects, " + refused + " refused, " + disconnects + " disconnects; "
                    + connectionsLeftToWorkers + " may stay with workers left in the module at an unload, or with no"
                    + " module to disconnect them after a failed load)");
        connectionsLeftToWorkers = Math.max(0, connectionsLeftToWorkers - Math.max(0, open));
        // Measured once the module's reset has freed what it kept (its quarantine of blocks
        // handed back is tens of megabytes).
        TestModule.reset();
        TestModule.callLogLimit(0);
        long[] s = status();
        long heap = vorn.testkit.AddressSpace.heapInUse();
        Host.say(String.format("quiet round=%d t=%.1f rss_kb=%d threads=%d heap_kb=%d calls=%d faults=%d failures=%d "
                        + "answers=%d texts=%d took_ms=%d",
                round.number, Host.elapsed(), s[0], s[1], heap < 0 ? -1 : heap / 1024, Host.calls(), Host.faults(),
                Host.failures(), ledger.answersHandedOut, ledger.textsHandedOut, (System.nanoTime() - start) / 1_000_000));
    }

    /** The module's ledger once balanced with no call held, or as it is after the patience. */
    private static Ledger awaitBalance(long start) {
        long deadline = start + QUIET_PATIENCE_MILLIS * 1_000_000L;
        for (;;) {
            TestModule.releaseHeld();
            Ledger ledger = TestModule.ledger();
            if (ledger.balanced() && TestModule.heldCalls() == 0 || System.nanoTime() > deadline) return ledger;
            sleep(20);
        }
    }

    private long refusedBefore;
    private long strandedBefore;

    // ---- helpers ------------------------------------------------------------------------

    /**
     * A copy of the relay module in a directory of its own, which the kit never maps, with a
     * copy of the module without EDIFree beside it: every load of a round names one directory
     * (a load makes its directory the process's working directory, and two loads of two
     * directories at once may each find the other's file).
     */
    private static String copyRelay() {
        try {
            Path source = Paths.get(TestModule.dir(), TestModule.relayFileName());
            if (!Files.exists(source)) return null;
            Path dir = Files.createTempDirectory("vornimp-soak-");
            dir.toFile().deleteOnExit();
            for (String name : new String[] {TestModule.relayFileName(), TestModule.noFreeFileName()}) {
                Path copy = dir.resolve(name);
                Files.copy(Paths.get(TestModule.dir(), name), copy, StandardCopyOption.REPLACE_EXISTING);
                copy.toFile().deleteOnExit();
            }
            return dir.toString();
        } catch (IOException | IllegalStateException e) {
            Host.say("no relay module (" + e + "): every round maps the test module itself");
            return null;
        }
    }

    /** VmRSS in KB and the number of threads of this process. */
    static long[] status() {
        long[] out = {0, 0};
        try {
            for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
                if (line.startsWith("VmRSS:")) out[0] = Long.parseLong(line.replaceAll("[^0-9]", ""));
                if (line.startsWith("Threads:")) out[1] = Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        } catch (IOException | NumberFormatException e) {
            // not Linux: no figures
        }
        return out;
    }

    private static void daemon(String name, Runnable body) {
        Thread t = new Thread(body, name);
        t.setDaemon(true);
        t.start();
    }

    static void sleep(long millis) {
        try {
            Thread.sleep(millis);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}

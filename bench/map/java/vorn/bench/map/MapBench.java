package vorn.bench.map;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ArrayBlockingQueue;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.CountDownLatch;
import java.util.function.LongSupplier;
import vorn.bench.common.TypicalObject;
import vorn.eservice.impexp.KartexObject;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Answer;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * Map object queries against their baselines. Without arguments (or with {@code drive}) this is
 * the {@link Driver}, which starts one JVM per measurement and prints the figures; the modes
 * below are what each of those JVMs runs, printing its raw samples as {@code @} lines:
 *
 * <ul>
 * <li>{@code throughput}: 100,000 typical objects per query, then 1,000,000 small ones, through
 * the library, a hand-written JNI loop (the floor), plain Java building the same graph from the
 * same bytes in a direct buffer, and the module alone; interleaved rounds, a collection before
 * every run.
 * <li>{@code threads}: the four on 1, 2, 4 and 8 long-lived threads, each with its own connection
 * and its own answers; two sets of threads, started one after another and started apart.
 * <li>{@code million}: one answer of 1,000,000 objects in a heap that only fits its result, with
 * the process's resident memory before, at its peak and after.
 * </ul>
 *
 * Every object the library and the floor build is compared with plain Java's, field by field;
 * a difference ends the JVM with status 3.
 */
public final class MapBench {
    /** vornimp.bench.quick: every answer a hundredth of its size (a check that everything runs). */
    static final int SCALE = Boolean.getBoolean("vornimp.bench.quick") ? 100 : 1;
    static final int TYPICAL = 100_000 / SCALE;
    static final int SMALL = 1_000_000 / SCALE;
    static final int PER_THREAD_QUERY = 10_000 / SCALE;
    /** Threads of a server's pool that each run one query and then wait. */
    static final int POOL_THREADS = 200;
    static final int POOL_QUERY = 1_000 / SCALE;
    /** What typical() is, for every figure that uses it. */
    static final String TYPICAL_PARTS = TypicalObject.PARTS;
    static final int[] LEVELS = {1, 2, 4, 8};

    /**
     * Queries per thread and run for each variant: the module alone takes a few milliseconds a
     * query, too short a run to measure on many threads; the others allocate their results and
     * stay at the count given (so that a run fits the young generation).
     */
    static int queriesOf(Variant v, int queries) {
        return v == Variant.MODULE ? 8 * queries : queries;
    }

    /** The variants, in the order of a round (rotated from round to round). */
    enum Variant {
        LIBRARY("library"), FLOOR("floor"), JAVA("java"), MODULE("module");

        final String key;

        Variant(String key) {
            this.key = key;
        }
    }

    private MapBench() {}

    public static void main(String[] args) throws Exception {
        String mode = args.length > 0 ? args[0] : "drive";
        if (mode.equals("drive")) {
            System.exit(Driver.run(args));
            return;
        }
        TestModule.load();
        System.load(System.getProperty("vornimp.library"));
        System.load(System.getProperty("vornimp.bench.floor"));
        TestModule.reset();
        TestModule.quarantineBytes(0);
        TestModule.callLogLimit(0);
        long module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        if (module == 0 || !Floor.bind(System.getProperty("vornimp.testmodule")))
            throw new IllegalStateException("the test module did not load");
        TestModule.connect().numbered(1);
        emit("jvm", "builder", String.valueOf(System.getProperty("vornimp.objectBuilder")), "path",
                System.getProperty("vornimp.objectBuilder.path"), "chosenby",
                System.getProperty("vornimp.objectBuilder.chosenBy"), "reason",
                System.getProperty("vornimp.objectBuilder.reason"), "pointer",
                TestModule.pointerSize(), "heap", Runtime.getRuntime().maxMemory(), "safepoints",
                Probe.safepointsKnown(), "load", Probe.loadAverage());
        try {
            switch (mode) {
                case "throughput":
                    throughput(Integer.parseInt(args[1]), Integer.parseInt(args[2]));
                    break;
                case "threads":
                    threads(Integer.parseInt(args[1]), Integer.parseInt(args[2]));
                    break;
                case "million":
                    million();
                    break;
                case "pool":
                    pool();
                    break;
                default:
                    throw new IllegalArgumentException("unknown mode " + mode);
            }
        } catch (SameGraph.Mismatch e) {
            System.out.println("@mismatch " + e.getMessage().replace('\n', '|'));
            System.out.flush();
            System.exit(3);
        }
        emit("done", "load", Probe.loadAverage());
        KXPool.unloadModule(module);
    }

    /** One line for the driver: {@code @kind key=value ...}. */
    static void emit(String kind, Object... keyValues) {
        StringBuilder line = new StringBuilder("@").append(kind);
        for (int i = 0; i + 1 < keyValues.length; i += 2)
            line.append(' ').append(keyValues[i]).append('=').append(String.valueOf(keyValues[i + 1]).replace(' ', '_'));
        System.out.println(line);
        System.out.flush();
    }

    static void emit(String kind, Map<String, Object> fields) {
        List<Object> kv = new ArrayList<>();
        fields.forEach((k, v) -> {
            kv.add(k);
            kv.add(v);
        });
        emit(kind, kv.toArray());
    }

    // ---- the objects -------------------------------------------------------------------

    /** The typical map object, shared with bench_stream ({@link TypicalObject}). */
    static Records.KartexObject typical() {
        return TypicalObject.record();
    }

    /** The small object: one attribute, two points, one text. */
    static Records.KartexObject small() {
        return Records.kartexObject("PTWP_A", "").attributes(Records.attribute("RODZAJ", "jezioro"))
                .points(Records.point(7_400_000, 5_600_000, 0, 1), Records.point(7_400_001, 5_600_001, 0, 1))
                .texts(Records.text().displayed("Jezioro").anchor(1, 2));
    }

    /** {@code n} copies, numbered, each with parts of its own (as n different objects would be). */
    static Answer answer(Records.KartexObject object, int n) {
        return Answer.copies(object, n).numbered("OBJ-", 0).ownParts();
    }

    // ---- checking -----------------------------------------------------------------------

    /** Every object of {@code got} against plain Java's from {@code plain}; the nodes compared. */
    static long check(String label, KartexObject[] got, FlatBuilder plain) {
        return SameGraph.check(label, got, plain.count(), plain::objectAt);
    }

    // ---- throughput -----------------------------------------------------------------------

    private static void throughput(int typicalRounds, int smallRounds) {
        long connection = KXConnection.connect("bench");
        workload("typical", typical(), TYPICAL, typicalRounds, connection);
        workload("small", small(), SMALL, smallRounds, connection);
        KXConnection.disconnect(connection);
    }

    private static void workload(String name, Records.KartexObject object, int n, int rounds, long connection) {
        TestModule.getObjects().answer(answer(object, n));
        ByteBuffer flat = Floor.flatten(connection);
        if (flat == null) throw new IllegalStateException("no memory for the flat answer");
        FlatBuilder plain = new FlatBuilder(flat);
        long nodes = check(name + " through the library", KXFunctions.getObjects("", 0, null, null, connection), plain);
        check(name + " through the floor", Floor.convert(connection), plain);
        emit("checked", "workload", name, "objects", n, "nodes", nodes, "bytes", flat.capacity());

        Map<Variant, LongSupplier> runs = new LinkedHashMap<>();
        runs.put(Variant.LIBRARY, () -> KXFunctions.getObjects("", 0, null, null, connection).length);
        runs.put(Variant.FLOOR, () -> Floor.convert(connection).length);
        runs.put(Variant.JAVA, () -> new FlatBuilder(flat).objects().length);
        runs.put(Variant.MODULE, () -> Floor.fetch(connection));
        Variant[] order = Variant.values();
        for (int r = -2; r < rounds; r++) {  // two rounds of warm-up
            for (int k = 0; k < order.length; k++) {
                Variant v = order[Math.floorMod(r + k, order.length)];
                Sample s = measured(runs.get(v), n);
                if (r < 0) continue;
                Map<String, Object> f = new LinkedHashMap<>();
                f.put("workload", name);
                f.put("variant", v.key);
                f.put("round", r);
                f.put("objects", n);
                f.putAll(s.fields());
                emit("run", f);
            }
        }
        Floor.release(flat);
    }

    /** One run after a collection, so that it starts with an empty young generation. */
    private static Sample measured(LongSupplier run, long expected) {
        System.gc();
        Sample start = Sample.now();
        long got = run.getAsLong();
        Sample s = Sample.end().since(start);
        if (got != expected) throw new IllegalStateException(got + " objects instead of " + expected);
        return s;
    }

    // ---- threads --------------------------------------------------------------------------

    /** A long-lived thread with its own connection, its own flat answer and its own builder. */
    private static final class Worker extends Thread {
        final BlockingQueue<Runnable> tasks = new ArrayBlockingQueue<>(1);
        long connection;
        ByteBuffer flat;
        volatile Sample last;
        volatile Throwable failed;

        Worker(int index) {
            super("map-query-" + index);
            setDaemon(true);
        }

        @Override
        public void run() {
            try {
                while (true) tasks.take().run();
            } catch (InterruptedException e) {
                // the launch is over
            }
        }

        /** Runs {@code task} on this thread and waits for it. */
        void call(Runnable task) throws InterruptedException {
            CountDownLatch done = new CountDownLatch(1);
            tasks.put(() -> {
                try {
                    task.run();
                } catch (Throwable t) {
                    failed = t;
                } finally {
                    done.countDown();
                }
            });
            done.await();
            rethrow();
        }

        void rethrow() {
            Throwable t = failed;
            if (t instanceof RuntimeException) throw (RuntimeException) t;
            if (t instanceof Error) throw (Error) t;
            if (t != null) throw new IllegalStateException(t);
        }

        long query(Variant v) {
            switch (v) {
                case LIBRARY: return KXFunctions.getObjects("", 0, null, null, connection).length;
                case FLOOR: return Floor.convert(connection).length;
                case JAVA: return new FlatBuilder(flat).objects().length;
                default: return Floor.fetch(connection);
            }
        }
    }

    /**
     * A worker started by a thread of its own, which then stays: the JVM allocates a thread's
     * own bookkeeping on the thread that starts it, so that this worker's lies in that thread's
     * allocator arena, away from every other worker's.
     */
    private static Worker startedApart(int index) throws InterruptedException {
        Worker[] made = new Worker[1];
        CountDownLatch started = new CountDownLatch(1);
        Thread starter = new Thread(() -> {
            made[0] = new Worker(index);
            made[0].start();
            started.countDown();
            try {
                Thread.sleep(Long.MAX_VALUE);
            } catch (InterruptedException e) {
                // the launch is over
            }
        }, "starter-" + index);
        starter.setDaemon(true);
        starter.start();
        started.await();
        return made[0];
    }

    /** Its connection, its flat answer, and the library's and the floor's graphs checked, on the worker itself. */
    private static long setUp(Worker w) throws InterruptedException {
        long[] counted = new long[1];
        w.call(() -> {
            w.connection = KXConnection.connect("bench");
            w.flat = Floor.flatten(w.connection);
            if (w.flat == null) throw new IllegalStateException("no memory for the flat answer");
            FlatBuilder plain = new FlatBuilder(w.flat);
            counted[0] = check("threads: the library on " + w.getName(),
                    KXFunctions.getObjects("", 0, null, null, w.connection), plain);
            check("threads: the floor on " + w.getName(), Floor.convert(w.connection), plain);
        });
        return counted[0];
    }

    /**
     * Two sets of eight long-lived workers: one started one after another by this thread, as a
     * pool starts its threads, and one started apart (see {@link #startedApart}); runs of the
     * two alternate.
     */
    private static void threads(int reps, int queries) throws Exception {
        TestModule.getObjects().answer(answer(typical(), PER_THREAD_QUERY));
        int most = LEVELS[LEVELS.length - 1];
        Map<String, Worker[]> sets = new LinkedHashMap<>();
        sets.put("row", new Worker[most]);
        sets.put("apart", new Worker[most]);
        long nodes = 0;
        for (int i = 0; i < most; i++) {
            Worker w = sets.get("row")[i] = new Worker(i);
            w.start();
            nodes += setUp(w);
        }
        for (int i = 0; i < most; i++) nodes += setUp(sets.get("apart")[i] = startedApart(most + i));
        emit("checked", "workload", "threads", "objects", 2 * most * PER_THREAD_QUERY, "nodes", nodes,
                "bytes", sets.get("row")[0].flat.capacity());
        Variant[] order = Variant.values();
        for (int rep = -1; rep < reps; rep++) {  // one of warm-up
            for (int level : LEVELS) {
                for (int k = 0; k < 2 * order.length; k++) {
                    Variant v = order[Math.floorMod(rep + level + k / 2, order.length)];
                    String set = (k + rep) % 2 == 0 ? "row" : "apart";
                    Map<String, Object> f = level(sets.get(set), level, v, queries);
                    if (rep < 0) continue;
                    Map<String, Object> line = new LinkedHashMap<>();
                    line.put("workload", "threads");
                    line.put("set", set);
                    line.put("variant", v.key);
                    line.put("rep", rep);
                    line.put("threads", level);
                    line.put("objects", (long) level * queriesOf(v, queries) * PER_THREAD_QUERY);
                    line.putAll(f);
                    emit("run", line);
                }
            }
        }
        for (Worker[] workers : sets.values()) {
            for (Worker w : workers) {
                w.call(() -> {
                    Floor.release(w.flat);
                    KXConnection.disconnect(w.connection);
                });
                w.interrupt();
            }
        }
    }

    /**
     * {@code queries} queries on each of the first {@code level} workers at once: the wall time
     * from the common start to the last one's end, the workers' own CPU, user CPU and allocation
     * (summed, and the slowest thread's CPU), and the process's collections, safepoints and page
     * faults over the run.
     */
    private static Map<String, Object> level(Worker[] workers, int level, Variant v, int perVariant) throws Exception {
        int queries = queriesOf(v, perVariant);
        System.gc();
        CountDownLatch ready = new CountDownLatch(level), start = new CountDownLatch(1), done = new CountDownLatch(level);
        for (int i = 0; i < level; i++) {
            Worker w = workers[i];
            w.failed = null;
            w.tasks.put(() -> {
                try {
                    ready.countDown();
                    start.await();
                    Sample s0 = Sample.now();
                    long objects = 0;
                    for (int q = 0; q < queries; q++) objects += w.query(v);
                    Sample s = Sample.end().since(s0);
                    if (objects != (long) queries * PER_THREAD_QUERY) throw new IllegalStateException("short answer");
                    w.last = s;
                } catch (Throwable t) {
                    w.failed = t;
                } finally {
                    done.countDown();
                }
            });
        }
        ready.await();
        Sample s0 = Sample.now();
        start.countDown();
        done.await();
        Sample all = Sample.end().since(s0);
        long cpu = 0, user = 0, allocated = 0, queued = 0, blocked = 0, preempted = 0, own = 0;
        long slowest = 0, fastest = Long.MAX_VALUE;
        StringBuilder each = new StringBuilder();
        for (int i = 0; i < level; i++) {
            workers[i].rethrow();
            Sample s = workers[i].last;
            cpu += s.cpu;
            user += s.user;
            allocated += s.allocated;
            queued += s.queued;
            blocked += s.blocked;
            preempted += s.preempted;
            own += s.wall;
            slowest = Math.max(slowest, s.cpu);
            fastest = Math.min(fastest, s.cpu);
            each.append(i == 0 ? "" : ",").append(s.cpu / 1_000_000);
        }
        Map<String, Object> f = all.fields();
        f.put("cpu", cpu);
        f.put("user", user);
        f.put("alloc", allocated);
        f.put("queued", queued);
        f.put("blocked", blocked);
        f.put("preempted", preempted);
        f.put("own", own);
        f.put("slowcpu", slowest);
        f.put("fastcpu", fastest);
        f.put("cpus", each);
        return f;
    }

    // ---- one answer of a million objects ------------------------------------------------

    /**
     * Peak resident memory over one call: the kernel's high-water mark is set back to the
     * current size first, so that each call's peak is its own.
     */
    private static long peakOver(Runnable call) {
        if (!Probe.resetPeak()) throw new IllegalStateException("the kernel does not reset VmHWM");
        long before = Probe.status("VmRSS");
        call.run();
        return Probe.status("VmHWM") - before;
    }

    private static void million() {
        long connection = KXConnection.connect("bench");
        long heapBefore = Probe.heapUsed();
        for (int n : new int[] {SMALL / 10, SMALL}) {
            TestModule.getObjects().answer(answer(small(), n));
            // The module's answer alone, then with the library's conversion: the difference is
            // the library's own native memory (the heap is committed and touched beforehand).
            long moduleOnly = peakOver(() -> Floor.fetch(connection));
            KartexObject[][] result = new KartexObject[1][];
            long rssBefore = Probe.status("VmRSS");
            long begin = System.nanoTime();
            long withLibrary = peakOver(() -> result[0] = KXFunctions.getObjects("", 0, null, null, connection));
            long nanos = System.nanoTime() - begin;
            long rssAfter = Probe.status("VmRSS");
            long heap = Probe.heapUsed() - heapBefore;
            // Plain Java's graph, one object at a time beside the library's.
            ByteBuffer flat = Floor.flatten(connection);
            if (flat == null) throw new IllegalStateException("no memory for the flat answer");
            long nodes = check("the million answer (" + n + " objects) through the library", result[0],
                    new FlatBuilder(flat));
            emit("checked", "workload", "million", "objects", n, "nodes", nodes, "bytes", flat.capacity());
            Floor.release(flat);
            emit("million", "objects", n, "wall", nanos, "module", moduleOnly, "library", withLibrary, "rssbefore",
                    rssBefore, "rssafter", rssAfter, "heap", heap, "maxheap", Runtime.getRuntime().maxMemory());
            result[0] = null;
        }
        KXConnection.disconnect(connection);
    }

    // ---- a server's pool: many threads, one query each ------------------------------------

    /**
     * Resident memory of {@link #POOL_THREADS} threads that each ran one query and then wait, as
     * a server's pool keeps them: measured once every thread has started and waits (its stack is
     * counted before), and once each has run its query, one after another so that no two answers
     * are alive at once. What grows is what each thread keeps of its query.
     */
    private static void pool() throws Exception {
        TestModule.getObjects().answer(answer(typical(), POOL_QUERY));
        long connection = KXConnection.connect("bench");
        KXFunctions.getObjects("", 0, null, null, connection);  // the first query's one-time costs
        CountDownLatch started = new CountDownLatch(POOL_THREADS);
        CountDownLatch end = new CountDownLatch(1);
        java.util.concurrent.Semaphore turn = new java.util.concurrent.Semaphore(0);
        CountDownLatch queried = new CountDownLatch(POOL_THREADS);
        List<Thread> threads = new ArrayList<>();
        for (int i = 0; i < POOL_THREADS; i++) {
            Thread t = new Thread(() -> {
                try {
                    started.countDown();
                    turn.acquire();
                    try {
                        KXFunctions.getObjects("", 0, null, null, connection);
                    } finally {
                        queried.countDown();
                        turn.release();
                    }
                    end.await();
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            });
            t.setDaemon(true);
            t.start();
            threads.add(t);
        }
        started.await();
        Thread.sleep(200);
        long before = Probe.status("VmRSS");
        turn.release();
        queried.await();
        Thread.sleep(200);
        long after = Probe.status("VmRSS");
        end.countDown();
        for (Thread t : threads) t.join();
        KXConnection.disconnect(connection);
        emit("pool", "threads", POOL_THREADS, "objects", POOL_QUERY, "before", before, "after", after);
    }
}

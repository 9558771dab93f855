package vorn.bench.map;

import java.io.IOException;
import java.lang.management.GarbageCollectorMXBean;
import java.lang.management.ManagementFactory;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.function.LongSupplier;
import vorn.eservice.impexp.KartexObject;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Answer;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * Map object queries against their baselines, all measured in the same run:
 *
 * <ul>
 * <li>{@code throughput}: 100,000 typical map objects per query through the library, through a
 * hand-written minimal JNI loop (the floor) and through plain Java from the same bytes in a
 * direct buffer; then the library on 1, 2, 4 and 8 threads at once, each on its own connection.
 * <li>{@code million}: one answer of 1,000,000 objects in a heap that only fits the result, with
 * the process's peak resident memory before and after, against the module's own peak.
 * </ul>
 *
 * Figures are printed, never asserted.
 */
public final class MapBench {
    private static final int OBJECTS = 100_000;
    private static final int ROUNDS = 9;

    private MapBench() {}

    public static void main(String[] args) throws Exception {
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
        String what = args.length > 0 ? args[0] : "throughput";
        if (what.equals("million")) {
            million();
        } else if (what.equals("threads")) {
            threads();
        } else {
            throughput();
            threads();
        }
        KXPool.unloadModule(module);
    }

    // ---- the typical object ----------------------------------------------------------

    /** A few attributes, one edge of 50 points, one hatch, one symbol, two texts. */
    static Records.KartexObject typical() {
        List<Records.Point> edge = new ArrayList<>();
        for (int i = 0; i < 50; i++) edge.add(Records.point(5_600_000 + i * 1.5, 7_400_000 + i * 2.5, 0, 1));
        List<Records.Point> outline = new ArrayList<>();
        for (int i = 0; i < 5; i++) outline.add(Records.point(5_600_000 + (i % 2) * 10, 7_400_000 + (i / 2) * 10, 0, 2));
        return Records.kartexObject("BUBD_A", "").status(0)
                .attributes(Records.attribute("KAT", "budynek mieszkalny"), Records.attribute("KOND", "3"),
                        Records.attribute("NAZWA", "Dom Kultury \"Źródło\""))
                .edges(Records.edge().text1("obrys").number2(1).number3(2).text4("linia ciągła").number5(3)
                        .value6(0.35).value7(1.0).flag8(1).points(edge))
                .hatches(Records.hatch().text1("kreskowanie").number2(4).text4("45°").value5(2.5).value6(45)
                        .value7(0.1).points(outline))
                .symbols(Records.symbol().text1("znak").number2(7).text4("symbol budynku")
                        .stored(1.0, 2.0, 3.0, 4.0, 5.0))
                .texts(Records.text().text1("opis").displayed("ul. Świętokrzyska 12").anchor(7_400_010, 5_600_010)
                                .afterAnchor(0.0),
                        Records.text().text1("numer").displayed("12").anchor(7_400_020, 5_600_020)
                                .reference(7_400_021, 5_600_021).padding(2));
    }

    /** A lighter object for the 1,000,000-object answer. */
    static Records.KartexObject light() {
        return Records.kartexObject("PTWP_A", "").attributes(Records.attribute("RODZAJ", "jezioro"))
                .points(Records.point(7_400_000, 5_600_000, 0, 1), Records.point(7_400_001, 5_600_001, 0, 1))
                .texts(Records.text().displayed("Jezioro").anchor(1, 2));
    }

    // ---- measuring -------------------------------------------------------------------------

    /** Wall time of one run, in nanoseconds. */
    private static long time(LongSupplier run) {
        long start = System.nanoTime();
        long sink = run.getAsLong();
        long nanos = System.nanoTime() - start;
        if (sink < 0) throw new IllegalStateException();
        return nanos;
    }

    private static double median(double[] values) {
        double[] v = values.clone();
        Arrays.sort(v);
        return v[v.length / 2];
    }

    private static double min(double[] values) {
        return Arrays.stream(values).min().getAsDouble();
    }

    private static double max(double[] values) {
        return Arrays.stream(values).max().getAsDouble();
    }

    private static String perSecond(long objects, long nanos) {
        return String.format("%,12.0f objects/s  (%8.2f µs/object)", objects * 1e9 / nanos, nanos / 1e3 / objects);
    }

    private static void throughput() {
        TestModule.getObjects().answer(Answer.copies(typical(), OBJECTS).numbered("OBJ-", 0));
        long connection = KXConnection.connect("bench");

        // The three must build the same graph.
        KartexObject[] viaLibrary = KXFunctions.getObjects("", 0, null, null, connection);
        KartexObject[] viaFloor = Floor.convert(connection);
        ByteBuffer flat = Floor.flatten(connection);
        KartexObject[] viaJava = new FlatBuilder(flat).objects();
        for (int i : new int[] {0, OBJECTS / 2, OBJECTS - 1}) {
            if (!viaLibrary[i].equals(viaFloor[i]) || !viaLibrary[i].equals(viaJava[i]))
                throw new IllegalStateException("the baselines build another graph:\n" + viaLibrary[i] + "\n"
                        + viaFloor[i] + "\n" + viaJava[i]);
        }
        viaLibrary = viaFloor = viaJava = null;

        LongSupplier library = () -> KXFunctions.getObjects("", 0, null, null, connection).length;
        LongSupplier floor = () -> Floor.convert(connection).length;
        LongSupplier fetch = () -> Floor.fetch(connection);
        LongSupplier java = () -> new FlatBuilder(flat).objects().length;
        // Warm-up: compiled code, a settled heap.
        for (int i = 0; i < 3; i++) {
            library.getAsLong();
            floor.getAsLong();
            java.getAsLong();
            fetch.getAsLong();
        }
        // Interleaved rounds, so that drift hits all alike.
        long[][] times = new long[4][ROUNDS];
        for (int r = 0; r < ROUNDS; r++) {
            times[0][r] = time(library);
            times[1][r] = time(floor);
            times[2][r] = time(java);
            times[3][r] = time(fetch);
        }
        Floor.release(flat);
        // Ratios pair the runs of one round, which lie next to each other in time.
        double[] libFloor = new double[ROUNDS], libFloorConversion = new double[ROUNDS], libJava = new double[ROUNDS],
                floorJava = new double[ROUNDS];
        for (int r = 0; r < ROUNDS; r++) {
            libFloor[r] = (double) times[0][r] / times[1][r];
            libFloorConversion[r] = (double) (times[0][r] - times[3][r]) / (times[1][r] - times[3][r]);
            libJava[r] = (double) times[0][r] / times[2][r];
            floorJava[r] = (double) times[1][r] / times[2][r];
        }
        for (long[] t : times) Arrays.sort(t);

        System.out.printf("map objects: %,d typical objects per query (3 attributes, 1 edge of 50 points, "
                + "1 hatch of 5 points, 1 symbol, 2 texts); %d rounds, best times, median ratios%n", OBJECTS, ROUNDS);
        System.out.printf("  library getObjects      %s%n", perSecond(OBJECTS, times[0][0]));
        System.out.printf("  hand-written JNI floor  %s%n", perSecond(OBJECTS, times[1][0]));
        System.out.printf("  plain Java from buffer  %s%n", perSecond(OBJECTS, times[2][0]));
        System.out.printf("  module alone (query and hand-back, in both JNI figures): %.1f ms%n", times[3][0] / 1e6);
        System.out.printf("  library / floor         %.3f  (conversion only: %.3f; rounds from %.3f to %.3f)%n",
                median(libFloor), median(libFloorConversion), min(libFloor), max(libFloor));
        System.out.printf("  library / plain Java    %.3f  (the JNI tax; floor / plain Java %.3f)%n", median(libJava),
                median(floorJava));
        KXConnection.disconnect(connection);
    }

    private static void threads() throws Exception {
        final int perQuery = 10_000;
        final int queries = 24;
        TestModule.reset();
        TestModule.quarantineBytes(0);
        TestModule.callLogLimit(0);
        TestModule.connect().numbered(100);
        TestModule.getObjects().answer(Answer.copies(typical(), perQuery).numbered("OBJ-", 0));
        int cores = Runtime.getRuntime().availableProcessors();
        String load = new String(Files.readAllBytes(Paths.get("/proc/loadavg"))).trim();
        System.out.printf("threads: each thread %d queries of %,d objects on its own connection; %d cores, "
                + "load average before: %s%n", queries, perQuery, cores, load);
        double single = 0;
        for (int threads : new int[] {1, 2, 4, 8}) {
            long[] connections = new long[threads];
            for (int t = 0; t < threads; t++) connections[t] = KXConnection.connect("bench");
            // Warm-up, then three measured runs; the median counts.
            run(connections, perQuery, 4);
            long[] t = new long[3];
            long gcBefore = gcMillis();
            long begin = System.nanoTime();
            for (int i = 0; i < 3; i++) t[i] = run(connections, perQuery, queries);
            double gcShare = (gcMillis() - gcBefore) * 1e6 / (System.nanoTime() - begin);
            Arrays.sort(t);
            double rate = (double) threads * queries * perQuery * 1e9 / t[1];
            if (threads == 1) single = rate;
            System.out.printf("  %d thread%s  %,12.0f objects/s   scaling %.2f  (efficiency %3.0f %%; "
                    + "garbage collection %2.0f %% of the time)%n", threads, threads == 1 ? " " : "s", rate,
                    rate / single, 100 * rate / single / threads, 100 * gcShare);
            for (long c : connections) KXConnection.disconnect(c);
        }
    }

    private static long gcMillis() {
        long total = 0;
        for (GarbageCollectorMXBean gc : ManagementFactory.getGarbageCollectorMXBeans())
            total += Math.max(0, gc.getCollectionTime());
        return total;
    }

    /** Wall time of {@code queries} queries on each connection, every connection on its own thread. */
    private static long run(long[] connections, int perQuery, int queries) throws Exception {
        int n = connections.length;
        ExecutorService pool = Executors.newFixedThreadPool(n);
        CyclicBarrier start = new CyclicBarrier(n + 1);
        try {
            List<Future<Long>> done = new ArrayList<>();
            for (long c : connections) {
                done.add(pool.submit(() -> {
                    start.await();
                    long objects = 0;
                    for (int q = 0; q < queries; q++) objects += KXFunctions.getObjects("", 0, null, null, c).length;
                    return objects;
                }));
            }
            start.await();
            long begin = System.nanoTime();
            for (Future<Long> f : done)
                if (f.get() != (long) queries * perQuery) throw new IllegalStateException("short answer");
            return System.nanoTime() - begin;
        } finally {
            pool.shutdown();
        }
    }

    // ---- one answer of a million objects ------------------------------------------------

    /** Peak resident memory of the process, in bytes. */
    private static long peakResident() throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status")))
            if (line.startsWith("VmHWM:")) return Long.parseLong(line.replaceAll("[^0-9]", "")) * 1024;
        throw new IllegalStateException("no VmHWM");
    }

    private static long heapUsed() {
        for (int i = 0; i < 3; i++) System.gc();
        Runtime r = Runtime.getRuntime();
        return r.totalMemory() - r.freeMemory();
    }

    private static void million() throws IOException {
        long connection = KXConnection.connect("bench");
        long heapBefore = heapUsed();
        System.out.printf("a million objects: heap limit %,d MB (-Xms = -Xmx, pre-touched)%n",
                Runtime.getRuntime().maxMemory() >> 20);
        for (int n : new int[] {100_000, 1_000_000}) {
            TestModule.getObjects().answer(Answer.copies(light(), n).numbered("OBJ-", 0));
            long start = peakResident();
            Floor.fetch(connection);
            long moduleOnly = peakResident();
            long begin = System.nanoTime();
            KartexObject[] result = KXFunctions.getObjects("", 0, null, null, connection);
            long nanos = System.nanoTime() - begin;
            long withLibrary = peakResident();
            long heap = heapUsed() - heapBefore;
            System.out.printf("  %,9d objects: %s; result %,d MB of heap%n"
                    + "             peak resident memory: the module's answer +%,d kB, the library's conversion "
                    + "on top of it +%,d kB%n", result.length, perSecond(n, nanos), heap >> 20,
                    (moduleOnly - start) >> 10, (withLibrary - moduleOnly) >> 10);
            result = null;
        }
        KXConnection.disconnect(connection);
    }
}

package vorn.bench.stream;

import java.lang.management.GarbageCollectorMXBean;
import java.lang.management.ManagementFactory;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.Random;
import java.util.function.LongSupplier;

import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectData;
import vorn.admin.extimp.ObjectStore;
import vorn.bench.common.TypicalObject;
import vorn.eservice.impexp.KartexObject;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.testkit.Answer;
import vorn.testkit.TestModule;

/**
 * One launch of the object stream benchmarks: the library (loaded from vornimp.library) driven
 * through its Java classes against the benchmark's module, every figure next to a baseline
 * measured in the same launch. {@link StreamBenchDriver} runs several launches of every variant
 * and takes the medians; this class can run on its own too.
 *
 * <p>Arguments: the sections to run, comma-separated ({@code slow,handoff,conversion,busy,testmodule}
 * are timed; {@code memory,refs,ledger} are checks), default all; {@code quick} for small runs.
 * Figures go to standard output as lines {@code @figure<TAB>key<TAB>value<TAB>label}, between
 * the human-readable text. Every object of a verification pass is compared with the object it
 * must equal; a mismatch, an answer not handed back or a leaked local reference makes the exit
 * status 1.
 *
 * <p>System properties: vornimp.library, vornimp.bench.library (the baselines' natives),
 * vornimp.bench.module.dir and .name (the benchmark module: fixed answer times, no lock, no log),
 * vornimp.testmodule.dir and .name (the test module), vornimp.objectBuilder (the library's way of
 * building objects; only a label here).
 *
 * <p>Timing: the heap is collected before every timed run and the young generation is big enough
 * for a run's objects, so runs normally see no collection at all; the collections a run does see
 * are reported, and their pause time is taken out of its figure. Beside its wall time every run
 * has the CPU time of the whole process per object (the reader, the worker and the JVM's own
 * threads) and, for a stream, the CPU time of the threads other than the reader in cores: what a
 * waiting worker costs shows there, and CPU time is less disturbed by other processes than wall
 * time is.
 */
public final class StreamBench {
    /** The connection the baselines pass to the module (the benchmark module ignores it). */
    private static final int CONNECTION = 1;
    private static final List<String> ALL = List.of("slow", "handoff", "conversion", "busy", "testmodule", "memory",
            "refs", "ledger");

    private static boolean quick;
    private static int failures;
    private static long mapConnection;

    private StreamBench() {}

    public static void main(String[] args) {
        List<String> sections = ALL;
        for (String a : args) {
            if (a.equals("quick")) quick = true;
            else sections = Arrays.asList(a.split(","));
        }
        System.load(System.getProperty("vornimp.library"));
        System.load(System.getProperty("vornimp.bench.library"));
        System.out.printf(Locale.ROOT, "object stream benchmarks (%d-bit, objectBuilder=%s)%n",
                BenchNatives.pointerSize() * 8, System.getProperty("vornimp.objectBuilder", "(unset)"));
        use("vornimp.bench.module");
        for (String section : sections) {
            switch (section) {
                case "slow":
                    for (int delay : new int[] {1, 2, 5, 50}) slowModule(delay);
                    break;
                case "handoff": handOff(quick ? 20_000 : 200_000); break;
                case "conversion": conversion(quick ? 2_000 : 20_000); break;
                case "busy": busyReader(quick ? 2_000 : 20_000); break;
                case "memory": longStream(quick ? 100_000 : 1_000_000); break;
                case "refs": localReferences(quick ? 10_000 : 100_000); break;
                case "testmodule": case "ledger": break;  // below, on the test module
                default: throw new IllegalArgumentException("no section " + section);
            }
        }
        if (sections.contains("testmodule") || sections.contains("ledger")) {
            use("vornimp.testmodule");
            if (sections.contains("testmodule")) testModuleSlow(quick ? 500 : 4_000);
            if (sections.contains("ledger")) testModuleLedger(quick ? 100_000 : 1_000_000);
        }
        KXConnection.disconnect(mapConnection);
        ImportFramework.closeInterface();
        if (failures > 0) {
            System.out.println("FAILED: " + failures + " check(s) failed");
            System.exit(1);
        }
    }

    /** Opens the import interface and a map connection on the module named by prefix.dir/.name. */
    private static void use(String prefix) {
        if (mapConnection != 0) KXConnection.disconnect(mapConnection);
        ImportFramework.closeInterface();
        String dir = System.getProperty(prefix + ".dir");
        String name = System.getProperty(prefix + ".name");
        if (!ImportFramework.openInterface(dir, name, "bench") || !BenchNatives.attach(dir + "/" + name))
            throw new IllegalStateException("the module " + name + " did not open");
        mapConnection = KXConnection.connect("bench");
    }

    // ---- figures and measuring -------------------------------------------------------

    /** One figure, for the driver and for the reader. */
    private static void figure(String key, double value, String label) {
        System.out.printf(Locale.ROOT, "@figure\t%s\t%.6g\t%s%n", key, value, label);
    }

    private static final List<GarbageCollectorMXBean> COLLECTORS = ManagementFactory.getGarbageCollectorMXBeans();

    private static long gcMillis() {
        long sum = 0;
        for (GarbageCollectorMXBean c : COLLECTORS) sum += Math.max(0, c.getCollectionTime());
        return sum;
    }

    private static long gcCount() {
        long sum = 0;
        for (GarbageCollectorMXBean c : COLLECTORS) sum += Math.max(0, c.getCollectionCount());
        return sum;
    }

    /** The collections that ran inside timed runs (not the ones before them). */
    private static long gcRuns, gcPauseMillis, gcCollections, gcWorstMillis;

    /**
     * The runs of one variant, one per round: the wall time of each (the pause time of its
     * collections taken out), the CPU time the whole process spent meanwhile (the reader, the
     * worker and the JVM's own threads; a collection's work included) and the CPU time of this
     * thread, the reader.
     */
    private static final class Series {
        final long[] nanos, cpu, own;

        Series(int rounds) {
            nanos = new long[rounds];
            cpu = new long[rounds];
            own = new long[rounds];
        }

        /**
         * Round {@code r}: one run, after a collection of the heap. The run returns its object
         * count (or a time of its own, for the module's loops).
         */
        void timed(int r, LongSupplier run) {
            System.gc();
            long collections = gcCount();
            long pause = gcMillis();
            long cpuStart = BenchNatives.processCpuNanos();
            long ownStart = BenchNatives.threadCpuNanos();
            long start = System.nanoTime();
            long result = run.getAsLong();
            long elapsed = System.nanoTime() - start;
            own[r] = BenchNatives.threadCpuNanos() - ownStart;
            cpu[r] = BenchNatives.processCpuNanos() - cpuStart;
            if (result < 0) throw new IllegalStateException("a run failed");
            pause = gcMillis() - pause;
            gcRuns++;
            gcCollections += gcCount() - collections;
            gcPauseMillis += pause;
            gcWorstMillis = Math.max(gcWorstMillis, pause);
            nanos[r] = Math.max(1, elapsed - pause * 1_000_000);
        }

        /** Round {@code r}: the module's own loop, with the time it reports of itself (it allocates
         * nothing in Java). */
        void module(int r, LongSupplier run) {
            long cpuStart = BenchNatives.processCpuNanos();
            long ownStart = BenchNatives.threadCpuNanos();
            long elapsed = run.getAsLong();
            own[r] = BenchNatives.threadCpuNanos() - ownStart;
            cpu[r] = BenchNatives.processCpuNanos() - cpuStart;
            if (elapsed < 0) throw new IllegalStateException("the module refused");
            nanos[r] = Math.max(1, elapsed);
        }

        /** Wall time per object, us (the median over the rounds). */
        double us(long n) {
            return perObject(nanos, n);
        }

        /** The process's CPU time per object, us. */
        double cpuUs(long n) {
            return perObject(cpu, n);
        }

        /** The CPU time of every thread but the reader, in cores (CPU time over wall time). */
        double others() {
            double[] v = new double[nanos.length];
            for (int i = 0; i < v.length; i++) v[i] = (double) (cpu[i] - own[i]) / nanos[i];
            return median(v);
        }

        /** " us/object, CPU ... us/object" for the text. */
        String text(long n) {
            return String.format(Locale.ROOT, "%8.3f us/object, CPU %8.3f us/object", us(n), cpuUs(n));
        }

        /** The figures of this series: wall time and CPU time per object. */
        void figures(String key, long n, String label) {
            figure(key + ".us", us(n), label + ", us/object");
            figure(key + ".cpu.us", cpuUs(n), label + ", CPU us/object");
        }
    }

    private static void reportCollections(String key, String label) {
        System.out.printf(Locale.ROOT, "   collections inside the %d timed runs: %d, %d ms in all, at most %d ms in one"
                + " (taken out of the figures)%n", gcRuns, gcCollections, gcPauseMillis, gcWorstMillis);
        figure(key + ".gc.collections", gcCollections, label + ": collections inside the timed runs");
        figure(key + ".gc.ms", gcPauseMillis, label + ": their pauses, ms (taken out)");
        gcRuns = gcCollections = gcPauseMillis = gcWorstMillis = 0;
    }

    private static double median(double[] values) {
        double[] v = values.clone();
        Arrays.sort(v);
        return v.length % 2 == 1 ? v[v.length / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
    }

    private static double medianRatio(long[] a, long[] b) {
        double[] r = new double[a.length];
        for (int i = 0; i < a.length; i++) r[i] = (double) a[i] / b[i];
        return median(r);
    }

    private static double medianRatio(Series a, Series b) {
        return medianRatio(a.nanos, b.nanos);
    }

    private static double medianRatioToMax(long[] a, long[] b, long[] c) {
        double[] r = new double[a.length];
        for (int i = 0; i < a.length; i++) r[i] = (double) a[i] / Math.max(b[i], c[i]);
        return median(r);
    }

    private static double perObject(long[] nanos, long n) {
        double[] v = new double[nanos.length];
        for (int i = 0; i < v.length; i++) v[i] = nanos[i] / 1000.0 / n;
        return median(v);
    }

    private static void checkLedger(String after) {
        if (!BenchNatives.ledgerBalanced()) {
            failures++;
            System.out.println("  !! answers not handed back after " + after + ":\n" + BenchNatives.ledgerReport());
        }
    }

    private static void report(Expected expected, String what) {
        if (expected.mismatches() == 0) return;
        failures++;
        System.out.println("  !! " + expected.mismatches() + " objects differ from the expected ones in " + what
                + "; the first: " + expected.firstMismatch());
    }

    // ---- the runs ----------------------------------------------------------------------

    private static KartexObjectStore filter() {
        KartexObjectStore store = ImportFramework.filterKartexObjects("TERYT", "KOD", false, 0);
        if (store == null) throw new IllegalStateException("the stream did not start");
        return store;
    }

    /** A whole stream of KartexObjects; the number of objects. */
    private static long kartexStream() {
        KartexObjectStore store = filter();
        long n = 0;
        while (store.getNextObject() != null) n++;
        if (n != store.getCount()) throw new IllegalStateException(n + " of " + store.getCount());
        return n;
    }

    /** A whole stream of ObjectData, their parts not asked for; the number of objects. */
    private static long dataStream() {
        ObjectStore store = new ObjectStore(filter().getCount());
        long n = 0;
        while (store.getNextObject() != null) n++;
        if (n != store.getCount()) throw new IllegalStateException(n + " of " + store.getCount());
        return n;
    }

    private static KartexObject[] mapQuery() {
        KartexObject[] objects = KXFunctions.getObjects("", 0, null, null, mapConnection);
        if (objects == null) throw new IllegalStateException("the map query gave nothing");
        return objects;
    }

    /** Every object of a KartexObject stream, of an ObjectData stream with every part getter, and of
     * a map query, each compared with the object it must be. */
    private static void verify(Expected expected, int n, boolean data, boolean map) {
        KartexObjectStore store = filter();
        int i = n;
        for (KartexObject o; (o = store.getNextObject()) != null; ) {
            --i;
            expected.check("the KartexObject stream", i, o, expected.object(i));
        }
        if (i != 0) expected.mismatch("the KartexObject stream ended with " + i + " objects missing");
        if (data) {
            ObjectStore objects = new ObjectStore(filter().getCount());
            i = n;
            for (ObjectData o; (o = objects.getNextObject()) != null; ) {
                --i;
                expected.check("the ObjectData stream", i, o, expected.data(i));
                expected.checkParts("the ObjectData stream", i, o);
            }
            if (i != 0) expected.mismatch("the ObjectData stream ended with " + i + " objects missing");
        }
        if (map) {
            KartexObject[] answer = mapQuery();
            if (answer.length != n) expected.mismatch("the map query gave " + answer.length + " of " + n);
            for (i = 0; i < answer.length; i++) expected.check("the map query", i, answer[i], expected.object(i));
        }
        checkLedger("the verification runs");
    }

    // ---- 1. Slow modules: overlap of the worker and the reader -------------------------------

    private static void slowModule(int delay) {
        // About 0.1 s of module time per run (0.2 s at 50 us).
        int n = delay >= 50 ? 4_000 : 100_000 / delay;
        if (quick) n /= 10;
        final int objects = n;
        long record = BenchNatives.smallObject();
        BenchNatives.scriptStream(n, record, delay);
        Expected expected = new Expected(record);
        verify(expected, n, delay >= 50, true);
        report(expected, "the " + delay + " us module's runs");
        System.out.printf(Locale.ROOT, "%nslow module: command 6 takes %d us, %d small objects (3 attributes)%n",
                delay, n);
        kartexStream();  // warm-up
        mapQuery();
        int rounds = quick ? 1 : 3;
        Series module = new Series(rounds), stream = new Series(rounds), map = new Series(rounds);
        Series data = new Series(rounds);
        for (int r = 0; r < rounds; r++) {
            module.module(r, () -> BenchNatives.fetchDirect(CONNECTION, objects));
            stream.timed(r, StreamBench::kartexStream);
            map.timed(r, () -> mapQuery().length);
            if (delay >= 50) data.timed(r, StreamBench::dataStream);
        }
        checkLedger("the slow module's runs");
        String key = "slow." + delay + "us.";
        double m = module.us(n), s = stream.us(n), c = map.us(n);
        double ratio = medianRatio(stream, module), overlap = medianRatioToMax(stream.nanos, module.nanos, map.nanos);
        System.out.printf(Locale.ROOT, "   module alone (command 6 + hand-back) %s%n", module.text(n));
        System.out.printf(Locale.ROOT, "   conversion alone (the map query)     %s%n", map.text(n));
        System.out.printf(Locale.ROOT, "   the KartexObject stream              %s; other threads %.2f cores%n",
                stream.text(n), stream.others());
        System.out.printf(Locale.ROOT, "   stream / module alone %.3f%s; stream / the slower of module and conversion"
                + " %.3f (1: they overlap fully; %.2f: not at all)%n", ratio, delay >= 50 ? " (target <= 1.1)" : "",
                overlap, (m + c) / Math.max(m, c));
        module.figures(key + "module", n, delay + " us module: module alone");
        map.figures(key + "map", n, delay + " us module: conversion alone (map query)");
        stream.figures(key + "kartex", n, delay + " us module: KartexObject stream");
        figure(key + "kartex.others", stream.others(), delay + " us module: KartexObject stream, other threads, cores");
        figure(key + "kartex/module", ratio, delay + " us module: stream / module alone" + slowTarget(delay));
        figure(key + "overlap", overlap, delay + " us module: stream / max(module, conversion) (ideal 1)");
        if (delay >= 50) {
            double dr = medianRatio(data, module);
            System.out.printf(Locale.ROOT, "   the ObjectData stream %s: stream / module alone %.3f"
                    + " (target <= 1.1)%n", data.text(n), dr);
            data.figures(key + "objectdata", n, delay + " us module: ObjectData stream");
            figure(key + "objectdata/module", dr, delay + " us module: ObjectData stream / module alone (target <= 1.1)");
        }
        reportCollections(key + "runs", delay + " us module");
    }

    /** The stream's ratio to the module alone may not grow beyond what it was before batches. */
    private static String slowTarget(int delay) {
        switch (delay) {
            case 1: return " (target <= 1.11)";
            case 2: return " (target <= 1.06)";
            case 5: return " (target <= 1.03)";
            default: return " (target <= 1.1)";
        }
    }

    // ---- 2. An instant module and small objects: the hand-off --------------------------------

    private static void handOff(int n) {
        long record = BenchNatives.smallObject();
        BenchNatives.scriptStream(n, record, 0);
        Expected expected = new Expected(record);
        verify(expected, n, true, true);
        report(expected, "the hand-off runs");
        System.out.printf(Locale.ROOT, "%ninstant module, small objects (3 attributes, no geometry), %d objects%n", n);
        for (int i = 0; i < 3; i++) {
            mapQuery();
            kartexStream();
            dataStream();
        }
        int rounds = quick ? 2 : 7;
        Series map = new Series(rounds), stream = new Series(rounds), data = new Series(rounds);
        Series module = new Series(rounds);
        for (int r = 0; r < rounds; r++) {
            // Interleaved, so that drift hits all alike; ratios pair the runs of one round.
            map.timed(r, () -> mapQuery().length);
            stream.timed(r, StreamBench::kartexStream);
            data.timed(r, StreamBench::dataStream);
            module.module(r, () -> BenchNatives.fetchDirect(CONNECTION, n));
        }
        checkLedger("the hand-off runs");
        double ratio = medianRatio(stream, map);
        System.out.printf(Locale.ROOT, "   the map query (getObjects) of the same objects: %s%n", map.text(n));
        System.out.printf(Locale.ROOT, "   the KartexObject stream:                         %s; other threads %.2f"
                + " cores%n", stream.text(n), stream.others());
        System.out.printf(Locale.ROOT, "   the ObjectData stream (no parts asked for):      %s; other threads %.2f"
                + " cores%n", data.text(n), data.others());
        System.out.printf(Locale.ROOT, "   the module alone (command 6 + hand-back):        %s%n", module.text(n));
        System.out.printf(Locale.ROOT, "   KartexObject stream / map query: %.3f (target <= 1.3)%n", ratio);
        map.figures("handoff.map", n, "instant module: map query");
        stream.figures("handoff.kartex", n, "instant module: KartexObject stream");
        figure("handoff.kartex.others", stream.others(), "instant module: KartexObject stream, other threads, cores");
        data.figures("handoff.objectdata", n, "instant module: ObjectData stream");
        figure("handoff.objectdata.others", data.others(), "instant module: ObjectData stream, other threads, cores");
        module.figures("handoff.module", n, "instant module: module alone");
        figure("handoff.kartex/map", ratio, "instant module: KartexObject stream / map query (target <= 1.3)");
        figure("handoff.cost.us", stream.us(n) - map.us(n),
                "instant module: stream minus map query, us/object");
        reportCollections("handoff", "instant module");
    }

    // ---- 3. Conversion of a typical map object -----------------------------------------------

    /**
     * The typical map object, the one bench_map uses too ({@link TypicalObject}): scripted as the
     * test module's answer to a map query and copied from it once.
     */
    private static long typicalObject() {
        long record = BenchNatives.typicalObject();
        if (record != 0) return record;
        TestModule.load();
        TestModule.reset();
        TestModule.getObjects().answer(Answer.copies(TypicalObject.record(), 1));
        record = BenchNatives.copyTypical(System.getProperty("vornimp.testmodule"));
        TestModule.reset();
        if (record == 0) throw new IllegalStateException("the test module gave no typical object to copy");
        return record;
    }

    private static void conversion(int n) {
        long record = typicalObject();
        BenchNatives.scriptStream(n, record, 0);
        Expected expected = new Expected(record);
        PlainJava plain = new PlainJava(BenchNatives.bytesOf(record), record, BenchNatives.pointerSize());
        KartexObject[] viaLibrary = mapQuery();
        KartexObject[] viaFloor = BenchNatives.floorQuery(CONNECTION);
        if (viaLibrary.length != n || viaFloor == null || viaFloor.length != n)
            expected.mismatch("the map queries gave " + viaLibrary.length + " and "
                    + (viaFloor == null ? "no" : viaFloor.length) + " of " + n + " objects");
        for (int i = 0; i < viaLibrary.length; i++) expected.check("the library's map query", i, viaLibrary[i],
                expected.object(i));
        for (int i = 0; viaFloor != null && i < viaFloor.length; i++)
            expected.check("the floor's map query", i, viaFloor[i], expected.object(i));
        // Plain Java is what the expected objects are made of.
        viaLibrary = viaFloor = null;
        report(expected, "the conversion runs");
        checkLedger("the conversion's verification");

        System.out.printf(Locale.ROOT, "%nconversion of a typical map object (%s):%n   map queries of %d objects%n",
                TypicalObject.PARTS, n);
        LongSupplier library = () -> mapQuery().length;
        LongSupplier floor = () -> BenchNatives.floorQuery(CONNECTION).length;
        LongSupplier java = () -> {
            KartexObject[] objects = new KartexObject[n];
            for (int i = 0; i < n; i++) objects[i] = plain.object();
            return objects.length;
        };
        verify(expected, n, false, false);
        report(expected, "the typical objects' stream");
        for (int i = 0; i < 3; i++) {
            library.getAsLong();
            floor.getAsLong();
            java.getAsLong();
            kartexStream();
        }
        int rounds = quick ? 2 : 7;
        Series lib = new Series(rounds), min = new Series(rounds), pj = new Series(rounds);
        Series module = new Series(rounds), stream = new Series(rounds);
        for (int r = 0; r < rounds; r++) {
            lib.timed(r, library);
            min.timed(r, floor);
            pj.timed(r, java);
            module.module(r, () -> BenchNatives.queryDirect(CONNECTION));
            stream.timed(r, StreamBench::kartexStream);
        }
        checkLedger("the conversion runs");
        long[] libConversion = new long[rounds], minConversion = new long[rounds];
        for (int r = 0; r < rounds; r++) {
            libConversion[r] = lib.nanos[r] - module.nanos[r];
            minConversion[r] = min.nanos[r] - module.nanos[r];
        }
        double libMin = medianRatio(lib, min);
        System.out.printf(Locale.ROOT, "   the library (getObjects):          %s%n", lib.text(n));
        System.out.printf(Locale.ROOT, "   hand-written minimal JNI loop:     %s%n", min.text(n));
        System.out.printf(Locale.ROOT, "   plain Java from a direct buffer:   %s%n", pj.text(n));
        System.out.printf(Locale.ROOT, "   the module's query and hand-back:  %8.3f us/object (in both JNI figures)%n",
                module.us(n));
        System.out.printf(Locale.ROOT, "   library / minimal JNI: %.3f (target <= 1.2; conversion only %.3f)%n", libMin,
                medianRatio(libConversion, minConversion));
        System.out.printf(Locale.ROOT, "   minimal JNI / plain Java (the JNI tax): %.2f%n", medianRatio(min, pj));
        System.out.printf(Locale.ROOT, "   library / plain Java: %.2f%n", medianRatio(lib, pj));
        double streamMap = medianRatio(stream, lib);
        System.out.printf(Locale.ROOT, "   the KartexObject stream of the same:  %s; other threads %.2f cores; stream /"
                + " map query %.3f (target <= 1.3)%n", stream.text(n), stream.others(), streamMap);
        stream.figures("conversion.stream", n, "typical objects: KartexObject stream");
        figure("conversion.stream.others", stream.others(), "typical objects: KartexObject stream, other threads, cores");
        figure("conversion.stream/library", streamMap, "typical objects: KartexObject stream / map query (target <= 1.3)");
        lib.figures("conversion.library", n, "typical objects: library");
        min.figures("conversion.floor", n, "typical objects: hand-written JNI");
        pj.figures("conversion.java", n, "typical objects: plain Java");
        figure("conversion.library/floor", libMin, "typical objects: library / hand-written JNI (target <= 1.2)");
        figure("conversion.floor/java", medianRatio(min, pj), "typical objects: hand-written JNI / plain Java");
        figure("conversion.library/java", medianRatio(lib, pj), "typical objects: library / plain Java");
        reportCollections("conversion", "typical objects");
    }

    // ---- 4. A busy reader: an instant module, a reader with work of its own on each object ----

    /** The reader's own work on each object, nanoseconds: 4 to 8 us, the same in every run and launch. */
    private static int[] readerWork(int n) {
        Random random = new Random(28);
        int[] work = new int[n];
        for (int i = 0; i < n; i++) work[i] = 4_000 + random.nextInt(4_001);
        return work;
    }

    /** Keeps this thread busy for {@code nanos}. */
    private static void spend(long nanos) {
        long until = System.nanoTime() + nanos;
        while (System.nanoTime() < until) {
            // the reader's own work
        }
    }

    /** The reader's work alone, without a stream; the number of objects. */
    private static long workAlone(int[] work) {
        for (int w : work) spend(w);
        return work.length;
    }

    /** A whole stream of KartexObjects, with the reader's work after each; the number of objects. */
    private static long busyStream(int[] work) {
        KartexObjectStore store = filter();
        int n = 0;
        while (store.getNextObject() != null) spend(work[n++]);
        if (n != store.getCount()) throw new IllegalStateException(n + " of " + store.getCount());
        return n;
    }

    /**
     * A module that answers at once and a reader that spends 4 to 8 us of its own on each object:
     * the ring is full nearly all the time, and the worker waits for room. The stream with the work
     * should take the work plus the stream alone, and cost the CPU of the work, of the stream alone
     * and of little more: a worker that waits for room busy would cost nearly a core beside it.
     */
    private static void busyReader(int n) {
        int[] work = readerWork(n);
        for (boolean typical : new boolean[] {false, true}) {
            String kind = typical ? "typical" : "small";
            long record = typical ? typicalObject() : BenchNatives.smallObject();
            BenchNatives.scriptStream(n, record, 0);
            Expected expected = new Expected(record);
            verify(expected, n, false, false);
            report(expected, "the busy reader's " + kind + " objects");
            System.out.printf(Locale.ROOT, "%nbusy reader: instant module, %d %s objects, the reader spends 4-8 us on"
                    + " each%n", n, kind);
            for (int i = 0; i < 2; i++) {
                workAlone(work);
                busyStream(work);
                kartexStream();
            }
            int rounds = quick ? 2 : 5;
            Series alone = new Series(rounds), busy = new Series(rounds), stream = new Series(rounds);
            for (int r = 0; r < rounds; r++) {
                alone.timed(r, () -> workAlone(work));
                busy.timed(r, () -> busyStream(work));
                stream.timed(r, StreamBench::kartexStream);
            }
            checkLedger("the busy reader's runs");
            long[] both = new long[rounds];
            for (int r = 0; r < rounds; r++) both[r] = alone.nanos[r] + stream.nanos[r];
            double ratio = medianRatio(busy.nanos, both);
            double cost = busy.cpuUs(n) - alone.cpuUs(n);
            String key = "busy." + kind + ".";
            String label = "busy reader, " + kind + " objects: ";
            System.out.printf(Locale.ROOT, "   the reader's work alone     %s%n", alone.text(n));
            System.out.printf(Locale.ROOT, "   the stream alone (no work)  %s; other threads %.2f cores%n", stream.text(n),
                    stream.others());
            System.out.printf(Locale.ROOT, "   the stream with the work    %s; other threads %.2f cores (target <="
                    + " 0.3)%n", busy.text(n), busy.others());
            System.out.printf(Locale.ROOT, "   stream with the work / (work + stream alone) %.3f (target <= 1.05); its CPU"
                    + " beyond the work's %.3f us/object%n", ratio, cost);
            alone.figures(key + "work", n, label + "the reader's work alone");
            stream.figures(key + "stream", n, label + "the stream alone");
            figure(key + "stream.others", stream.others(), label + "the stream alone, other threads, cores");
            busy.figures(key + "kartex", n, label + "the stream with the work");
            figure(key + "kartex.others", busy.others(),
                    label + "the stream with the work, other threads, cores (target <= 0.3)");
            figure(key + "kartex/both", ratio, label + "stream with the work / (work + stream alone) (target <= 1.05)");
            figure(key + "cost.cpu.us", cost, label + "CPU of the stream with the work beyond the work's, us/object");
            reportCollections(key + "runs", "busy reader, " + kind + " objects");
        }
    }

    // ---- 5. A long stream in constant memory -------------------------------------------------

    private static void longStream(int n) {
        long record = BenchNatives.smallObject();
        System.out.printf(Locale.ROOT, "%na stream of %d objects (ObjectData)%n", n);
        BenchNatives.scriptStream(n, record, 0);
        long start = System.nanoTime();
        ObjectStore store = new ObjectStore(filter().getCount());
        long early = 0;
        long taken = 0;
        while (store.getNextObject() != null) {
            if (++taken == n / 10) {
                System.gc();
                early = BenchNatives.residentBytes();
            }
        }
        long t = System.nanoTime() - start;
        System.gc();
        long late = BenchNatives.residentBytes();
        if (taken != n) {
            failures++;
            System.out.println("  !! the stream gave " + taken + " of " + n + " objects");
        }
        checkLedger("the long stream");
        System.out.printf(Locale.ROOT,
                "   %.2f s; resident memory after %d objects: %d KB, after %d: %d KB (growth %d KB)%n",
                t / 1e9, n / 10, early / 1024, taken, late / 1024, (late - early) / 1024);
        figure("memory.growth.kb", (late - early) / 1024.0, "long stream: resident memory growth, KB");
    }

    // ---- 6. Local references -----------------------------------------------------------------

    /** The most references live during one map query of an answer of one `record`, and those left. */
    private static long[] queryReferences(long record) {
        BenchNatives.scriptStream(1, record, 0);
        BenchNatives.countLocalRefs(true);
        KartexObject[] answer = KXFunctions.getObjects("", 0, null, null, mapConnection);
        long[] counts = {BenchNatives.refsPeak(), BenchNatives.refsLeft()};
        BenchNatives.countLocalRefs(false);
        Expected expected = new Expected(record);
        if (answer == null || answer.length != 1) expected.mismatch("the map query gave no single object");
        else expected.check("the counted map query", 0, answer[0], expected.object(0));
        report(expected, "the counted map query");
        return counts;
    }

    private static void localReferences(int n) {
        System.out.printf(Locale.ROOT, "%nlocal references%n");
        long[] typical = queryReferences(typicalObject());
        long[] huge = queryReferences(BenchNatives.hugeObject());
        System.out.printf(Locale.ROOT,
                "   most live during a map query of one typical object %d, of one object with 5,000 attributes, 2,000"
                        + " edges of 50 points and 1,000 curved texts %d (left after it: %d and %d, the answer)%n",
                typical[0], huge[0], typical[1], huge[1]);
        figure("refs.peak.typical", typical[0], "local references: most live, map query of one typical object");
        figure("refs.peak.huge", huge[0], "local references: most live, map query of one huge object");

        BenchNatives.scriptStream(n, typicalObject(), 0);
        ObjectStore objects = new ObjectStore(filter().getCount());
        BenchNatives.countLocalRefs(true);
        long returned = 0;
        ObjectData o;
        while ((o = objects.getNextObject()) != null) {
            returned++;
            if (o.getEdges() != null) returned++;
            if (o.getTexts() != null) returned++;
        }
        long made = BenchNatives.refsMade();
        long notDeleted = BenchNatives.refsLeft();
        BenchNatives.countLocalRefs(false);
        System.out.printf(Locale.ROOT,
                "   a stream of %d typical objects with getEdges and getTexts: %d references made, %d not deleted,"
                        + " %d of them returned to Java: %d left behind%n",
                n, made, notDeleted, returned, notDeleted - returned);
        figure("refs.stream.leftBehind", notDeleted - returned, "local references: left behind by a stream");
        if (typical[1] != 1 || huge[1] != 1 || notDeleted != returned) {
            failures++;
            System.out.println("  !! local references left behind");
        }
        checkLedger("the counted stream");
    }

    // ---- 7 and 8. The test module, which logs and accounts every call under one lock -------------

    private static void testModuleSlow(int n) {
        final long delay = 50;
        long record = BenchNatives.smallObject();
        BenchNatives.scriptStream(n, record, delay);
        System.out.printf(Locale.ROOT, "%nslow test module (logs and accounts every call under one lock): %d objects,"
                + " command 6 takes %d us%n", n, delay);
        Expected expected = new Expected(record);
        verify(expected, n, true, false);
        report(expected, "the test module's runs");
        int rounds = quick ? 1 : 2;
        Series module = new Series(rounds), stream = new Series(rounds), data = new Series(rounds);
        for (int r = 0; r < rounds; r++) {
            module.module(r, () -> BenchNatives.fetchDirect(CONNECTION, n));
            stream.timed(r, StreamBench::kartexStream);
            data.timed(r, StreamBench::dataStream);
        }
        checkLedger("the test module's runs");
        double kr = medianRatio(stream, module), dr = medianRatio(data, module);
        System.out.printf(Locale.ROOT, "   module alone %s%n   KartexObject stream %s%n   ObjectData stream   %s%n",
                module.text(n), stream.text(n), data.text(n));
        System.out.printf(Locale.ROOT, "   KartexObject stream / module alone %.3f, ObjectData stream / module alone %.3f"
                + " (target <= 1.1)%n", kr, dr);
        module.figures("testmodule.50us.module", n, "test module, 50 us: module alone");
        stream.figures("testmodule.50us.kartex", n, "test module, 50 us: KartexObject stream");
        data.figures("testmodule.50us.objectdata", n, "test module, 50 us: ObjectData stream");
        figure("testmodule.50us.kartex/module", kr, "test module, 50 us: KartexObject stream / module alone (target <= 1.1)");
        figure("testmodule.50us.objectdata/module", dr, "test module, 50 us: ObjectData stream / module alone (target <= 1.1)");
        reportCollections("testmodule", "test module, 50 us");
    }

    /** A long stream against the test module: every answer comes back exactly once. */
    private static void testModuleLedger(int n) {
        System.out.printf(Locale.ROOT, "%na stream of %d objects against the test module's ledger%n", n);
        BenchNatives.scriptStream(n, BenchNatives.smallObject(), 0);
        long start = System.nanoTime();
        long taken = dataStream();
        long t = System.nanoTime() - start;
        boolean balanced = BenchNatives.ledgerBalanced();
        System.out.printf(Locale.ROOT, "   %d objects in %.2f s; ledger %s%n", taken, t / 1e9,
                balanced ? "balanced" : "NOT balanced:\n" + BenchNatives.ledgerReport());
        if (!balanced) failures++;
    }
}

package vorn.bench.stream;

import java.nio.ByteBuffer;
import java.util.Locale;
import java.util.function.LongSupplier;

import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectStore;
import vorn.admin.extimp.ZentoObjectStore;
import vorn.eservice.impexp.KartexObject;

/**
 * Benchmarks of the object stream. Every figure is printed as a ratio against a baseline measured
 * in the same run; nothing is asserted.
 *
 * System properties: vornimp.library, vornimp.bench.library (this benchmark's natives),
 * vornimp.testmodule.dir and .name (the test module), vornimp.bench.module.dir and .name (the
 * benchmark's own module: fixed answer times, no lock, no log).
 */
public final class StreamBench {
    private static final int CONNECTION = 1;

    private StreamBench() {}

    public static void main(String[] args) {
        System.load(System.getProperty("vornimp.library"));
        System.load(System.getProperty("vornimp.bench.library"));
        boolean quick = args.length > 0 && args[0].equals("quick");
        System.out.printf(Locale.ROOT, "object stream benchmarks (%d-bit)%n",
                BenchNatives.pointerSize() * 8);
        use("vornimp.bench.module");
        slowModule(1, quick ? 2000 : 20000, "benchmark module");
        handOff(quick ? 20000 : 200000);
        conversion(quick ? 10000 : 100000);
        longStream(quick ? 100000 : 1000000);
        localReferences(quick ? 10000 : 100000);
        use("vornimp.testmodule");
        slowModule(6, quick ? 2000 : 20000, "test module (logs and accounts every call under one lock)");
        testModuleLedger(quick ? 100000 : 1000000);
        ImportFramework.closeInterface();
    }

    /** Opens the import interface on the module named by the properties prefix.dir/.name. */
    private static void use(String prefix) {
        ImportFramework.closeInterface();
        String dir = System.getProperty(prefix + ".dir");
        String name = System.getProperty(prefix + ".name");
        if (!ImportFramework.openInterface(dir, name, "bench") || !BenchNatives.attach(dir + "/" + name))
            throw new IllegalStateException("the module " + name + " did not open");
    }

    // ---- helpers ------------------------------------------------------------------

    /** The best of `rounds` measurements, in nanoseconds. */
    private static long best(int rounds, LongSupplier run) {
        long best = Long.MAX_VALUE;
        for (int i = 0; i < rounds; i++) best = Math.min(best, run.getAsLong());
        return best;
    }

    private static long timed(Runnable run) {
        long start = System.nanoTime();
        run.run();
        return System.nanoTime() - start;
    }

    private static void checkLedger(String after) {
        if (!BenchNatives.ledgerBalanced())
            System.out.println("  !! ledger not balanced after " + after + ":\n"
                    + BenchNatives.ledgerReport());
    }

    enum Family { KARTEX, OBJECT_DATA, ZENTO }

    /** Reads a whole stream of the family; returns the number of objects. */
    private static long drainStream(Family family) {
        KartexObjectStore store = ImportFramework.filterKartexObjects("TERYT", "KOD", false, 0);
        if (store == null) throw new IllegalStateException("the stream did not start");
        long n = 0;
        switch (family) {
            case KARTEX:
                while (store.getNextObject() != null) n++;
                break;
            case OBJECT_DATA: {
                ObjectStore objects = new ObjectStore(store.getCount());
                while (objects.getNextObject() != null) n++;
                break;
            }
            case ZENTO: {
                ZentoObjectStore objects = new ZentoObjectStore(store.getCount());
                while (objects.getNextObject() != null) n++;
                break;
            }
        }
        if (n != store.getCount()) throw new IllegalStateException(n + " of " + store.getCount());
        return n;
    }

    private static String perObject(long nanos, long n) {
        return String.format(Locale.ROOT, "%8.3f us/object", nanos / 1000.0 / n);
    }

    // ---- 1 and 6. A slow module: the stream runs at the module's speed ---------------------

    private static void slowModule(int section, int n, String moduleName) {
        final long delay = 50;
        long record = BenchNatives.smallObject();
        BenchNatives.scriptStream(n, record, delay);
        System.out.printf(Locale.ROOT, "%n%d. slow module: %d objects, command 6 takes %d us; %s%n",
                section, n, delay, moduleName);
        long module = best(2, () -> BenchNatives.fetchDirect(CONNECTION, n));
        checkLedger("the module's own fetches");
        for (Family family : new Family[] {Family.KARTEX, Family.OBJECT_DATA}) {
            drainStream(family);  // warm-up
            long stream = best(2, () -> timed(() -> drainStream(family)));
            checkLedger("the stream");
            System.out.printf(Locale.ROOT,
                    "   %-11s stream %7.1f ms, module alone %7.1f ms: ratio %.3f (target <= 1.1)%n",
                    family, stream / 1e6, module / 1e6, (double) stream / module);
        }
    }

    // ---- 2. An instant module and small objects: the hand-off --------------------------

    private static void handOff(int n) {
        long record = BenchNatives.smallObject();
        BenchNatives.scriptStream(n, record, 0);
        System.out.printf(Locale.ROOT, "%n2. instant module, small objects (3 attributes, no geometry), %d objects%n", n);
        for (int i = 0; i < 3; i++) {
            BenchNatives.convertLibrary(record, n);
            drainStream(Family.KARTEX);
        }
        long direct = best(5, () -> timed(() -> BenchNatives.convertLibrary(record, n)));
        long stream = best(5, () -> timed(() -> drainStream(Family.KARTEX)));
        long module = best(3, () -> BenchNatives.fetchDirect(CONNECTION, n));
        long storeOnly = best(3, () -> BenchNatives.storeStream(CONNECTION));
        checkLedger("the hand-off runs");
        System.out.println("   converting the records directly (no store): " + perObject(direct, n));
        System.out.println("   the stream (hand-off + conversion):         " + perObject(stream, n));
        System.out.printf(Locale.ROOT, "   ratio stream / direct: %.3f (target <= 1.3)%n", (double) stream / direct);
        System.out.println("   for reference, the module alone (command 6 + hand-back): " + perObject(module, n));
        System.out.println("   and a whole stream through the store without Java work:  " + perObject(storeOnly, n));
    }

    // ---- 3. Conversion of a typical map object -----------------------------------------

    private static volatile Object sink;

    private static void conversion(int n) {
        long record = BenchNatives.typicalObject();
        ByteBuffer bytes = BenchNatives.bytesOf(record);
        PlainJava plain = new PlainJava(bytes, record, BenchNatives.pointerSize());
        Object library = BenchNatives.convertLibrary(record, 1);
        Object minimal = BenchNatives.convertMinimal(record, 1);
        KartexObject java = plain.object();
        System.out.printf(Locale.ROOT, "%n3. conversion of a typical map object (3 attributes, an edge of 50 points,%n"
                + "   a hatch of 5 points, a symbol, a linear and a curved text), %d objects%n", n);
        if (!library.equals(minimal) || !library.equals(java))
            System.out.println("  !! the three conversions build different objects:\n  " + library
                    + "\n  " + minimal + "\n  " + java);
        Runnable plainRun = () -> {
            Object last = null;
            for (int i = 0; i < n; i++) last = plain.object();
            sink = last;
        };
        for (int i = 0; i < 5; i++) {
            BenchNatives.convertLibrary(record, n);
            BenchNatives.convertMinimal(record, n);
            plainRun.run();
        }
        long lib = best(7, () -> timed(() -> BenchNatives.convertLibrary(record, n)));
        long min = best(7, () -> timed(() -> BenchNatives.convertMinimal(record, n)));
        long pj = best(7, () -> timed(plainRun));
        System.out.println("   the library:                       " + perObject(lib, n));
        System.out.println("   hand-written minimal JNI loop:     " + perObject(min, n));
        System.out.println("   plain Java from a direct buffer:   " + perObject(pj, n));
        System.out.printf(Locale.ROOT, "   library / minimal JNI: %.3f (target <= 1.2)%n", (double) lib / min);
        System.out.printf(Locale.ROOT, "   minimal JNI / plain Java (the JNI tax): %.2f%n", (double) min / pj);
        System.out.printf(Locale.ROOT, "   library / plain Java: %.2f%n", (double) lib / pj);
    }

    // ---- 4. A long stream in constant memory -------------------------------------------

    private static void longStream(int n) {
        long record = BenchNatives.smallObject();
        System.out.printf(Locale.ROOT, "%n4. a stream of %d objects (ObjectData)%n", n);
        BenchNatives.scriptStream(n, record, 0);
        long start = System.nanoTime();
        KartexObjectStore filtered = ImportFramework.filterKartexObjects("TERYT", "KOD", false, 0);
        ObjectStore store = new ObjectStore(filtered.getCount());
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
        checkLedger("the long stream");
        System.out.printf(Locale.ROOT,
                "   %.2f s; resident memory after %d objects: %d KB, after %d: %d KB (growth %d KB)%n",
                t / 1e9, n / 10, early / 1024, taken, late / 1024, (late - early) / 1024);
    }

    // ---- 5. Local references ---------------------------------------------------------------

    private static void localReferences(int n) {
        System.out.printf(Locale.ROOT, "%n5. local references%n");
        long[] left = new long[1];
        long typical = BenchNatives.conversionPeakRefs(BenchNatives.typicalObject(), left);
        long typicalLeft = left[0];
        long huge = BenchNatives.conversionPeakRefs(BenchNatives.hugeObject(), left);
        System.out.printf(Locale.ROOT,
                "   most live during one conversion: typical object %d, object with 5,000 attributes, 2,000 edges"
                        + " of 50 points and 1,000 curved texts %d (left after it: %d and %d, the object itself)%n",
                typical, huge, typicalLeft, left[0]);

        BenchNatives.scriptStream(n, BenchNatives.typicalObject(), 0);
        KartexObjectStore store = ImportFramework.filterKartexObjects("TERYT", "KOD", false, 0);
        ObjectStore objects = new ObjectStore(store.getCount());
        BenchNatives.countLocalRefs(true);
        long returned = 0;
        vorn.admin.extimp.ObjectData o;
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
        checkLedger("the counted stream");
    }

    /** The same long stream against the test module: every answer comes back exactly once. */
    private static void testModuleLedger(int n) {
        System.out.printf(Locale.ROOT, "%n7. a stream of %d objects against the test module's ledger%n", n);
        BenchNatives.scriptStream(n, BenchNatives.smallObject(), 0);
        long t = timed(() -> drainStream(Family.OBJECT_DATA));
        System.out.printf(Locale.ROOT, "   %.2f s; ledger %s%n", t / 1e9,
                BenchNatives.ledgerBalanced() ? "balanced" : "NOT balanced:\n" + BenchNatives.ledgerReport());
    }
}

package vorn.test.builder;

import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.Set;
import java.util.TreeSet;
import java.util.function.Supplier;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ZentoObjectStore;
import vorn.server.kxgraphics.EdiStatistics;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.Records;
import vorn.testkit.TestModule;
import vorn.testkit.VornLibrary;

/**
 * What a child JVM of {@link BuilderDifferentialTest} does: the same scripted module answers,
 * through every converting native, printed as canonical dumps (large results as digests), each
 * followed by the state of the module's ledger. The first line names the path in use; the line
 * before the last ({@code classes ...}) names the class of every object dumped, sorted.
 *
 * <p>Arguments: the seed of the random answers.
 */
public final class DumpAnswers {
    private DumpAnswers() {}

    /** The class of every object of every result, from all cases. */
    private static final Set<String> CLASSES = new TreeSet<>();

    public static void main(String[] args) throws Exception {
        long seed = Long.parseLong(args[0]);
        TestModule.load();
        VornLibrary.load();
        TestModule.reset();
        System.out.println("path " + BuilderPath.inUse());
        mapCases(seed);
        streamCases(seed);
        System.out.println("classes " + String.join(" ", CLASSES));
        System.out.println("end");
    }

    // ---- the cases ---------------------------------------------------------------

    private static void mapCases(long seed) throws Exception {
        long module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        TestModule.connect().returns(31);
        long connection = KXConnection.connect("operator");
        Supplier<Object> query = () -> KXFunctions.getObjects("q", 0, null, null, connection);
        try {
            map("typical", Answer.copies(Answers.typical(), 3).numbered("ID-", 0), query);
            map("every text variant", Answer.list(Answers.everyTextVariant()), query);
            map("every field full against guard pages", null, query, Answers.fullFields(true));
            map("broken part lists", Answer.list(Answers.brokenPartLists()), query);
            map("C0 80 and invalid bytes in codes and identifiers", Answer.list(Answers.oddCodes()), query);
            map("empty", Answer.empty(), query);
            map("null list with a count", Answer.nullList(5), query);
            map("count -1", Answer.list(Answers.typical()).count(-1), query);
            map("count MIN_VALUE", Answer.list(Answers.typical()).count(Integer.MIN_VALUE), query);
            for (Records.KartexObject absurd : Answers.absurdCounts())
                map("an absurd count against guard pages", null, query, absurd);
            map("random " + seed, Answer.list(Answers.random(new Random(seed), 300)), query);
            map("with statistics", Answer.list(Answers.random(new Random(seed + 1), 20)),
                    () -> KXFunctions.getObjectsWithStatistics("q", 0, null, null, connection, new EdiStatistics()));
            digest("chunks, and an object larger than a chunk", Answer.list(Answers.manyWithOneHuge(new Random(seed + 2))),
                    query);
            TestModule.getObjects().fails(-1, "Błąd bazy").answer(Answer.list(Answers.everyTextVariant()));
            run("a failed query with records", query);
        } finally {
            KXConnection.disconnect(connection);
            KXPool.unloadModule(module);
        }
    }

    private static void streamCases(long seed) {
        TestModule.connect().returns(32);
        ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator");
        try {
            for (String store : new String[] {"KartexObjectStore", "ZentoObjectStore"}) {
                stream(store, "typical", List.of(Answers.typical()), false);
                stream(store, "every text variant", List.of(Answers.everyTextVariant()), false);
                stream(store, "every field full against guard pages", List.of(Answers.fullFields(false)), true);
                stream(store, "broken part lists", Answers.brokenPartLists(), false);
                stream(store, "random " + seed, Answers.random(new Random(seed + 3), 60), false);
                stream(store, "larger than a chunk", List.of(Answers.huge()), false);
                stream(store, "absurd counts against guard pages", Answers.absurdCounts(), true);
                // Read once the worker has filled the ring: it converts what it fetches ahead of
                // the reader then, and the reader takes those bytes instead of the records.
                List<Records.KartexObject> many = new ArrayList<>(Answers.random(new Random(seed + 4), 160));
                for (int i = 0; i < many.size(); i += 7) many.set(i, Answers.typical());
                many.set(120, Answers.huge());
                stream(store, "random " + seed + ", read once the ring is full", many, false, true);
            }
        } finally {
            ImportFramework.closeInterface();
        }
    }

    // ---- running one -------------------------------------------------------------

    private static void map(String name, Answer answer, Supplier<Object> call, Records.KartexObject... guarded) {
        if (answer != null) TestModule.getObjects().answer(answer);
        else TestModule.getObjects().guardPages().answer(guarded);
        System.out.println("case map: " + name);
        run(name, call);
    }

    private static void digest(String name, Answer answer, Supplier<Object> call) throws Exception {
        TestModule.getObjects().answer(answer);
        System.out.println("case map: " + name);
        Object result = call.get();
        String dump = Dump.of(result, CLASSES);
        byte[] hash = MessageDigest.getInstance("SHA-256").digest(dump.getBytes(StandardCharsets.UTF_8));
        StringBuilder hex = new StringBuilder();
        for (byte b : hash) hex.append(String.format("%02x", b));
        System.out.println("  " + ((Object[]) result).length + " objects, dump of " + dump.length()
                + " characters, SHA-256 " + hex);
        ledger();
    }

    private static void stream(String store, String name, List<Records.KartexObject> objects, boolean guarded) {
        stream(store, name, objects, guarded, false);
    }

    private static void stream(String store, String name, List<Records.KartexObject> objects, boolean guarded,
            boolean ringFull) {
        System.out.println("case stream " + store + ": " + name);
        for (int i = 0; i < objects.size(); i++) {
            if (guarded) TestModule.fetch("S-" + i).guardPages().answer(objects.get(i));
            else TestModule.fetch("S-" + i).answer(objects.get(i));
        }
        // One more fetch fails: its object is reported and the stream goes on.
        TestModule.command(10).answer(Answer.statusList(objects.size() + 1, "K", "S-", 1));
        TestModule.fetch("S-" + objects.size()).fails(4, "brak obiektu");
        long fetchedBefore = TestModule.count(Call.Entry.VORN, 6);
        KartexObjectStore filtered = ImportFramework.filterKartexObjects("T", "K", false, 0);
        if (filtered == null) {
            System.out.println("  no store");
            return;
        }
        if (ringFull) {
            boolean full = TestModule.awaitCount(Call.Entry.VORN, 6,
                    fetchedBefore + Math.min(100, objects.size() + 1), Duration.ofSeconds(10));
            System.out.println("  the ring " + (full ? "full" : "NOT FULL") + " before the first read");
            sleep(20);  // the last fetch published
        }
        Supplier<Object> next = store.equals("KartexObjectStore")
                ? () -> new KartexObjectStore(filtered.getCount()).getNextObject()
                : () -> new ZentoObjectStore(filtered.getCount()).getNextObject();
        // The ledger balances once the stream has ended.
        for (int i = 0; i <= objects.size(); i++) print(next);
        run(name + " end", next);
    }

    private static void run(String name, Supplier<Object> call) {
        print(call);
        ledger();
    }

    private static void print(Supplier<Object> call) {
        try {
            System.out.println("  " + Dump.of(call.get(), CLASSES));
        } catch (Throwable e) {
            System.out.println("  threw " + e);
            for (Throwable s : e.getSuppressed()) System.out.println("    suppressed " + s);
        }
    }

    private static void sleep(long millis) {
        try {
            Thread.sleep(millis);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    private static void ledger() {
        try {
            TestModule.assertBalanced();
            System.out.println("  ledger balanced");
        } catch (AssertionError e) {
            System.out.println("  ledger: " + e.getMessage().replace('\n', ' '));
        }
    }

}

package vorn.test.stream;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.lang.reflect.Method;
import java.time.Duration;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.atomic.AtomicReference;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ObjectData;
import vorn.admin.extimp.ObjectStore;
import vorn.admin.extimp.ZentoObjectStore;
import vorn.admin.extimp.data.Attribute;
import vorn.eservice.extimp.NativeException;
import vorn.eservice.impexp.AttrData;
import vorn.eservice.impexp.KartexObject;
import vorn.eservice.impexp.ZentoObject;
import vorn.test.common.OpenedInterface;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.Rec;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * The stream with objects built ahead in batches is the stream without them: the same outcome at
 * every call (object, failed fetch, a constructor's exception, the end), every record handed back
 * at the same call, the ObjectData getters on the current record, whatever store classes the
 * caller mixes. Runs in a JVM whose class path starts with fixtures/tracked (its ZentoAttrData is
 * noted at every construction and refuses the name BOOM), once batched (the default) and once
 * with -Dvornimp.stream.batch=1; the expected outcomes are computed from the script alone, so the
 * two runs are held to the same stream.
 */
@ExtendWith(ModuleTest.class)
class BatchedStreamTest {
    private static final boolean BATCHED = !"1".equals(System.getProperty("vornimp.stream.batch"));
    private static final boolean BUILDER = "java".equals(System.getProperty("vornimp.objectBuilder.path"));

    // ---- the fixture's record of constructions, by reflection ------------------------------

    private static Object made(String method) {
        try {
            Method m = Class.forName("vorn.testfixture.Made").getMethod(method);
            return m.invoke(null);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError("the tracked fixture is not on the class path", e);
        }
    }

    private static int constructions() {
        return (Integer) made("count");
    }

    /** The fixture's attributes something still holds, after collecting what nothing holds. */
    private static int liveAttributes(int atLeast) throws InterruptedException {
        int live = Integer.MAX_VALUE;
        for (int i = 0; i < 50 && live > atLeast; i++) {
            System.gc();
            Thread.sleep(10);
            live = (Integer) made("live");
        }
        return live;
    }

    // ---- scripted streams -----------------------------------------------------------------

    /** One listed object, in the order the stream delivers them. */
    private enum Entry {
        OK,       // fetched, one attribute "A<position>"
        BOOM,     // fetched, its attribute "BOOM": the fixture's constructor throws
        FAILED,   // the fetch fails
        NO_CONTENT  // listed with status 4: passed on without a fetch
    }

    /** "ok ok boom failed none" as entries. */
    private static List<Entry> entries(String script) {
        List<Entry> list = new ArrayList<>();
        for (String word : script.trim().split("\\s+")) {
            switch (word) {
                case "ok": list.add(Entry.OK); break;
                case "boom": list.add(Entry.BOOM); break;
                case "failed": list.add(Entry.FAILED); break;
                case "none": list.add(Entry.NO_CONTENT); break;
                default:
                    int times = Integer.parseInt(word.substring(0, word.indexOf('x')));
                    Entry e = entries(word.substring(word.indexOf('x') + 1)).get(0);
                    for (int k = 0; k < times; k++) list.add(e);
            }
        }
        return list;
    }

    /**
     * Scripts the stream: position p is delivered p-th (the list is delivered last entry first)
     * with the identifier ID<p>. Starts it and waits until the worker has fetched what the ring
     * holds, so that the first call finds the objects after it ready.
     */
    private static long start(List<Entry> stream) throws InterruptedException {
        int n = stream.size();
        List<Rec<?>> list = new ArrayList<>();
        int fetched = 0;
        for (int p = n - 1; p >= 0; p--) {
            Entry e = stream.get(p);
            String id = "ID" + p;
            list.add(Records.objectStatus("K", id, e == Entry.NO_CONTENT ? 4 : 1));
            if (e == Entry.FAILED) TestModule.fetch(id).fails(5, "zły obiekt " + p);
            else if (e != Entry.NO_CONTENT) TestModule.fetch(id).answer(Records.kartexObject()
                    .attributes(Records.attribute(e == Entry.BOOM ? "BOOM" : "A" + p, "v")));
        }
        for (int p = 0; p < n && p < 100; p++)
            if (stream.get(p) != Entry.NO_CONTENT) fetched++;
        TestModule.command(10).answer(list.toArray(new Rec<?>[0]));
        long count = ImportFramework.filterKartexObjects("T", "K", false, 0).getCount();
        assertEquals(n, count);
        assertTrue(TestModule.awaitCount(Call.Entry.VORN, 6, fetched, Duration.ofSeconds(10)));
        Thread.sleep(20);  // the last fetch published
        return count;
    }

    /** The store classes a caller reads with, one letter per call, repeated: K, Z or D (ObjectData). */
    private static char classAt(String pattern, int call) {
        return pattern.charAt(call % pattern.length());
    }

    private static final int[] FAILED_LINE = new int[128];
    static {
        FAILED_LINE['K'] = 901;
        FAILED_LINE['Z'] = 883;
        FAILED_LINE['D'] = 866;
    }

    /** What the call at `position` must give, for a caller reading with class `c`. */
    private static String expected(List<Entry> stream, int position, char c) {
        if (position >= stream.size()) return "end";
        Entry e = stream.get(position);
        String id = "ID" + position;
        switch (e) {
            case FAILED: return "failed " + FAILED_LINE[c] + " zły obiekt " + position;
            case NO_CONTENT: return c + " " + id + " -";
            case BOOM: return c == 'D' ? "D " + id + " 1" : "boom BOOM";
            default: return c + " " + id + (c == 'D' ? " 1" : " A" + position);
        }
    }

    private static String attributesOf(AttrData[] a) {
        if (a == null) return "-";
        StringBuilder s = new StringBuilder();
        for (AttrData x : a) s.append(s.length() == 0 ? "" : ",").append(x.getText1());
        return s.toString();
    }

    /** What one call gave, in the form of {@link #expected}. */
    private static String call(char c, long count) {
        try {
            switch (c) {
                case 'K': {
                    KartexObject o = new KartexObjectStore(count).getNextObject();
                    return o == null ? "end" : "K " + o.getIdentifier() + " " + attributesOf(o.getAttributes());
                }
                case 'Z': {
                    ZentoObject o = new ZentoObjectStore(count).getNextObject();
                    return o == null ? "end" : "Z " + o.getIdentifier() + " " + attributesOf(o.getAttributes());
                }
                default: {
                    ObjectData o = new ObjectStore(count).getNextObject();
                    return o == null ? "end" : "D " + o.getIdentifier() + " "
                            + (o.getAttributeCount() == 0 ? "-" : String.valueOf(o.getAttributeCount()));
                }
            }
        } catch (NativeException e) {
            return "failed " + e.getLineNumber() + " " + e.getDetailMessage().replaceAll(".*\\[(.*)\\]\\.$", "$1");
        } catch (IllegalStateException e) {
            assertEquals("vorn.eservice.impexp.ZentoAttrData.<init>",
                    e.getStackTrace()[0].getClassName() + "." + e.getStackTrace()[0].getMethodName(),
                    "the constructor's own exception");
            return e.getMessage();
        }
    }

    /** The parts the ObjectData getters read now: those of the current record. */
    private static String currentParts() {
        Attribute[] a = new ObjectData("x", 0, 0, 0, 0, 0, 0, 0, 0, 0).getAttributes();
        if (a == null) return "-";
        StringBuilder s = new StringBuilder();
        for (Attribute x : a) s.append(s.length() == 0 ? "" : ",").append(x.getText1());
        return s.toString();
    }

    private static String expectedParts(List<Entry> stream, int position) {
        if (position >= stream.size()) return "-";
        switch (stream.get(position)) {
            case OK: return "A" + position;
            case BOOM: return "BOOM";
            default: return "-";
        }
    }

    /** Fetched objects among positions [0, upTo): what goes back with command 6's release. */
    private static long fetchedBefore(List<Entry> stream, int upTo) {
        long n = 0;
        for (int p = 0; p < upTo && p < stream.size(); p++)
            if (stream.get(p) == Entry.OK || stream.get(p) == Entry.BOOM) n++;
        return n;
    }

    static Stream<Arguments> streams() {
        String[][] streams = {
            {"twelve objects", "12xok"},
            {"a throwing constructor first", "boom 11xok"},
            {"a throwing constructor in the middle", "5xok boom 6xok"},
            {"a throwing constructor last", "11xok boom"},
            {"a throwing constructor just before a failed fetch", "ok ok boom failed ok ok"},
            {"two throwing constructors in a row", "ok boom boom ok"},
            {"failed fetches inside", "ok failed ok ok failed failed ok"},
            {"objects without content among them", "none ok none none ok boom none"},
            // Batches end at 50 objects: throwing constructors at the last place of the first
            // one, at the first of the next, in the middle, and a failed fetch later; more
            // objects than the ring holds.
            {"120 objects across several batches", "49xok boom boom 24xok boom 24xok failed 19xok"},
        };
        String[][] readers = {
            {"KartexObjectStore", "K"},
            {"ZentoObjectStore", "Z"},
            {"the three classes in turn", "KKKZDZZK"},
            {"a switch every call", "KZ"},
            {"ObjectData, then map objects", "DDDK"},
        };
        List<Arguments> cases = new ArrayList<>();
        for (String[] s : streams)
            for (String[] r : readers) cases.add(Arguments.of(s[0] + ", " + r[0], s[1], r[1]));
        return cases.stream();
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("streams")
    void everyCallGivesWhatTheUnbatchedStreamGives(String what, String script, String pattern) throws Exception {
        List<Entry> stream = entries(script);
        OpenedInterface.open(Session.CONNECTION);
        try {
            long count = start(stream);
            int caller = TestModule.commands(10).get(0).thread();
            List<String> seen = new ArrayList<>(), want = new ArrayList<>();
            List<Long> handedBack = new ArrayList<>(), wantHandedBack = new ArrayList<>();
            List<String> parts = new ArrayList<>(), wantParts = new ArrayList<>();
            for (int p = 0; p <= stream.size(); p++) {
                char c = classAt(pattern, p);
                seen.add(call(c, count));
                want.add(expected(stream, p, c));
                handedBack.add(TestModule.calls(Call.Entry.FREE_COOKIE).stream()
                        .filter(x -> x.command() == 6 && x.thread() == caller).count());
                wantHandedBack.add(fetchedBefore(stream, p));
                parts.add(currentParts());
                wantParts.add(expectedParts(stream, p));
            }
            assertEquals(want, seen);
            assertEquals(wantHandedBack, handedBack, "records handed back after each call");
            assertEquals(wantParts, parts, "what the ObjectData getters read after each call");
            assertEquals("end", call(classAt(pattern, 0), count), "after the end");
            assertEquals(1, TestModule.count(Call.Entry.FREE_COOKIE, 10));
            TestModule.assertBalanced();
        } finally {
            OpenedInterface.close();
        }
    }

    @Test
    void objectsAreBuiltAheadOnlyWhenBatched() throws Exception {
        assertTrue(BUILDER, "the builder's path is in use");
        OpenedInterface.open(Session.CONNECTION);
        try {
            long count = start(entries("12xok"));
            made("reset");
            assertNotNull(new KartexObjectStore(count).getNextObject());
            // One attribute per object: the twelve objects at once, or the first alone.
            assertEquals(BATCHED ? 12 : 1, constructions());
            for (int i = 1; i < 12; i++) assertNotNull(new KartexObjectStore(count).getNextObject());
            assertNull(new KartexObjectStore(count).getNextObject());
            assertEquals(12, constructions(), "each object built once");
        } finally {
            OpenedInterface.close();
        }
    }

    /** The natives that abandon a stream, and the caller that stops reading it with another class. */
    static Stream<Arguments> enders() {
        return Stream.of(
                Arguments.of("closeInterface", (Runnable) ImportFramework::closeInterface),
                Arguments.of("filterKartexObjects", (Runnable) () -> {
                    TestModule.command(10).answer(Records.objectStatus("K", "NEW", 4));
                    assertNotNull(ImportFramework.filterKartexObjects("T", "K", false, 0));
                }),
                Arguments.of("ObjectStore.getNextObject to the end", (Runnable) () -> {
                    while (new ObjectStore(0).getNextObject() != null) {
                    }
                }));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("enders")
    void anAbandonedStreamLetsGoOfTheObjectsBuiltAhead(String ender, Runnable end) throws Exception {
        OpenedInterface.open(Session.CONNECTION);
        try {
            long count = start(entries("40xok"));
            made("reset");
            List<Object> kept = new ArrayList<>();
            kept.add(new KartexObjectStore(count).getNextObject());
            kept.add(new KartexObjectStore(count).getNextObject());
            assertEquals(BATCHED ? 40 : 2, constructions());
            end.run();
            // Only the attributes of the two objects held here are left.
            assertEquals(2, liveAttributes(2));
            assertNotNull(kept.get(0));
        } finally {
            OpenedInterface.close();
        }
    }

    /** Readers on several threads, reading with the two batched classes, while `close` ends the stream or not. */
    @ParameterizedTest(name = "closed under the readers: {0}")
    @MethodSource("closing")
    void readersOnSeveralThreadsGetEveryObjectOnce(boolean close) throws Exception {
        int n = 20_000;
        OpenedInterface.open(Session.CONNECTION);
        try {
            TestModule.command(10).answer(vorn.testkit.Answer.statusList(n, "K", "ID", 1));
            TestModule.command(6).answer(Records.kartexObject().attributes(Records.attribute("A", "v")));
            if (close) TestModule.command(6).delayMicros(5);
            long count = ImportFramework.filterKartexObjects("T", "K", false, 0).getCount();
            made("reset");
            List<Object> all = Collections.synchronizedList(new ArrayList<>());
            AtomicReference<Throwable> failure = new AtomicReference<>();
            List<Thread> readers = new ArrayList<>();
            for (int r = 0; r < 3; r++) {
                final boolean zento = r % 2 == 1;
                Thread t = new Thread(() -> {
                    try {
                        for (int i = 0;; i++) {
                            Object o = zento == (i % 7 != 0) ? new ZentoObjectStore(count).getNextObject()
                                    : new KartexObjectStore(count).getNextObject();
                            if (o == null) break;
                            all.add(o);
                        }
                    } catch (Throwable e) {
                        failure.compareAndSet(null, e);
                    }
                });
                t.start();
                readers.add(t);
            }
            if (close) {
                assertTrue(TestModule.awaitCount(Call.Entry.VORN, 6, 500, Duration.ofSeconds(10)));
                ImportFramework.closeInterface();
            }
            for (Thread t : readers) {
                t.join(Duration.ofSeconds(60).toMillis());
                assertTrue(!t.isAlive(), "a reader hangs");
            }
            if (failure.get() != null) fail("a reader failed", failure.get());
            Set<String> ids = new HashSet<>();
            for (Object o : all) {
                String id = o instanceof KartexObject ? ((KartexObject) o).getIdentifier()
                        : ((ZentoObject) o).getIdentifier();
                assertTrue(ids.add(id), "given twice: " + id);
            }
            if (close) assertTrue(ids.size() < n, "the close ended the stream under the readers");
            else assertEquals(n, ids.size());
            // Nothing built ahead is held any more: only the objects the readers took (one
            // attribute each).
            assertEquals(all.size(), liveAttributes(all.size()), "attributes of objects nobody took are still held");
            TestModule.assertBalanced();
        } finally {
            OpenedInterface.close();
        }
    }

    static Stream<Boolean> closing() {
        return Stream.of(false, true);
    }
}

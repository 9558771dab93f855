package vorn.test.builder;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static vorn.test.common.StreamTrace.callerTrace;

import java.util.ArrayList;
import java.util.List;
import java.util.function.LongFunction;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.ZentoObjectStore;
import vorn.eservice.extimp.NativeException;
import vorn.eservice.impexp.AttrData;
import vorn.eservice.impexp.KartexObject;
import vorn.eservice.impexp.ZentoAttrData;
import vorn.eservice.impexp.ZentoObject;
import vorn.server.kxgraphics.EdiStatistics;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.test.common.OpenedInterface;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * A server constructor that throws, in a JVM whose class path starts with fixtures/throwing (its
 * ZentoAttrData refuses the name BOOM), once on the builder's path and once on the JNI path
 * ({@code vornimp.test.expectedPath}, default the builder's). Both must behave alike: the
 * constructor's own exception reaches the caller, the module's answer goes back once, and the
 * next call is unaffected.
 */
@ExtendWith(ModuleTest.class)
class ThrowingConstructorTest {
    private static final String BOOM = "BOOM";
    /** 96 characters: a typical object of four attributes takes some 870 bytes of the builder's buffer. */
    private static final String VALUE = "wartość ".repeat(12);
    private static final int TYPICAL_ATTRIBUTES = 4;
    /** About 1.2 MB in the builder's buffer: more than one chunk (a megabyte). */
    private static final int OVERSIZED_ATTRIBUTES = 6000;

    /** Attribute names "A0".."A9", and BOOM as the last one when `refused`. */
    private static List<Records.Attribute> attributeRecords(int n, boolean refused) {
        List<Records.Attribute> list = new ArrayList<>(n);
        for (int k = 0; k < n; k++) list.add(Records.attribute("A" + k % 10, VALUE));
        if (refused) list.set(n - 1, Records.attribute(BOOM, VALUE));
        return list;
    }

    private static AttrData[] attributes(int n) {
        AttrData[] a = new AttrData[n];
        for (int k = 0; k < n; k++) a[k] = new ZentoAttrData("A" + k % 10, VALUE);
        return a;
    }

    /** Map objects ID-0.. of four attributes; object `refused` (none when -1) ends with BOOM among `attributes`. */
    private static Answer mapAnswer(int count, int refused, int attributes) {
        List<Records.KartexObject> objects = new ArrayList<>(count);
        for (int i = 0; i < count; i++) {
            objects.add(Records.kartexObject("K1", "ID-" + i).status(0)
                    .attributes(i == refused ? attributeRecords(attributes, true)
                            : attributeRecords(TYPICAL_ATTRIBUTES, false)));
        }
        return Answer.list(objects);
    }

    private static KartexObject mapObject(int i) {
        return new KartexObject(true, "ID-" + i, "K1", (byte) 0, attributes(TYPICAL_ATTRIBUTES), null, null,
                null, null, null, null, null);
    }

    /** The exception the fixture's constructor throws, exactly: not wrapped, nothing added. */
    private static void assertRefused(Throwable e) {
        assertEquals(IllegalStateException.class, e.getClass(), () -> "thrown: " + e);
        assertEquals("boom " + BOOM, e.getMessage());
        assertNull(e.getCause());
        assertEquals(0, e.getSuppressed().length);
        StackTraceElement top = e.getStackTrace()[0];
        assertEquals(ZentoAttrData.class.getName() + ".<init>", top.getClassName() + "." + top.getMethodName());
    }

    /** The calls the module saw since call `from` (an index into the log), without connects. */
    private static List<Call> callsSince(int from) {
        List<Call> all = TestModule.calls();
        return all.subList(from, all.size()).stream()
                .filter(c -> c.entry() != Call.Entry.CONNECT && c.entry() != Call.Entry.DISCONNECT)
                .collect(Collectors.toList());
    }

    @Test
    void theRefusingClassIsFirstOnTheClassPathAndTheExpectedPathIsInUse() {
        assertEquals(System.getProperty("vornimp.test.expectedPath", "java"), BuilderPath.inUse());
        assertRefused(assertThrows(IllegalStateException.class, () -> new ZentoAttrData(BOOM, "x")));
    }

    // ---- map queries ------------------------------------------------------------------

    /** getObjects, or getObjectsWithStatistics into `statistics`. */
    private interface Query {
        KartexObject[] run(long connection, EdiStatistics statistics);
    }

    private static final Query PLAIN = (connection, statistics) ->
            KXFunctions.getObjects("q", 0, null, null, connection);
    private static final Query WITH_STATISTICS = (connection, statistics) ->
            KXFunctions.getObjectsWithStatistics("q", 0, null, null, connection, statistics);

    static Stream<Arguments> mapAnswers() {
        Object[][] answers = {
            // what, objects, the refused one, its attributes
            {"the middle one of five", 5, 2, TYPICAL_ATTRIBUTES},
            {"the first of three", 3, 0, TYPICAL_ATTRIBUTES},
            {"the last of three", 3, 2, TYPICAL_ATTRIBUTES},
            // 3,000 objects take three chunks of the builder.
            {"one in the first chunk of 3,000", 3000, 10, TYPICAL_ATTRIBUTES},
            {"one in a later chunk of 3,000", 3000, 2500, TYPICAL_ATTRIBUTES},
            {"the last of 3,000", 3000, 2999, TYPICAL_ATTRIBUTES},
            // The builder hands an object larger than a chunk to JNI.
            {"the middle one of three, larger than a chunk", 3, 1, OVERSIZED_ATTRIBUTES},
        };
        List<Arguments> cases = new ArrayList<>();
        for (Object[] a : answers) {
            cases.add(Arguments.of("getObjects: " + a[0], PLAIN, false, a[1], a[2], a[3]));
            cases.add(Arguments.of("getObjectsWithStatistics: " + a[0], WITH_STATISTICS, true, a[1], a[2], a[3]));
        }
        return cases.stream();
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("mapAnswers")
    void aMapObjectThatCannotBeConstructedRaisesItsExceptionAndTheAnswerGoesBackOnce(String what, Query query,
            boolean fillsStatistics, int count, int refused, int attributes) {
        long module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        assertNotEquals(0, module);
        try {
            TestModule.connect().returns(61);
            long connection = KXConnection.connect("operator");
            TestModule.getObjects().statistics(1, 2, 3, 4, 5, 6, 7, 8).answer(mapAnswer(count, refused, attributes));
            EdiStatistics statistics = new EdiStatistics();
            statistics.s0 = -1;
            int from = TestModule.calls().size();

            assertRefused(assertThrows(Throwable.class, () -> query.run(connection, statistics)));

            List<Call> calls = callsSince(from);
            assertEquals(List.of(Call.Entry.GET_OBJECTS_EXT, Call.Entry.FREE_GET_OBJECTS),
                    calls.stream().map(Call::entry).collect(Collectors.toList()));
            assertEquals(calls.get(0).address(), calls.get(1).address());
            assertEquals(count, calls.get(1).answerCount());
            // Nothing of the failed answer reaches the statistics either.
            assertArrayEquals(new double[] {-1, 0, 0, 0, 0, 0, 0, 0}, statistics.values());
            TestModule.assertBalanced();

            // The next query on the same thread and connection (and buffer) is whole.
            TestModule.getObjects().statistics(1, 2, 3, 4, 5, 6, 7, 8).answer(mapAnswer(3, -1, 0));
            assertArrayEquals(new KartexObject[] {mapObject(0), mapObject(1), mapObject(2)},
                    query.run(connection, statistics));
            assertArrayEquals(fillsStatistics ? new double[] {1, 2, 3, 4, 5, 6, 7, 8}
                    : new double[] {-1, 0, 0, 0, 0, 0, 0, 0}, statistics.values());
            KXConnection.disconnect(connection);
        } finally {
            assertTrue(KXPool.unloadModule(module));
        }
    }

    @Test
    void aFailedQueryWhoseAnswerCannotBeConstructedReportsTheFailureWithTheExceptionSuppressed() {
        Object[][] queries = {
            {PLAIN, "Java_vorn_server_kxgraphics_KXFunctions_getObjects", 295},
            {WITH_STATISTICS, "Java_vorn_server_kxgraphics_KXFunctions_getObjectsWithStatistics", 404},
        };
        long module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        assertNotEquals(0, module);
        try {
            TestModule.connect().returns(63);
            long connection = KXConnection.connect("operator");
            for (Object[] q : queries) {
                TestModule.getObjects().fails(-1, "Błąd bazy").answer(mapAnswer(3000, 2500, TYPICAL_ATTRIBUTES));
                int from = TestModule.calls().size();

                NativeException e = assertThrows(NativeException.class,
                        () -> ((Query) q[0]).run(connection, new EdiStatistics()));
                assertEquals(new NativeException("Wywołanie EDIVornGetObjects zakończyło się błędem.",
                        "Pobieranie obiektów zwraca błąd -> [Błąd bazy]", ".\\ImportFramework", (String) q[1],
                        (Integer) q[2]).toString(), e.toString());
                assertEquals(1, e.getSuppressed().length);
                assertRefused(e.getSuppressed()[0]);
                assertEquals(List.of(Call.Entry.GET_OBJECTS_EXT, Call.Entry.FREE_GET_OBJECTS,
                        Call.Entry.GET_LAST_ERROR, Call.Entry.FREE),
                        callsSince(from).stream().map(Call::entry).collect(Collectors.toList()));
                TestModule.assertBalanced();
            }
            KXConnection.disconnect(connection);
        } finally {
            assertTrue(KXPool.unloadModule(module));
        }
    }

    // ---- the stream -------------------------------------------------------------------

    private static final String END = "(end)";
    private static final String REFUSED = "(refused)";

    static Stream<Arguments> streams() {
        List<Arguments> cases = new ArrayList<>();
        Object[][] stores = {
            {"KartexObjectStore", (LongFunction<Object>) n -> new KartexObjectStore(n).getNextObject()},
            {"ZentoObjectStore", (LongFunction<Object>) n -> new ZentoObjectStore(n).getNextObject()},
        };
        Object[][] streams = {
            // what, the refused object (delivered ID2, ID1, ID0), its attributes, what getNextObject gives
            {"the middle one", "ID1", TYPICAL_ATTRIBUTES, List.of("ID2", REFUSED, "ID0", END)},
            {"the first", "ID2", TYPICAL_ATTRIBUTES, List.of(REFUSED, "ID1", "ID0", END)},
            {"the last", "ID0", TYPICAL_ATTRIBUTES, List.of("ID2", "ID1", REFUSED, END)},
            {"the middle one, larger than a chunk", "ID1", OVERSIZED_ATTRIBUTES,
                List.of("ID2", REFUSED, "ID0", END)},
        };
        for (Object[] store : stores)
            for (Object[] s : streams)
                cases.add(Arguments.of(store[0] + ": " + s[0], store[1], s[1], s[2], s[3]));
        return cases.stream();
    }

    /** The identifier of a streamed object, REFUSED for the fixture's exception, END for null. */
    private static String next(LongFunction<Object> read, long count) {
        Object o;
        try {
            o = read.apply(count);
        } catch (IllegalStateException e) {
            assertRefused(e);
            return REFUSED;
        }
        if (o == null) return END;
        return o instanceof KartexObject ? ((KartexObject) o).getIdentifier()
                : ((ZentoObject) o).getIdentifier();
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("streams")
    void aStreamedObjectThatCannotBeConstructedRaisesItsExceptionAndTheStreamGoesOn(String what,
            LongFunction<Object> read, String refused, int attributes, List<String> expected) {
        OpenedInterface.open(62);
        try {
            TestModule.command(10).answer(Answer.statusList(3, "K1", "ID", 1));
            TestModule.command(6).answer(Records.kartexObject().attributes(attributeRecords(TYPICAL_ATTRIBUTES, false)));
            TestModule.fetch(refused).answer(Records.kartexObject().attributes(attributeRecords(attributes, true)));
            long count = ImportFramework.filterKartexObjects("T", "K1", false, 0).getCount();
            assertEquals(3, count);

            List<String> seen = new ArrayList<>();
            List<Long> handedBack = new ArrayList<>();
            for (int i = 0; i < expected.size(); i++) {
                seen.add(next(read, count));
                handedBack.add(TestModule.count(Call.Entry.FREE_COOKIE, 6));
            }
            assertEquals(expected, seen);
            // Each object, the refused one too, goes back when the next is taken (the last at the end).
            assertEquals(List.of(0L, 1L, 2L, 3L), handedBack);
            assertEquals(END, next(read, count), "after the end");
            assertEquals(List.of("vorn 10", "free 6", "free 6", "free 6", "free 10"), callerTrace());
            assertEquals(3, TestModule.count(Call.Entry.VORN, 6));
            TestModule.assertBalanced();

            // The next stream is whole.
            TestModule.fetch(refused).answer(Records.kartexObject().attributes(attributeRecords(TYPICAL_ATTRIBUTES, false)));
            long again = ImportFramework.filterKartexObjects("T", "K1", false, 0).getCount();
            List<String> whole = new ArrayList<>();
            for (int i = 0; i < 4; i++) whole.add(next(read, again));
            assertEquals(List.of("ID2", "ID1", "ID0", END), whole);
        } finally {
            OpenedInterface.close();
        }
    }
}

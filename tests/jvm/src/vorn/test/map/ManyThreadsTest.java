package vorn.test.map;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static vorn.test.map.MapSession.boundary;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import mox.graph.PointExt2D;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.eservice.impexp.KartexObject;
import vorn.idl.TFlaggedBoundary;
import vorn.server.kxgraphics.EdiStatistics;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.RecordView;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * Several threads query at once, each on its own connection, every query with its own codes,
 * boundary, answer and statistics. Every thread checks every result; afterwards the module's log
 * shows that every request carried exactly what its own thread sent. The threads start together,
 * so that their first queries also race for the boundary reader, which nothing has resolved yet.
 */
@ExtendWith(ModuleTest.class)
class ManyThreadsTest {
    private static final int THREADS = 8;
    private static final int QUERIES = 150;
    private static final int FIRST_HANDLE = 100;
    private static final int[] FLAGS = {1, 2, 4, 8};
    private static final int[] FLAG_BITS = {2, 8, 1, 4};

    private static int objectsOf(int thread, int query) {
        return 1 + (thread * 7 + query) % 13;
    }

    private static String prefix(int thread, int query) {
        return "T" + thread + "-Q" + query + "-";
    }

    private static double[] statisticsOf(int thread, int query) {
        double[] s = new double[8];
        for (int k = 0; k < 8; k++) s[k] = thread * 1e6 + query * 10 + k;
        return s;
    }

    /** Distinct per thread and query: the code, and the point of the one edge. */
    private static Records.KartexObject template(int thread, int query) {
        return Records.kartexObject("K" + thread, "").edges(Records.edge().text1("E" + query)
                .points(Records.point(query, thread, 0, query % 100)));
    }

    private static void script(int thread) {
        int connection = FIRST_HANDLE + thread;
        for (int q = 0; q < QUERIES; q++) {
            TestModule.getObjects(connection).once()
                    .answer(Answer.copies(template(thread, q), objectsOf(thread, q)).numbered(prefix(thread, q), 0))
                    .statistics(statisticsOf(thread, q))
                    .delayMicros(q % 4 == 0 ? 200 : 0);
        }
    }

    private static String check(int thread, long connection, CyclicBarrier start) throws Exception {
        start.await(30, TimeUnit.SECONDS);
        for (int q = 0; q < QUERIES; q++) {
            String[] codes = {"C" + thread + "_" + q};
            TFlaggedBoundary[] boundaries = {boundary(thread, q, thread + 0.5, q + 0.5, FLAGS[q % 4])};
            KartexObject[] objects;
            String what = "thread " + thread + ", query " + q;
            if (q % 2 == 0) {
                objects = KXFunctions.getObjects("Q" + q, q % 3, codes, boundaries, connection);
            } else {
                EdiStatistics statistics = new EdiStatistics();
                objects = KXFunctions.getObjectsWithStatistics("Q" + q, q % 3, codes, boundaries, connection,
                        statistics);
                assertArrayEquals(statisticsOf(thread, q), statistics.values(), what);
            }
            assertEquals(objectsOf(thread, q), objects.length, what);
            for (int k = 0; k < objects.length; k++) {
                KartexObject o = objects[k];
                assertEquals(prefix(thread, q) + k, o.getIdentifier(), what);
                assertEquals("K" + thread, o.getCode(), what);
                assertEquals("E" + q, o.getEdges()[0].getText1(), what);
                assertArrayEquals(new PointExt2D[] {new PointExt2D(thread, q, (byte) (q % 100))},
                        o.getEdges()[0].getPoints(), what);
            }
        }
        return "thread " + thread + " done";
    }

    @Test
    void concurrentQueriesOnTheirOwnConnectionsGetTheirOwnAnswers() throws Exception {
        long module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        TestModule.connect().numbered(FIRST_HANDLE);
        long[] connections = new long[THREADS];
        for (int t = 0; t < THREADS; t++) {
            connections[t] = KXConnection.connect("operator");
            assertEquals(FIRST_HANDLE + t, connections[t]);
            script(t);
        }

        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        CyclicBarrier start = new CyclicBarrier(THREADS);
        List<Future<String>> results = new ArrayList<>();
        try {
            for (int t = 0; t < THREADS; t++) {
                final int thread = t;
                results.add(pool.submit(() -> check(thread, connections[thread], start)));
            }
            for (Future<String> r : results) r.get(120, TimeUnit.SECONDS);
        } finally {
            pool.shutdownNow();
            assertTrue(pool.awaitTermination(30, TimeUnit.SECONDS));
        }

        // Each request carried its own thread's codes, boundary, query text and mode.
        Map<Integer, Integer> seen = new HashMap<>();
        Map<Integer, Integer> threadOf = new HashMap<>();
        List<Call> queries = TestModule.calls(Call.Entry.GET_OBJECTS_EXT);
        assertEquals(THREADS * QUERIES, queries.size());
        for (Call call : queries) {
            int thread = call.connection() - FIRST_HANDLE;
            int q = seen.merge(call.connection(), 1, Integer::sum) - 1;
            String what = call + ", query " + q;
            assertEquals(threadOf.computeIfAbsent(call.connection(), c -> call.thread()), call.thread(),
                    "one Java thread per connection: " + what);
            assertEquals(List.of("C" + thread + "_" + q), call.codes(), what);
            assertEquals("Q" + q, call.queryText(), what);
            assertEquals(new int[] {2, 4, 8}[q % 3], call.mode(), what);
            assertEquals(q % 2 == 0, call.statisticsNull(), what);
            RecordView b = call.boundaries().get(0);
            assertArrayEquals(new double[] {q, thread, q + 0.5, thread + 0.5},
                    new double[] {b.doubleAt(4), b.doubleAt(12), b.doubleAt(20), b.doubleAt(28)}, what);
            assertEquals(FLAG_BITS[q % 4], b.intAt(36), what);
        }
        assertEquals(THREADS * QUERIES, TestModule.count(Call.Entry.FREE_GET_OBJECTS));
        assertEquals(THREADS, threadOf.values().stream().distinct().count(), "the queries ran on eight threads");

        for (long c : connections) KXConnection.disconnect(c);
        assertTrue(KXPool.unloadModule(module));
    }
}

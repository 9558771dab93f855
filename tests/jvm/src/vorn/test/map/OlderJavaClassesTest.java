package vorn.test.map;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static vorn.test.map.MapSession.STATISTICS_FAILED;
import static vorn.test.map.MapSession.WITH_STATISTICS;
import static vorn.test.map.MapSession.boundary;
import static vorn.test.map.MapSession.reported;

import java.util.List;
import java.util.stream.Collectors;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.eservice.extimp.NativeException;
import vorn.idl.TFlaggedBoundary;
import vorn.server.kxgraphics.EdiStatistics;
import vorn.server.kxgraphics.KXFunctions;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * Runs in a JVM whose {@code vorn.idl.TFlaggedBoundary} has no field {@code flag} and whose
 * {@code EdiStatistics} has no field {@code s7} (the classes of tests/jvm/fixtures/older come
 * first on the class path).
 */
@ExtendWith(ModuleTest.class)
class OlderJavaClassesTest {
    private MapSession session;

    @BeforeEach
    void open() {
        session = MapSession.open(77);
    }

    @AfterEach
    void close() {
        session.close();
    }

    @Test
    void aBoundaryClassWithoutItsFlagRefusesEveryQueryThatSendsBoundaries() {
        TestModule.getObjects().answer(Answer.copies(Records.kartexObject("K1", "ID"), 1));
        TFlaggedBoundary[] boundaries = {boundary(1, 2, 3, 4, 1)};
        // The reader stays unresolved, so every query repeats the whole lookup and fails the same way.
        for (int attempt = 0; attempt < 2; attempt++) {
            NoSuchFieldError e = assertThrows(NoSuchFieldError.class,
                    () -> KXFunctions.getObjects("q", 0, new String[] {"K1"}, boundaries, session.connection));
            assertTrue(e.getMessage().contains("flag"), e.getMessage());
            assertThrows(NoSuchFieldError.class, () -> KXFunctions.getObjectsWithStatistics(
                    "q", 0, null, boundaries, session.connection, new EdiStatistics()));
        }
        assertEquals(0, TestModule.count(Call.Entry.GET_OBJECTS_EXT));

        // A query without boundaries does not need the reader.
        assertEquals(1, KXFunctions.getObjects("q", 0, null, new TFlaggedBoundary[0], session.connection).length);
    }

    @Test
    void aStatisticsClassWithoutS7IsReportedAfterTheQueryAndKeepsItsValues() {
        TestModule.getObjects().statistics(1, 2, 3, 4, 5, 6, 7, 8).answer(Answer.copies(Records.kartexObject("K1", "ID"), 2));
        EdiStatistics statistics = new EdiStatistics();
        statistics.s0 = statistics.s6 = -1;

        NativeException e = assertThrows(NativeException.class, () -> KXFunctions.getObjectsWithStatistics(
                "q", 0, null, null, session.connection, statistics));

        assertEquals(reported(STATISTICS_FAILED, "Brak definicji pola w klasie EdiStatistics", WITH_STATISTICS, 419),
                e.toString());
        assertEquals(1, e.getSuppressed().length);
        assertEquals(NoSuchFieldError.class, e.getSuppressed()[0].getClass());
        // The objects were fetched, converted and handed back before the fields were looked up.
        assertEquals(List.of(Call.Entry.GET_OBJECTS_EXT, Call.Entry.FREE_GET_OBJECTS),
                TestModule.calls().stream().map(Call::entry).filter(c -> c != Call.Entry.CONNECT)
                        .collect(Collectors.toList()));
        assertArrayEquals(new double[] {-1, 0, 0, 0, 0, 0, -1}, new double[] {statistics.s0, statistics.s1,
                statistics.s2, statistics.s3, statistics.s4, statistics.s5, statistics.s6});
    }
}

package vorn.test.map;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static vorn.test.map.MapSession.STATISTICS_FAILED;
import static vorn.test.map.MapSession.WITH_STATISTICS;
import static vorn.test.map.MapSession.reported;

import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.eservice.extimp.NativeException;
import vorn.eservice.impexp.KartexObject;
import vorn.server.kxgraphics.EdiStatistics;
import vorn.server.kxgraphics.KXFunctions;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/** getObjectsWithStatistics: the eight statistics and the caller's statistics object. */
@ExtendWith(ModuleTest.class)
class MapStatisticsTest {
    private MapSession session;

    @BeforeEach
    void open() {
        session = MapSession.open(64);
    }

    @AfterEach
    void close() {
        session.close();
    }

    private static EdiStatistics filled(double value) {
        EdiStatistics s = new EdiStatistics();
        s.s0 = s.s1 = s.s2 = s.s3 = s.s4 = s.s5 = s.s6 = s.s7 = value;
        return s;
    }

    @Test
    void theEightStatisticsReachS0ToS7AlongWithTheObjects() {
        TestModule.getObjects().statistics(1, 2, 3, 4, 5, 6, 7, 8.5e300)
                .answer(Answer.copies(Records.kartexObject("K1", "ID-"), 2).numbered("ID-", 0));
        EdiStatistics statistics = filled(-1);

        KartexObject[] objects = KXFunctions.getObjectsWithStatistics("q", 0, null, null, session.connection,
                statistics);

        assertEquals(2, objects.length);
        assertEquals("ID-1", objects[1].getIdentifier());
        assertArrayEquals(new double[] {1, 2, 3, 4, 5, 6, 7, 8.5e300}, statistics.values());
        assertEquals(1, TestModule.count(Call.Entry.FREE_GET_OBJECTS));
    }

    @Test
    void statisticsTheModuleLeavesUnwrittenReadZero() {
        EdiStatistics statistics = filled(9);
        KXFunctions.getObjectsWithStatistics("q", 0, null, null, session.connection, statistics);
        assertArrayEquals(new double[8], statistics.values());
    }

    @Test
    void aNullStatisticsObjectIsRefusedBeforeAnythingElse() {
        NativeException e = assertThrows(NativeException.class, () -> KXFunctions.getObjectsWithStatistics(
                "q", 0, new String[] {"K1"}, null, session.connection, null));
        assertEquals(reported(STATISTICS_FAILED, "Statystyki muszą być różne od null, użyj: new EdiStatistics()",
                WITH_STATISTICS, 328), e.toString());
        assertEquals(0, TestModule.count(Call.Entry.GET_OBJECTS_EXT));
    }
}

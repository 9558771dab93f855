package vorn.test.map;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static vorn.test.map.MapSession.GET_OBJECTS;
import static vorn.test.map.MapSession.MODULE_FAILED;
import static vorn.test.map.MapSession.WITH_STATISTICS;
import static vorn.test.map.MapSession.boundary;
import static vorn.test.map.MapSession.reported;

import java.util.List;
import java.util.stream.Collectors;
import mox.graph.PointExt2D;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.common.impexp.kxv.Edge;
import vorn.common.impexp.kxv.Text;
import vorn.eservice.extimp.NativeException;
import vorn.eservice.impexp.AttrData;
import vorn.eservice.impexp.KartexObject;
import vorn.eservice.impexp.ZentoAttrData;
import vorn.idl.TFlaggedBoundary;
import vorn.server.kxgraphics.EdiStatistics;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/** The module's answer: converted, handed back, and its failures reported. */
@ExtendWith(ModuleTest.class)
class MapQueryAnswerTest {
    private MapSession session;

    @BeforeEach
    void open() {
        session = MapSession.open(52);
    }

    @AfterEach
    void close() {
        if (session != null) session.close();
    }

    private static Records.KartexObject template() {
        return Records.kartexObject("K1", "ID").status(0)
                .attributes(Records.attribute("A", "wartość"))
                .edges(Records.edge().text1("E").points(Records.point(1, 2, 0, 1), Records.point(3, 4, 0, 2)))
                .texts(Records.text().displayed("Nazwa").anchor(5, 6));
    }

    private static KartexObject expected(String identifier) {
        return new KartexObject(true, identifier, "K1", (byte) 0,
                new AttrData[] {new ZentoAttrData("A", "wartość")}, null, null, null,
                new Edge[] {new Edge("E", 0, 0, "", 0, 0, 0, false,
                        new PointExt2D[] {new PointExt2D(2, 1, (byte) 1), new PointExt2D(4, 3, (byte) 2)})},
                null, null, new Text[] {new Text.Linear("", 0, 0, "", "Nazwa", 0, 0, 6, 5, 0)});
    }

    /** The calls the module saw, by entry point, in order. */
    private static List<Call.Entry> trace() {
        return TestModule.calls().stream().map(Call::entry)
                .filter(e -> e != Call.Entry.CONNECT && e != Call.Entry.DISCONNECT)
                .collect(Collectors.toList());
    }

    @Test
    void theAnswerBecomesKartexObjectsAndGoesBackToTheModule() {
        TestModule.getObjects().answer(Answer.copies(template(), 3).numbered("ID-", 0));

        KartexObject[] objects = KXFunctions.getObjects("q", 0, new String[] {"K1"},
                new TFlaggedBoundary[] {boundary(0, 0, 100, 100, 1)}, session.connection);

        assertArrayEquals(new KartexObject[] {expected("ID-0"), expected("ID-1"), expected("ID-2")}, objects);
        assertEquals(List.of(Call.Entry.GET_OBJECTS_EXT, Call.Entry.FREE_GET_OBJECTS), trace());
        Call query = TestModule.calls(Call.Entry.GET_OBJECTS_EXT).get(0);
        Call release = TestModule.calls(Call.Entry.FREE_GET_OBJECTS).get(0);
        assertNotEquals(0, query.address());
        assertEquals(query.address(), release.address());
        assertEquals(3, release.answerCount());
    }

    @Test
    void anAnswerWithoutRecordsGivesNullAndIsNotHandedBack() {
        Answer[] empty = {Answer.empty(), Answer.copies(template(), 0), Answer.nullList(3),
                Answer.list(template()).count(-1)};
        for (Answer answer : empty) {
            TestModule.getObjects().answer(answer);
            assertNull(KXFunctions.getObjects("q", 0, null, null, session.connection));
            assertNull(KXFunctions.getObjectsWithStatistics("q", 0, null, null, session.connection,
                    new EdiStatistics()));
        }
        assertEquals(0, TestModule.count(Call.Entry.FREE_GET_OBJECTS));
        assertEquals(2 * empty.length, TestModule.count(Call.Entry.GET_OBJECTS_EXT));
    }

    @Test
    void aFailedQueryIsReportedAfterItsAnswerWasConvertedAndHandedBack() {
        TestModule.getObjects().fails(-1, "Błąd bazy: brak połączenia").answer(Answer.copies(template(), 2));

        NativeException plain = assertThrows(NativeException.class,
                () -> KXFunctions.getObjects("q", 1, null, null, session.connection));
        assertEquals(reported(MODULE_FAILED, "Błąd bazy: brak połączenia", GET_OBJECTS, 295), plain.toString());

        // The order: query, hand-back of the answer, then the module's error text, which goes back too.
        assertEquals(List.of(Call.Entry.GET_OBJECTS_EXT, Call.Entry.FREE_GET_OBJECTS, Call.Entry.GET_LAST_ERROR,
                Call.Entry.FREE), trace());
        assertEquals(session.connection, TestModule.calls(Call.Entry.GET_LAST_ERROR).get(0).connection());
    }

    @Test
    void anyResultOtherThanZeroIsAFailureAndAMissingErrorTextLeavesTheValueEmpty() {
        TestModule.getObjects().fails(7, null);
        NativeException e = assertThrows(NativeException.class,
                () -> KXFunctions.getObjects("q", 0, null, null, session.connection));
        assertEquals(reported(MODULE_FAILED, "", GET_OBJECTS, 295), e.toString());
        assertEquals(0, TestModule.count(Call.Entry.FREE));
    }

    @Test
    void aFailedQueryWithStatisticsCarriesTheShortMessageOfGetObjectsAndLeavesTheStatistics() {
        TestModule.getObjects().fails(-1, "przekroczony czas").statistics(1, 2, 3, 4, 5, 6, 7, 8)
                .answer(Answer.copies(template(), 1));
        EdiStatistics statistics = new EdiStatistics();
        statistics.s0 = -1;

        NativeException e = assertThrows(NativeException.class, () -> KXFunctions.getObjectsWithStatistics(
                "q", 0, null, null, session.connection, statistics));
        assertEquals(reported(MODULE_FAILED, "przekroczony czas", WITH_STATISTICS, 404), e.toString());
        assertArrayEquals(new double[] {-1, 0, 0, 0, 0, 0, 0, 0}, statistics.values());
        assertEquals(List.of(Call.Entry.GET_OBJECTS_EXT, Call.Entry.FREE_GET_OBJECTS, Call.Entry.GET_LAST_ERROR,
                Call.Entry.FREE), trace());
    }

    @Test
    void withoutTheMapEntryPointsOrWithoutAModuleTheQueriesReturnNullAndReportNothing() {
        session.close();
        session = null;
        TestModule.reset();
        // No module at all.
        assertNull(KXFunctions.getObjects("q", 0, new String[] {"K1"}, null, 9));
        assertNull(KXFunctions.getObjectsWithStatistics("q", 0, null, null, 9, null));
        assertEquals(List.of(), TestModule.calls());

        // A module without the optional entry points; not even the null statistics is reported.
        long module = KXPool.loadModule(TestModule.dir(), TestModule.noOptionalFileName());
        assertNotEquals(0, module);
        try {
            long connection = KXConnection.connect("operator");
            assertNull(KXFunctions.getObjects("q", 0, new String[] {"K1"},
                    new TFlaggedBoundary[] {boundary(1, 2, 3, 4, 1)}, connection));
            assertNull(KXFunctions.getObjectsWithStatistics("q", 0, null, null, connection, null));
            KXConnection.disconnect(connection);
        } finally {
            KXPool.unloadModule(module);
        }
        // (That module keeps its own call log; this one saw nothing.)
        assertEquals(List.of(), TestModule.calls());
    }
}

package vorn.test.map;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static vorn.test.map.MapSession.GET_OBJECTS;
import static vorn.test.map.MapSession.MODULE_FAILED;
import static vorn.test.map.MapSession.reported;

import java.util.ArrayList;
import java.util.List;
import java.util.stream.Collectors;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.eservice.extimp.NativeException;
import vorn.server.kxgraphics.EdiStatistics;
import vorn.server.kxgraphics.KXFunctions;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/**
 * Runs under -Xmx64m with an answer that needs some hundred megabytes of Java objects: the
 * conversion stops with the JVM's OutOfMemoryError pending, the library makes no further JNI
 * call but the safe ones (under -Xcheck:jni any other would print a warning and fail the test),
 * and the answer still goes back to the module.
 */
@ExtendWith(ModuleTest.class)
class ConversionOutOfMemoryTest {
    private static final int OBJECTS = 200_000;
    private MapSession session;

    @BeforeEach
    void open() {
        session = MapSession.open(88);
    }

    @AfterEach
    void close() {
        session.close();
    }

    private static Answer tooLarge() {
        List<Records.Point> points = new ArrayList<>();
        for (int i = 0; i < 20; i++) points.add(Records.point(i, i, 0, 1));
        return Answer.copies(Records.kartexObject("K1", "ID").edges(Records.edge().points(points)), OBJECTS);
    }

    private static List<Call.Entry> trace() {
        return TestModule.calls().stream().map(Call::entry).filter(e -> e != Call.Entry.CONNECT)
                .collect(Collectors.toList());
    }

    @Test
    void anAnswerThatDoesNotFitStillGoesBack() {
        TestModule.getObjects().answer(tooLarge()).statistics(1, 2, 3, 4, 5, 6, 7, 8);

        assertThrows(OutOfMemoryError.class, () -> KXFunctions.getObjects("q", 0, null, null, session.connection));
        EdiStatistics statistics = new EdiStatistics();
        assertThrows(OutOfMemoryError.class,
                () -> KXFunctions.getObjectsWithStatistics("q", 0, null, null, session.connection, statistics));

        // Nothing is written into statistics the caller cannot receive.
        assertArrayEquals(new double[8], statistics.values());
        assertEquals(List.of(Call.Entry.GET_OBJECTS_EXT, Call.Entry.FREE_GET_OBJECTS, Call.Entry.GET_OBJECTS_EXT,
                Call.Entry.FREE_GET_OBJECTS), trace());
        assertEquals(OBJECTS, TestModule.calls(Call.Entry.FREE_GET_OBJECTS).get(0).answerCount());
    }

    @Test
    void aFailedQueryWhoseAnswerDoesNotFitReportsTheFailureWithTheMemoryErrorAttached() {
        TestModule.getObjects().answer(tooLarge()).fails(-1, "za dużo obiektów");

        NativeException e = assertThrows(NativeException.class,
                () -> KXFunctions.getObjects("q", 0, null, null, session.connection));

        assertEquals(reported(MODULE_FAILED, "za dużo obiektów", GET_OBJECTS, 295), e.toString());
        assertEquals(1, e.getSuppressed().length);
        assertEquals(OutOfMemoryError.class, e.getSuppressed()[0].getClass());
        assertEquals(List.of(Call.Entry.GET_OBJECTS_EXT, Call.Entry.FREE_GET_OBJECTS, Call.Entry.GET_LAST_ERROR,
                Call.Entry.FREE), trace());
    }
}

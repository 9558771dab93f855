package vorn.test.map;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static vorn.test.map.MapSession.boundary;

import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.eservice.extimp.NativeException;
import vorn.idl.TFlaggedBoundary;
import vorn.server.kxgraphics.EdiStatistics;
import vorn.server.kxgraphics.KXFunctions;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.NativeText;
import vorn.testkit.RecordView;
import vorn.testkit.TestModule;

/** What a map query hands to EDIVornGetObjectsExt. */
@ExtendWith(ModuleTest.class)
class MapQueryRequestTest {
    private MapSession session;

    @BeforeEach
    void open() {
        session = MapSession.open(31);
    }

    @AfterEach
    void close() {
        session.close();
    }

    private static Call onlyQuery() {
        List<Call> calls = TestModule.calls(Call.Entry.GET_OBJECTS_EXT);
        assertEquals(1, calls.size(), calls.toString());
        return calls.get(0);
    }

    @Test
    void theModeIsTranslatedAndTheTwoQueriesDifferOnlyAtThree() {
        int[] modes = {0, 1, 2, 3, 4, -1, Integer.MIN_VALUE, Integer.MAX_VALUE};
        int[] plain = {2, 4, 8, 1, 0, 0, 0, 0};
        int[] withStatistics = {2, 4, 8, 0, 0, 0, 0, 0};
        for (int mode : modes) {
            KXFunctions.getObjects("q", mode, null, null, session.connection);
            KXFunctions.getObjectsWithStatistics("q", mode, null, null, session.connection, new EdiStatistics());
        }
        List<Call> calls = TestModule.calls(Call.Entry.GET_OBJECTS_EXT);
        assertEquals(2 * modes.length, calls.size());
        for (int i = 0; i < modes.length; i++) {
            Call first = calls.get(2 * i);
            Call second = calls.get(2 * i + 1);
            assertEquals(plain[i], first.mode(), "getObjects, mode " + modes[i]);
            assertTrue(first.statisticsNull(), "getObjects passes no statistics record");
            assertEquals(withStatistics[i], second.mode(), "getObjectsWithStatistics, mode " + modes[i]);
            assertFalse(second.statisticsNull());
        }
    }

    @Test
    void codesAreNativeTextOfAtMost31BytesAndANullCodeIsEmpty() {
        String longCode = "0123456789012345678901234567890123456789";
        KXFunctions.getObjects("q", 0, new String[] {"K1", longCode, null, "Kółko_ŻŹ"}, null, session.connection);

        Call call = onlyQuery();
        assertEquals(4, call.codeCount());
        assertEquals(List.of("K1", longCode.substring(0, 31), "", "Kółko_ŻŹ"), call.codes());
        List<RecordView> records = call.codeRecords();
        for (RecordView r : records) assertEquals(36, r.size());
        // The cut code ends with its terminator at the last byte of its field.
        assertEquals(0, records.get(1).byteAt(35));
        assertArrayEquals(NativeText.encode("Kółko_ŻŹ"), records.get(3).bytesAt(4, 8), "Windows-1250 bytes");
    }

    @Test
    void eachBoundaryIsStoredCornerByCornerYFirstWithItsFlagTranslated() {
        int[] flags = {1, 2, 4, 8, 0, 3, 5, 16, -128, 127};
        int[] flagBits = {2, 8, 1, 4, 0, 0, 0, 0, 0, 0};
        TFlaggedBoundary[] boundaries = new TFlaggedBoundary[flags.length];
        for (int i = 0; i < flags.length; i++)
            boundaries[i] = boundary(10 + i, 20 + i, 30 + i, 40 + i, flags[i]);
        KXFunctions.getObjects("q", 0, null, boundaries, session.connection);

        Call call = onlyQuery();
        assertEquals(flags.length, call.boundaryCount());
        List<RecordView> records = call.boundaries();
        for (int i = 0; i < flags.length; i++) {
            RecordView r = records.get(i);
            String what = "boundary " + i + " with flag " + flags[i];
            assertEquals(40, r.size(), what);
            assertArrayEquals(new double[] {20 + i, 10 + i, 40 + i, 30 + i},
                    new double[] {r.doubleAt(4), r.doubleAt(12), r.doubleAt(20), r.doubleAt(28)}, what);
            assertEquals(flagBits[i], r.intAt(36), what);
        }
    }

    @Test
    void nullOrEmptyCodesAndBoundariesSendNoRecords() {
        KXFunctions.getObjects("q", 0, null, null, session.connection);
        KXFunctions.getObjects("q", 0, new String[0], new TFlaggedBoundary[0], session.connection);
        KXFunctions.getObjectsWithStatistics("q", 0, null, new TFlaggedBoundary[0], session.connection,
                new EdiStatistics());
        for (Call call : TestModule.calls(Call.Entry.GET_OBJECTS_EXT)) {
            assertEquals(0, call.codeCount(), call.toString());
            assertEquals(0, call.boundaryCount(), call.toString());
            assertEquals(List.of(), call.codes());
            assertEquals(List.of(), call.boundaries());
        }
        assertEquals(3, TestModule.calls(Call.Entry.GET_OBJECTS_EXT).size());
    }

    @Test
    void theQueryTextIsNativeTextAndANullOneIsSentEmpty() {
        KXFunctions.getObjects("Zapytanie: żółć", 0, null, null, session.connection);
        KXFunctions.getObjectsWithStatistics(null, 0, null, null, session.connection, new EdiStatistics());
        List<Call> calls = TestModule.calls(Call.Entry.GET_OBJECTS_EXT);
        assertArrayEquals(NativeText.encode("Zapytanie: żółć"), calls.get(0).queryBytes());
        assertFalse(calls.get(1).queryNull(), "a null query text is sent as an empty text, not as none");
        assertEquals("", calls.get(1).queryText());
    }

    @Test
    void theAnswerPointerAndCountArePresetBeforeTheCall() {
        KXFunctions.getObjects("q", 0, null, null, session.connection);
        Call call = onlyQuery();
        assertTrue(call.answerPresetNull());
        assertTrue(call.countPresetZero());
    }

    @Test
    void aNullBoundaryRefusesTheQueryWithoutCallingTheModule() {
        TFlaggedBoundary[] boundaries = {boundary(1, 2, 3, 4, 1), boundary(5, 6, 7, 8, 2), null};
        String expected = new NativeException("Nieprawidłowa granica.", "Element 2 tablicy granic jest równy null.",
                ".\\WrappedJavaClass", "WrappedJavaClass::readBoundaries", 47).toString();

        NativeException plain = assertThrows(NativeException.class,
                () -> KXFunctions.getObjects("q", 0, new String[] {"K1"}, boundaries, session.connection));
        assertEquals(expected, plain.toString());
        EdiStatistics statistics = new EdiStatistics();
        statistics.s3 = 3.5;
        NativeException withStatistics = assertThrows(NativeException.class,
                () -> KXFunctions.getObjectsWithStatistics("q", 0, null, boundaries, session.connection, statistics));
        assertEquals(expected, withStatistics.toString());

        assertEquals(0, TestModule.count(Call.Entry.GET_OBJECTS_EXT));
        assertArrayEquals(new double[] {0, 0, 0, 3.5, 0, 0, 0, 0}, statistics.values());
    }

    @Test
    void theModuleGetsTheLowHalfOfTheCallersConnection() {
        long[] given = {session.connection, -5L, 0xFFFFFFFFL, 0x12345678_0000002AL, Long.MIN_VALUE | 7};
        int[] expected = {31, -5, -1, 42, 7};
        for (long connection : given) {
            assertNull(KXFunctions.getObjects("q", 0, null, null, connection));
            assertNull(KXFunctions.getObjectsWithStatistics("q", 0, null, null, connection, new EdiStatistics()));
        }
        List<Integer> seen = new ArrayList<>();
        for (Call call : TestModule.calls(Call.Entry.GET_OBJECTS_EXT)) seen.add(call.connection());
        List<Integer> want = new ArrayList<>();
        for (int c : expected) {
            want.add(c);
            want.add(c);
        }
        assertEquals(want, seen);
    }
}

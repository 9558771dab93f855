package vorn.test.robust;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.ObjectStore;
import vorn.admin.extimp.data.ObjectStatusInfo;
import vorn.eservice.extimp.NativeException;
import vorn.idl.TFlaggedBoundary;
import vorn.server.kxgraphics.EdiStatistics;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.Records;
import vorn.testkit.TestModule;

/** Whatever Java passes, the library neither crashes nor sends the module more than a field holds. */
@ExtendWith(ModuleTest.class)
class JavaArgumentsTest {
    private static final String MEGABYTE = "ż".repeat(1 << 20);

    @BeforeEach
    void open() {
        TestModule.connect().returns(71);
        assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
    }

    @AfterEach
    void close() {
        ImportFramework.closeInterface();
    }

    /** Texts no code page field can hold as they are. */
    static Stream<Arguments> awkwardTexts() {
        return Stream.of(
                Arguments.of("null", null, ""),
                Arguments.of("empty", "", ""),
                Arguments.of("1 MB", MEGABYTE, null),
                Arguments.of("U+0000 inside", "AB\u0000CD", "AB"),
                Arguments.of("lone high surrogate", "A\uD800B", "A?B"),
                Arguments.of("lone low surrogate", "A\uDC00B", "A?B"),
                Arguments.of("outside the code page", "A\u4E2D\uD83D\uDE00B", "A???B"));
    }

    /** Every native that sends a Java text to the module, with where the module finds it. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("awkwardTexts")
    void everyTextArgumentReachesTheModuleCutToItsFieldAndTerminated(String name, String text, String expected) {
        String cut31 = expected == null ? "ż".repeat(31) : expected;
        String cut15 = expected == null ? "ż".repeat(15) : expected;

        ImportFramework.getCodesDef(new String[] {text});
        assertEquals(cut31, TestModule.commands(4).get(0).definitionCode(), "code definition");

        ImportFramework.setParams(new String[] {text, null});
        assertEquals(2, TestModule.commands(2).get(0).parameterTexts().size());
        assertEquals(expected == null ? "ż".repeat(32) : expected,
                TestModule.commands(2).get(0).parameterTexts().get(0), "parameter");

        assertNull(ImportFramework.getDeleteObjects(text));
        assertEquals(cut15, TestModule.commands(11).get(0).deletionSelector(), "deletion selector");

        ImportFramework.setExportParam(text, text, text);
        ImportFramework.endImport(text, text, text);
        ImportFramework.deleteExport(text, text, text);
        for (int command : new int[] {9, 12, 13}) assertEquals(1, TestModule.commands(command).size());

        ImportFramework.crossCheck(new ObjectStatusInfo[] {new ObjectStatusInfo(text, text, false), null});
        assertEquals(1, TestModule.commands(7).size());

        assertNotNull(ImportFramework.filterKartexObjects(text, text, true, -1));
        assertNull(new ObjectStore(1).getNextObject());
        Call filter = TestModule.commands(10).get(0);
        assertEquals(cut31, filter.filterCode(), "filter code");
        assertEquals(cut15, filter.filterTerritory(), "filter territory");
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("awkwardTexts")
    void mapQueriesTakeAnyTextAndAnyCodes(String name, String text, String expected) {
        long module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        TestModule.connect().returns(72);
        long connection = KXConnection.connect(text);
        assertNotEquals(0, connection);
        try {
            assertNull(KXFunctions.getObjects(text, Integer.MIN_VALUE, new String[] {text, null}, null, connection));
            assertNull(KXFunctions.getObjectsWithStatistics(text, Integer.MAX_VALUE, new String[0],
                    new TFlaggedBoundary[0], connection, new EdiStatistics()));
            Call query = TestModule.calls(Call.Entry.GET_OBJECTS_EXT).get(0);
            assertEquals(expected == null ? "ż".repeat(31) : expected, query.codes().get(0));
            assertEquals("", query.codes().get(1));
        } finally {
            KXConnection.disconnect(connection);
            assertTrue(KXPool.unloadModule(module));
        }
    }

    @Test
    void moduleAndDirectoryNamesOfAnyKindFailCleanly() {
        NativeException e = assertThrows(NativeException.class, () -> KXPool.loadModule(MEGABYTE, "x"));
        assertEquals(135, e.getLineNumber());
        for (String text : new String[] {"A\u0000B", "\uD800", "\u4E2D", "ż".repeat(300)}) {
            e = assertThrows(NativeException.class, () -> KXPool.loadModule(text, "x"));
            assertEquals(135, e.getLineNumber());
            e = assertThrows(NativeException.class, () -> KXPool.loadModule(TestModule.dir(), text));
            assertEquals(135, e.getLineNumber());
        }
    }

    @Test
    void aHugeModuleFileNameIsAModuleNotFound() {
        NativeException e = assertThrows(NativeException.class, () -> KXPool.loadModule(TestModule.dir(), MEGABYTE));
        assertEquals(135, e.getLineNumber());
    }

    @Test
    void garbageHandlesAreRefusedOrPassedOnWithoutACrash() {
        for (long handle : new long[] {1, -1, Long.MIN_VALUE, Long.MAX_VALUE, 0xDEADBEEFL}) {
            NativeException e = assertThrows(NativeException.class, () -> KXPool.unloadModule(handle));
            assertEquals(158, e.getLineNumber());
            KXConnection.disconnect(handle);
            assertNull(KXFunctions.getObjects("q", 0, null, null, handle));
        }
        List<Call> queries = TestModule.calls(Call.Entry.GET_OBJECTS_EXT);
        assertEquals(5, queries.size());
        assertEquals(-1, queries.get(1).connection());
    }

    @Test
    void nullArraysAndArraysOfNullsAreEmpty() {
        assertNull(ImportFramework.getCodesDef(null));
        assertNull(ImportFramework.crossCheck(null));
        ImportFramework.setParams(null);
        assertNull(ImportFramework.crossCheck(new ObjectStatusInfo[3]));
        assertEquals(3, TestModule.commands(7).get(0).requestCount());
        TestModule.definition("").answer(Records.codeDefinition());
        assertEquals(2, ImportFramework.getCodesDef(new String[2]).length);
        ImportFramework.setParams(new String[2]);
        assertEquals(List.of("", ""), TestModule.commands(2).get(0).parameterTexts());
    }
}

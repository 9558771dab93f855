package vorn.test.robust;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.util.Arrays;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import vorn.admin.extimp.ImportFramework;
import vorn.admin.extimp.KartexObjectStore;
import vorn.admin.extimp.data.ObjectStatusInfo;
import vorn.server.kxgraphics.EdiStatistics;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.AddressSpace;
import vorn.testkit.Answer;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.TestModule;

/**
 * Native memory or a thread the system refuses: the native raises OutOfMemoryError, asks the
 * module nothing more, and whatever the module handed out goes back (the ledger check after each
 * test). The address space is limited around the one native call only; the JVM runs interpreted
 * with the serial collector (tests/jvm/dedicated_jvms.cmake), so that none of its own threads
 * allocates natively meanwhile.
 */
@ExtendWith(ModuleTest.class)
class OutOfMemoryTest {
    /** What the limit leaves free above the address space mapped when it is set. */
    private static final long HEADROOM = 16 << 20;
    /** Less than any thread stack. */
    private static final long NO_ROOM_FOR_A_STACK = 1 << 20;
    /**
     * 48 Mi characters outside Latin-1, built before any limit: a native copy of them (96 MB as
     * UTF-16, 48 MB in the code page) does not fit the headroom, nor the room a malloc arena has
     * reserved already.
     */
    private static final String HUGE = "ż".repeat(48 << 20);
    /** Elements whose native records (40 bytes and more each) do not fit the headroom either. */
    private static final int ELEMENTS = 4 << 20;
    private static final int CONNECTION = 83;

    @BeforeAll
    static void limitsWork() {
        assumeTrue(AddressSpace.usable(), "no soft allocation failures here (AddressSanitizer aborts instead)");
    }

    private static void open() {
        TestModule.connect().returns(CONNECTION);
        assertTrue(ImportFramework.openInterface(TestModule.dir(), TestModule.fileName(), "operator"));
    }

    private static String entries(List<Call> calls) {
        return calls.stream().map(c -> c.entry() + (c.entry() == Call.Entry.VORN ? " " + c.command() : ""))
                .collect(Collectors.joining(", "));
    }

    @Test
    void aLoginWithoutRoomIsNeverSent() throws Throwable {
        long module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        assertNotEquals(0, module);
        try {
            assertThrows(OutOfMemoryError.class,
                    () -> AddressSpace.limited(HEADROOM, () -> KXConnection.connect(HUGE)));
            assertEquals(0, TestModule.count(Call.Entry.CONNECT));
        } finally {
            assertTrue(KXPool.unloadModule(module));
        }
    }

    @FunctionalInterface
    interface NativeCall {
        void run();
    }

    private static Arguments of(String name, NativeCall call) {
        return Arguments.of(name, call);
    }

    /** Every native that converts a Java text or array for the module before calling it. */
    static Stream<Arguments> requestsWithoutRoom() {
        ObjectStatusInfo[] manyObjects = new ObjectStatusInfo[ELEMENTS];
        Arrays.fill(manyObjects, new ObjectStatusInfo("K", "ID", false));
        EdiStatistics statistics = new EdiStatistics();
        return Stream.of(
                // A native copy of the text cannot be made.
                of("setExportParam", () -> ImportFramework.setExportParam(HUGE, "B", "C")),
                of("endImport", () -> ImportFramework.endImport("A", "B", HUGE)),
                of("deleteExport", () -> ImportFramework.deleteExport("A", HUGE, "C")),
                of("setParams", () -> ImportFramework.setParams(new String[] {"P", HUGE})),
                of("getObjects", () -> KXFunctions.getObjects(HUGE, 0, null, null, CONNECTION)),
                of("getObjectsWithStatistics", () -> KXFunctions.getObjectsWithStatistics(HUGE, 0,
                        new String[] {"K"}, null, CONNECTION, statistics)),
                of("getObjects, a code", () -> KXFunctions.getObjects("q", 0, new String[] {HUGE}, null,
                        CONNECTION)),
                of("filterKartexObjects", () -> ImportFramework.filterKartexObjects(HUGE, "K", false, 0)),
                of("getDeleteObjects", () -> ImportFramework.getDeleteObjects(HUGE)),
                of("getCodesDef", () -> ImportFramework.getCodesDef(new String[] {"K", HUGE})),
                of("crossCheck", () -> ImportFramework.crossCheck(new ObjectStatusInfo[] {
                        new ObjectStatusInfo("K", "ID", false), new ObjectStatusInfo("K", HUGE, false)})),
                // The library's own records for the elements cannot be allocated.
                of("setParams, 4 Mi texts", () -> ImportFramework.setParams(new String[ELEMENTS])),
                of("getCodesDef, 4 Mi codes", () -> ImportFramework.getCodesDef(new String[ELEMENTS])),
                of("crossCheck, 4 Mi objects", () -> ImportFramework.crossCheck(manyObjects)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("requestsWithoutRoom")
    void aRequestWithoutRoomRaisesAndTheModuleIsNotAsked(String name, NativeCall call) {
        open();
        try {
            int before = TestModule.calls().size();
            assertThrows(OutOfMemoryError.class, () -> AddressSpace.limited(HEADROOM, call::run));
            List<Call> calls = TestModule.calls();
            assertEquals("", entries(calls.subList(before, calls.size())), "module calls after the failure");
        } finally {
            ImportFramework.closeInterface();
        }
    }

    @Test
    void noThreadForThePrefetchWorkerRaisesAfterTheListWentBack() throws Throwable {
        TestModule.command(10).answer(Answer.statusList(10, "K", "ID", 1));
        open();
        try {
            OutOfMemoryError e = assertThrows(OutOfMemoryError.class, () -> AddressSpace.limited(NO_ROOM_FOR_A_STACK,
                    () -> ImportFramework.filterKartexObjects("T", "K", false, 0)));
            assertTrue(String.valueOf(e.getMessage()).contains("unable to create native thread"), e.getMessage());
            assertEquals(1, TestModule.count(Call.Entry.VORN, 10));
            assertEquals(1, TestModule.count(Call.Entry.FREE_COOKIE, 10));
            assertEquals(0, TestModule.count(Call.Entry.VORN, 6));

            // Nothing of the failed start is left over: the next stream runs to its end.
            KartexObjectStore store = ImportFramework.filterKartexObjects("T", "K", false, 0);
            assertNotNull(store);
            int objects = 0;
            while (store.getNextObject() != null) objects++;
            assertEquals(10, objects);
            assertEquals(2, TestModule.count(Call.Entry.FREE_COOKIE, 10));
        } finally {
            ImportFramework.closeInterface();
        }
    }
}

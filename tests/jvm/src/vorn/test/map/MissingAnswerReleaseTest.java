package vorn.test.map;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static vorn.test.map.MapSession.boundary;

import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.idl.TFlaggedBoundary;
import vorn.server.kxgraphics.EdiStatistics;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.ModuleTest;
import vorn.testkit.TestModule;

/**
 * A module with EDIVornGetObjectsExt but without EDIFreeVornGetObjects could never take an
 * answer back: its map queries are taken for missing. The variant answers every query with a
 * failure and its error text, so a query that reached it would end in a NativeException.
 */
@ExtendWith(ModuleTest.class)
class MissingAnswerReleaseTest {
    @Test
    void theQueriesAnswerNullWithoutAskingTheModule() {
        long module = KXPool.loadModule(TestModule.dir(), TestModule.noMapFreeFileName());
        assertNotEquals(0, module);
        try {
            long connection = KXConnection.connect("operator");
            assertNotEquals(0, connection);
            TFlaggedBoundary[] boundaries = {boundary(1, 2, 3, 4, 1)};
            assertNull(KXFunctions.getObjects("q", 0, new String[] {"K1"}, boundaries, connection));
            EdiStatistics statistics = new EdiStatistics();
            assertNull(KXFunctions.getObjectsWithStatistics("q", 3, new String[] {"K1"}, boundaries, connection,
                    statistics));
            assertArrayEquals(new double[8], statistics.values());
            // Not even the missing statistics is reported: there is no query to make.
            assertNull(KXFunctions.getObjectsWithStatistics("q", 0, null, null, connection, null));
            KXConnection.disconnect(connection);
        } finally {
            assertTrue(KXPool.unloadModule(module));
        }
        // The variant keeps its own state; the scriptable module saw nothing.
        assertEquals(List.of(), TestModule.calls());
    }
}

package vorn.test.map;

import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import vorn.idl.TFlaggedBoundary;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXPool;
import vorn.test.common.Failures;
import vorn.testkit.TestModule;

/**
 * The test module loaded through {@code KXPool} and one connection from {@code KXConnection},
 * as the map-graphics side of the server holds them; and what the tests of this package share.
 */
final class MapSession implements AutoCloseable {
    static final String GET_OBJECTS = "Java_vorn_server_kxgraphics_KXFunctions_getObjects";
    static final String WITH_STATISTICS = "Java_vorn_server_kxgraphics_KXFunctions_getObjectsWithStatistics";
    static final String MODULE_FAILED = "Wywołanie EDIVornGetObjects zakończyło się błędem.";
    static final String STATISTICS_FAILED = "Wywołanie EDIVornGetObjectsWithStatistics zakończyło się błędem.";

    final long module;
    final long connection;

    private MapSession(long module, long connection) {
        this.module = module;
        this.connection = connection;
    }

    /** Loads the module and connects; the module answers the connect with {@code handle}. */
    static MapSession open(int handle) {
        long module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        assertNotEquals(0, module);
        TestModule.connect().returns(handle);
        long connection = KXConnection.connect("operator");
        assertNotEquals(0, connection);
        return new MapSession(module, connection);
    }

    @Override
    public void close() {
        KXConnection.disconnect(connection);
        assertTrue(KXPool.unloadModule(module));
    }

    static TFlaggedBoundary boundary(double xMin, double yMin, double xMax, double yMax, int flag) {
        return new TFlaggedBoundary(xMin, yMin, xMax, yMax, (byte) flag);
    }

    /** What a map query reports, as NativeException.toString shows it. */
    static String reported(String shortMessage, String detailValue, String function, int line) {
        return Failures.reported(shortMessage, "Pobieranie obiektów zwraca błąd -> [" + detailValue + "]", function,
                line);
    }
}

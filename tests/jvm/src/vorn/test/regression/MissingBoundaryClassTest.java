package vorn.test.regression;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import vorn.eservice.extimp.NativeException;
import vorn.server.kxgraphics.EdiStatistics;
import vorn.server.kxgraphics.KXConnection;
import vorn.server.kxgraphics.KXFunctions;
import vorn.server.kxgraphics.KXPool;
import vorn.testkit.Call;
import vorn.testkit.ModuleTest;
import vorn.testkit.TestModule;

/**
 * A JVM without vorn.idl.TFlaggedBoundary (fixtures/noboundary declares the boundaries of
 * KXFunctions as plain objects): a query with boundaries is refused with the boundary reader's
 * "class missing" report, the module is never asked, and every later query is refused the same
 * way (the lookup is repeated, not remembered as done).
 */
@ExtendWith(ModuleTest.class)
class MissingBoundaryClassTest {
    private static Object query(String name, Object... args) throws Throwable {
        for (Method m : KXFunctions.class.getMethods()) {
            if (!m.getName().equals(name)) continue;
            try {
                return m.invoke(null, args);
            } catch (InvocationTargetException e) {
                throw e.getCause();
            }
        }
        throw new NoSuchMethodException(name);
    }

    @Test
    void aQueryWithBoundariesIsRefusedWithTheReadersReport() throws Throwable {
        assertThrows(ClassNotFoundException.class, () -> Class.forName("vorn.idl.TFlaggedBoundary"));
        long module = KXPool.loadModule(TestModule.dir(), TestModule.fileName());
        long connection = KXConnection.connect("operator");
        try {
            Object[] boundaries = {new Object()};
            for (int round = 0; round < 2; round++) {
                NativeException e = assertThrows(NativeException.class,
                        () -> query("getObjects", "", 0, null, boundaries, connection));
                assertEquals(".\\WrappedJavaClass", e.getSourceFile());
                assertEquals("WrappedJavaClass::getWeakGlobalClassRef", e.getFunctionName());
                assertEquals(21, e.getLineNumber());
                assertEquals("Brak definicji klasy.", e.getShortMessage());
                assertEquals("Nie znaleziono definicji klasy vorn/idl/TFlaggedBoundary.", e.getDetailMessage());
                e = assertThrows(NativeException.class, () -> query("getObjectsWithStatistics", "", 0, null,
                        boundaries, connection, new EdiStatistics()));
                assertEquals(21, e.getLineNumber());
            }
            assertEquals(0, TestModule.count(Call.Entry.GET_OBJECTS_EXT));
            // Without boundaries the class is never needed.
            assertNull(query("getObjects", "", 0, null, null, connection));
            assertTrue(TestModule.count(Call.Entry.GET_OBJECTS_EXT) == 1);
        } finally {
            KXConnection.disconnect(connection);
            KXPool.unloadModule(module);
        }
    }
}

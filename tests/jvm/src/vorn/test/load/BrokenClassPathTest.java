package vorn.test.load;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.api.Test;
import vorn.eservice.extimp.NativeException;

/**
 * Runs in a JVM whose class path lacks {@code vorn.common.impexp.kxv.Hatch} and whose
 * {@code mox.graph.PointExt2D} has another constructor: {@code System.load} throws the last
 * failure of library load, with the earlier one attached as suppressed.
 */
class BrokenClassPathTest {
    @Test
    void libraryLoadReportsEveryDescriptorThatCannotResolve() {
        NativeException last = assertThrows(NativeException.class,
                () -> System.load(System.getProperty("vornimp.library")));

        assertEquals("NativeException[shortMessage=Zły deskryptor construktora dla klasy., "
                + "detailMessage=Nie znaleziono konstruktora o deskryptorze (DDB)V dla klasy mox/graph/PointExt2D., "
                + "sourceFile=.\\CachedJavaClass, functionName=CachedJavaClass::getWeakGlobalClassRef, "
                + "lineNumber=33]", last.toString());

        // The JVM's own lookup error comes first, then the earlier report; nothing is lost.
        Throwable[] earlier = last.getSuppressed();
        assertEquals(2, earlier.length, java.util.Arrays.toString(earlier));
        assertEquals(NoSuchMethodError.class, earlier[0].getClass());
        assertEquals("NativeException[shortMessage=Brak definicji klasy., "
                + "detailMessage=Nie znaleziono definicji klasy vorn/common/impexp/kxv/Hatch., "
                + "sourceFile=.\\CachedJavaClass, functionName=CachedJavaClass::getWeakGlobalClassRef, "
                + "lineNumber=14]", earlier[1].toString());
        assertEquals(NoClassDefFoundError.class, earlier[1].getSuppressed()[0].getClass());
    }
}

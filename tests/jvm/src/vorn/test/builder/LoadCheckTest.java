package vorn.test.builder;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;
import vorn.eservice.impexp.ZentoAttrData;
import vorn.testkit.VornLibrary;

/**
 * The check at load over server classes that hold more than their own fields (a fixture's
 * {@code ZentoAttrData} on the class path: {@code sharedtable}, {@code largegraph},
 * {@code deepchain}, {@code ring}; none: the library's own classes).
 * Prints how long {@code System.load} took, and holds the library to the path
 * ({@code vornimp.test.expectedPath}, default the builder's) and a part of the reason
 * ({@code vornimp.test.expectedReason}) it publishes.
 */
class LoadCheckTest {
    @Test
    void theCheckAtLoadChoosesAsExpected() {
        // As in a running server: the classes are initialised, their shared data made.
        assertNotNull(new ZentoAttrData("A", "B"));

        long start = System.nanoTime();
        VornLibrary.load();
        long took = System.nanoTime() - start;
        String reason = System.getProperty("vornimp.objectBuilder.reason");
        System.out.printf("System.load took %.1f ms: %s%n", took / 1e6, reason);

        assertEquals(System.getProperty("vornimp.test.expectedPath", "java"),
                System.getProperty("vornimp.objectBuilder.path"), reason);
        assertEquals(System.getProperty("vornimp.objectBuilder.path"), BuilderPath.inUse());
        assertEquals("check", System.getProperty("vornimp.objectBuilder.chosenBy"));
        assertNotNull(reason);
        assertTrue(reason.contains(System.getProperty("vornimp.test.expectedReason", "")), reason);
        assertFalse(reason.contains("\n"), reason);
    }
}

package vorn.test.lifecycle;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.concurrent.TimeUnit;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.api.Test;

/**
 * A JVM that exits, or drops the class loader of the library, in the middle of a stream: it
 * ends promptly with its own status and never crashes, whatever the module is doing; an
 * unload closes what the interface held. Each case runs in a JVM of its own
 * ({@link Scenario}).
 */
class ExitAndUnloadTest {
    @ParameterizedTest(name = "{0}")
    @CsvSource({
        "exit-blocked, 7",    // System.exit while the worker is stuck in the module
        "return-blocked, 0",  // main returns while the worker is stuck in the module
        "exit-slow, 7",       // the fetch in flight takes ten seconds
        "exit-busy, 7",       // the worker and a reader at full speed
        "exit-busy, 7",
        "exit-busy-module-first, 7",
        "exit-busy-module-first, 7",
    })
    void aJvmExitsPromptlyWithItsOwnStatus(String scenario, int status) throws Exception {
        ChildJvm child = new ChildJvm(scenario);
        long start = System.nanoTime();
        assertEquals(status, child.awaitExit(30), child.output());
        assertTrue(child.output().contains("ok"), child.output());
        // Nothing waits for the fetch in flight (a JVM starts in about a second).
        if (!scenario.startsWith("exit-busy"))
            assertTrue((System.nanoTime() - start) / 1e9 < 8, "took " + (System.nanoTime() - start) / 1e9 + " s");
    }

    @Test
    void aTerminatedJvmEndsWhileTheWorkerIsStuck() throws Exception {
        ChildJvm child = new ChildJvm("term-blocked");
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
        while (!child.output().contains("ready") && child.process.isAlive() && System.nanoTime() < deadline)
            Thread.sleep(20);
        assertTrue(child.output().contains("ready"), child.output());
        child.process.destroy();  // SIGTERM: the shutdown hooks run, then the exit
        assertEquals(143, child.awaitExit(15), child.output());
    }

    @Test
    void anUnloadLeavesAStuckWorkerBehindInsteadOfWaitingForIt() throws Exception {
        ChildJvm child = new ChildJvm("unload-blocked");
        assertEquals(0, child.awaitExit(60), child.output());
        assertTrue(child.output().contains("ok"), child.output());
    }

    @Test
    void everyUnloadClosesTheConnectionAndEndsTheStream() throws Exception {
        ChildJvm child = new ChildJvm("unload-cycles");
        assertEquals(0, child.awaitExit(120), child.output());
        assertTrue(child.output().contains("ok"), child.output());
    }
}

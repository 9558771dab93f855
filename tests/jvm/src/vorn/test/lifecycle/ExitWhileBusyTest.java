package vorn.test.lifecycle;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * A server that shuts down while its threads are inside the library ends, with its own status
 * and within seconds, whether it calls System.exit or returns from main: readers waiting on a
 * slow module, on a fetch that never returns or behind a server constructor that never returns,
 * and map queries that never come back. (The C++ statics a waiting thread uses must outlive the
 * exit.) Each case runs in a JVM of its own ({@link Scenario} busy), with the reentry fixture
 * first on its class path.
 */
class ExitWhileBusyTest {
    private static final int BOUND_SECONDS = 10;

    @ParameterizedTest(name = "{0} x{1}, {2}")
    @CsvSource({
        "slow-module, 1, exit",
        "slow-module, 4, exit",
        "slow-module, 8, exit",
        "slow-module, 1, return",
        "slow-module, 4, return",
        "slow-module, 8, return",
        "stuck-fetch, 4, exit",
        "stuck-fetch, 4, return",
        "constructor, 4, exit",
        "constructor, 4, return",
        "map-queries, 8, exit",
        "map-queries, 8, return",
    })
    void theJvmEnds(String what, int threads, String end) throws Exception {
        ChildJvm child = ChildJvm.withClassPathFirst(System.getProperty("vornimp.fixture.reentry"), "busy", what,
                Integer.toString(threads), end);
        assertTrue(child.awaitLine("ready", 60), child.output());
        long start = System.nanoTime();
        assertEquals(0, child.awaitExit(BOUND_SECONDS), child.output());
        System.out.printf("%s x%d, %s: ended %.2f s after the last step%n", what, threads, end,
                (System.nanoTime() - start) / 1e9);
    }
}

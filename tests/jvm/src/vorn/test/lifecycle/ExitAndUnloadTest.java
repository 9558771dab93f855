package vorn.test.lifecycle;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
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
    private static final String FAILURES =
            "WARNING in native method|FATAL ERROR in native method|A fatal error has been detected|ERROR: AddressSanitizer|runtime error:";

    private static final class Child {
        final Process process;
        final File output;

        Child(String scenario) throws IOException {
            output = File.createTempFile("vornimp-scenario-", ".txt");
            output.deleteOnExit();
            List<String> command = new ArrayList<>();
            command.add(System.getProperty("vornimp.java.runtime"));
            command.add("-Xcheck:jni");
            for (String name : System.getProperties().stringPropertyNames())
                if (name.startsWith("vornimp.")) command.add("-D" + name + "=" + System.getProperty(name));
            command.add("-cp");
            command.add(System.getProperty("java.class.path"));
            command.add(Scenario.class.getName());
            command.add(scenario);
            process = new ProcessBuilder(command).redirectErrorStream(true).redirectOutput(output).start();
        }

        String output() throws IOException {
            return Files.readString(output.toPath(), StandardCharsets.UTF_8);
        }

        /** The exit status, failing the test when the JVM did not end within `seconds`. */
        int awaitExit(int seconds) throws Exception {
            boolean ended = process.waitFor(seconds, TimeUnit.SECONDS);
            if (!ended) process.destroyForcibly().waitFor();
            assertTrue(ended, "the JVM hung; it printed:\n" + output());
            String out = output();
            assertFalse(out.matches("(?s).*(" + FAILURES + ").*"), out);
            return process.exitValue();
        }
    }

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
        Child child = new Child(scenario);
        long start = System.nanoTime();
        assertEquals(status, child.awaitExit(30), child.output());
        assertTrue(child.output().contains("ok"), child.output());
        // Nothing waits for the fetch in flight (a JVM starts in about a second).
        if (!scenario.startsWith("exit-busy"))
            assertTrue((System.nanoTime() - start) / 1e9 < 8, "took " + (System.nanoTime() - start) / 1e9 + " s");
    }

    @Test
    void aTerminatedJvmEndsWhileTheWorkerIsStuck() throws Exception {
        Child child = new Child("term-blocked");
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
        while (!child.output().contains("ready") && child.process.isAlive() && System.nanoTime() < deadline)
            Thread.sleep(20);
        assertTrue(child.output().contains("ready"), child.output());
        child.process.destroy();  // SIGTERM: the shutdown hooks run, then the exit
        assertEquals(143, child.awaitExit(15), child.output());
    }

    @Test
    void anUnloadLeavesAStuckWorkerBehindInsteadOfWaitingForIt() throws Exception {
        Child child = new Child("unload-blocked");
        assertEquals(0, child.awaitExit(60), child.output());
        assertTrue(child.output().contains("ok"), child.output());
    }

    @Test
    void everyUnloadClosesTheConnectionAndEndsTheStream() throws Exception {
        Child child = new Child("unload-cycles");
        assertEquals(0, child.awaitExit(120), child.output());
        assertTrue(child.output().contains("ok"), child.output());
    }
}

package vorn.test.lifecycle;

import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

/**
 * A JVM of its own that runs one {@link Scenario}, under -Xcheck:jni, with this JVM's class path
 * (and `prepend` before it) and its vornimp.* properties; whatever it prints is kept in a file.
 */
final class ChildJvm {
    private static final String FAILURES =
            "WARNING in native method|FATAL ERROR in native method|A fatal error has been detected|ERROR: AddressSanitizer|runtime error:";

    final Process process;
    final File output;

    private ChildJvm(String prepend, String[] scenario) throws IOException {
        output = File.createTempFile("vornimp-scenario-", ".txt");
        output.deleteOnExit();
        List<String> command = new ArrayList<>();
        command.add(System.getProperty("vornimp.java.runtime"));
        command.add("-Xcheck:jni");
        for (String name : System.getProperties().stringPropertyNames())
            if (name.startsWith("vornimp.")) command.add("-D" + name + "=" + System.getProperty(name));
        command.add("-cp");
        String classPath = System.getProperty("java.class.path");
        command.add(prepend == null ? classPath : prepend + File.pathSeparator + classPath);
        command.add(Scenario.class.getName());
        for (String s : scenario) command.add(s);
        process = new ProcessBuilder(command).redirectErrorStream(true).redirectOutput(output).start();
    }

    ChildJvm(String... scenario) throws IOException {
        this(null, scenario);
    }

    /** The same, with `first` (class path entries) before this JVM's class path. */
    static ChildJvm withClassPathFirst(String first, String... scenario) throws IOException {
        return new ChildJvm(first, scenario);
    }

    String output() throws IOException {
        return Files.readString(output.toPath(), StandardCharsets.UTF_8);
    }

    /** Waits until the JVM printed `line` (true), ended or `seconds` passed (false). */
    boolean awaitLine(String line, int seconds) throws Exception {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(seconds);
        while (System.nanoTime() < deadline) {
            if (output().lines().anyMatch(line::equals)) return true;
            if (!process.isAlive()) return output().lines().anyMatch(line::equals);
            Thread.sleep(10);
        }
        return false;
    }

    /** The exit status, failing the test when the JVM did not end within `seconds`. */
    int awaitExit(int seconds) throws Exception {
        boolean ended = process.waitFor(seconds, TimeUnit.SECONDS);
        if (!ended) {
            dumpThreads();
            process.destroyForcibly().waitFor();
        }
        assertTrue(ended, "the JVM did not end within " + seconds + " s; it printed:\n" + output());
        String out = output();
        assertFalse(out.matches("(?s).*(" + FAILURES + ").*"), out);
        return process.exitValue();
    }

    /** What every thread of a hung JVM is doing, into its output (a JVM that no longer answers prints nothing). */
    private void dumpThreads() {
        try {
            new ProcessBuilder("kill", "-QUIT", Long.toString(process.pid())).start().waitFor(5, TimeUnit.SECONDS);
            Thread.sleep(1000);
        } catch (Exception ignored) {
            // The thread dump is only a help.
        }
    }
}

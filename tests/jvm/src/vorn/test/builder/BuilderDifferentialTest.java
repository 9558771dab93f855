package vorn.test.builder;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

/**
 * The same module answers converted in two JVMs, one on the builder path and one on the JNI path,
 * must give the same objects: classes, every field, doubles bit for bit, array classes. The
 * random answers' seed is printed with any difference ({@code -Dvornimp.test.seed} repeats one).
 */
class BuilderDifferentialTest {
    private static final String FAILURES =
            "WARNING in native method|FATAL ERROR in native method|A fatal error has been detected|ERROR: AddressSanitizer|runtime error:";

    private static List<String> run(String path, long seed) throws Exception {
        File output = File.createTempFile("vornimp-dump-" + path + "-", ".txt");
        output.deleteOnExit();
        List<String> command = new ArrayList<>();
        command.add(System.getProperty("vornimp.java.runtime"));
        command.add("-Xcheck:jni");
        command.add("-Xss2m");
        // A bounded heap: the absurd counts make the JNI path ask for arrays of gigabytes.
        command.add("-Xmx1g");
        for (String name : System.getProperties().stringPropertyNames())
            if (name.startsWith("vornimp.") && !name.equals("vornimp.objectBuilder"))
                command.add("-D" + name + "=" + System.getProperty(name));
        command.add("-Dvornimp.objectBuilder=" + path);
        command.add("-cp");
        command.add(System.getProperty("java.class.path"));
        command.add(DumpAnswers.class.getName());
        command.add(Long.toString(seed));
        Process process = new ProcessBuilder(command).redirectErrorStream(true).redirectOutput(output).start();
        boolean ended = process.waitFor(300, TimeUnit.SECONDS);
        if (!ended) process.destroyForcibly().waitFor();
        String text = new String(Files.readAllBytes(output.toPath()), StandardCharsets.UTF_8);
        assertTrue(ended, "the " + path + " JVM hung; it printed:\n" + text);
        assertFalse(text.matches("(?s).*(" + FAILURES + ").*"), text);
        assertEquals(0, process.exitValue(), text);
        return List.of(text.split("\n"));
    }

    @Test
    void bothPathsBuildTheSameObjectsFromTheSameAnswers() throws Exception {
        String given = System.getProperty("vornimp.test.seed");
        long seed = given != null ? Long.parseLong(given) : System.nanoTime();
        List<String> java = run("java", seed);
        List<String> jni = run("jni", seed);
        assertEquals("path java", java.get(0), "the builder's JVM (seed " + seed + ")");
        assertEquals("path jni", jni.get(0), "the JNI JVM (seed " + seed + ")");
        assertEquals("end", java.get(java.size() - 1), "the builder's JVM ended early (seed " + seed + ")");
        String currentCase = "";
        for (int i = 1; i < Math.min(java.size(), jni.size()); i++) {
            if (java.get(i).startsWith("case ")) currentCase = java.get(i);
            assertEquals(jni.get(i), java.get(i), currentCase + ", line " + i + " (seed " + seed + ")");
            assertFalse(java.get(i).startsWith("  ledger:"), currentCase + ": " + java.get(i));
        }
        assertEquals(jni.size(), java.size(), "lines of output (seed " + seed + ")");
    }
}

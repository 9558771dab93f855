package vorn.test.builder;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * The same module answers converted in two JVMs, one on the builder path and one on the JNI path,
 * must give the same objects: classes, every field, doubles bit for bit, array classes. The
 * random answers' seed is printed with any difference ({@code -Dvornimp.test.seed} repeats one).
 * The answers ({@link Answers}) must hold an object of every class the builder constructs (the
 * list {@code vornimp.test.builderClasses} that the build writes from the descriptor table), or
 * that class is never compared.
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

    private static long seed;
    private static List<String> java;
    private static List<String> jni;

    @BeforeAll
    static void runBothPaths() throws Exception {
        String given = System.getProperty("vornimp.test.seed");
        seed = given != null ? Long.parseLong(given) : System.nanoTime();
        java = run("java", seed);
        jni = run("jni", seed);
        assertEquals("path java", java.get(0), "the builder's JVM (seed " + seed + ")");
        assertEquals("path jni", jni.get(0), "the JNI JVM (seed " + seed + ")");
        assertEquals("end", java.get(java.size() - 1), "the builder's JVM ended early (seed " + seed + ")");
        assertEquals("end", jni.get(jni.size() - 1), "the JNI JVM ended early (seed " + seed + ")");
    }

    @Test
    void bothPathsBuildTheSameObjectsFromTheSameAnswers() {
        String currentCase = "";
        for (int i = 1; i < Math.min(java.size(), jni.size()); i++) {
            if (java.get(i).startsWith("case ")) currentCase = java.get(i);
            assertEquals(jni.get(i), java.get(i), currentCase + ", line " + i + " (seed " + seed + ")");
            assertFalse(java.get(i).startsWith("  ledger:"), currentCase + ": " + java.get(i));
        }
        assertEquals(jni.size(), java.size(), "lines of output (seed " + seed + ")");
    }

    /** The classes of the objects one JVM dumped (its line before the last). */
    private static Set<String> classesDumped(List<String> output) {
        String line = output.get(output.size() - 2);
        assertTrue(line.startsWith("classes "), line);
        return new HashSet<>(Arrays.asList(line.substring("classes ".length()).split(" ")));
    }

    @Test
    void theAnswersHoldAnObjectOfEveryClassTheBuilderBuilds() throws Exception {
        String list = System.getProperty("vornimp.test.builderClasses");
        assertNotNull(list, "-Dvornimp.test.builderClasses (the build's list of BUILDER rows) is not set");
        List<String> built = new ArrayList<>();
        for (String row : Files.readAllLines(Paths.get(list), StandardCharsets.UTF_8))
            if (!row.isBlank()) built.add(row.replace('/', '.'));
        assertFalse(built.isEmpty(), list + " names no class");
        Set<String> byBuilder = classesDumped(java);
        Set<String> byJni = classesDumped(jni);
        List<String> missing = new ArrayList<>();
        for (String c : built) {
            if (!byBuilder.contains(c) || !byJni.contains(c)) missing.add(c);
        }
        assertTrue(missing.isEmpty(), "no object of " + String.join(", ", missing)
                + " in the answers of vorn.test.builder.Answers (map queries and both streams): the two paths"
                + " are never compared on it; add an answer that holds one");
    }
}

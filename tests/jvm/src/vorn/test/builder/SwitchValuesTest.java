package vorn.test.builder;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Every value of the switch, in a JVM of its own: which path it gives, who chose it, and what the
 * library says on standard error (one line for a value it does not know, nothing otherwise).
 */
class SwitchValuesTest {
    private static final String UNSET = "<unset>";

    private static List<String> lines(File file) throws Exception {
        List<String> out = new ArrayList<>();
        for (String line : new String(Files.readAllBytes(file.toPath()), StandardCharsets.UTF_8).split("\n"))
            if (!line.isEmpty()) out.add(line);
        return out;
    }

    @ParameterizedTest(name = "-Dvornimp.objectBuilder={0}")
    @CsvSource({
        UNSET + ", java, check, false",
        "jni, jni, property, false",
        "java, java, property, false",
        "JNI, java, check, true",
        "Java, java, check, true",
        "auto, java, check, true",
        "'', java, check, true",
    })
    void theSwitch(String value, String path, String chosenBy, boolean reported) throws Exception {
        File out = File.createTempFile("vornimp-switch-", ".out");
        File err = File.createTempFile("vornimp-switch-", ".err");
        out.deleteOnExit();
        err.deleteOnExit();
        List<String> command = new ArrayList<>();
        command.add(System.getProperty("vornimp.java.runtime"));
        command.add("-Xcheck:jni");
        command.add("-Xmx256m");
        for (String name : System.getProperties().stringPropertyNames())
            if (name.startsWith("vornimp.") && !name.startsWith("vornimp.objectBuilder"))
                command.add("-D" + name + "=" + System.getProperty(name));
        if (!value.equals(UNSET)) command.add("-Dvornimp.objectBuilder=" + value);
        command.add("-cp");
        command.add(System.getProperty("java.class.path"));
        command.add(PrintPath.class.getName());
        Process process = new ProcessBuilder(command).redirectOutput(out).redirectError(err).start();
        boolean ended = process.waitFor(120, TimeUnit.SECONDS);
        if (!ended) process.destroyForcibly().waitFor();
        assertTrue(ended, "the JVM hung");
        List<String> printed = lines(out);
        assertEquals(0, process.exitValue(), printed + " " + lines(err));
        assertEquals("path=" + path, printed.get(0), printed.toString());
        assertEquals("chosenBy=" + chosenBy, printed.get(1), printed.toString());
        List<String> said = new ArrayList<>();
        for (String line : lines(err)) if (line.startsWith("vornimp:")) said.add(line);
        List<String> expected = new ArrayList<>();
        if (reported) {
            expected.add("vornimp: ignoring -Dvornimp.objectBuilder=" + value
                    + ": valid values are jni and java (unset: the library chooses)");
        }
        assertEquals(expected, said);
    }
}

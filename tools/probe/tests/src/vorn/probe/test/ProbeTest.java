package vorn.probe.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;

/** The probe run as its users run it: through the launcher, in a JVM of its own under -Xcheck:jni. */
class ProbeTest {
    private static final String SECRET = "Tajne-Haslo-77";
    /** In the environment given to run(): the JVM is meant to crash, its words are not a failure. */
    private static final String CRASH_EXPECTED = "PROBE_TEST_CRASH_EXPECTED";

    record Run(int exit, String out, String err) {
        String all() {
            return out + err;
        }
    }

    /** Runs the probe with VORNIMP_LOGIN set to {@code login} (unset when null). */
    private static Run probe(String login, String... args) throws IOException, InterruptedException {
        return probeIn(null, login, args);
    }

    /** The same, started in the working directory {@code directory}. */
    private static Run probeIn(File directory, String login, String... args) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        command.add(System.getProperty("probe.launcher"));
        command.addAll(List.of(args));
        return run(command, directory, login, Map.of(), null);
    }

    /** Runs {@code command} with VORNIMP_LOGIN set to {@code login} (unset when null) and {@code environment} added. */
    private static Run run(List<String> command, File directory, String login, Map<String, String> environment,
            File input) throws IOException, InterruptedException {
        ProcessBuilder pb = new ProcessBuilder(command).directory(directory);
        pb.environment().remove("VORNIMP_LOGIN");
        if (login != null) pb.environment().put("VORNIMP_LOGIN", login);
        pb.environment().put("VORNIMP_PROBE_JAVA_OPTIONS", System.getProperty("probe.javaOptions", ""));
        pb.environment().putAll(environment);
        pb.environment().remove(CRASH_EXPECTED);
        File out = File.createTempFile("probe", ".out");
        File err = File.createTempFile("probe", ".err");
        try {
            pb.redirectOutput(out).redirectError(err).redirectInput(ProcessBuilder.Redirect.from(input != null ? input : new File("/dev/null")));
            Process p = pb.start();
            if (!p.waitFor(300, TimeUnit.SECONDS)) {
                p.destroyForcibly();
                throw new AssertionError("the probe did not end: " + command);
            }
            Run run = new Run(p.exitValue(), Files.readString(out.toPath(), StandardCharsets.UTF_8),
                    Files.readString(err.toPath(), StandardCharsets.UTF_8));
            if (environment.containsKey(CRASH_EXPECTED)) return run;
            for (String bad : List.of("WARNING in native method", "FATAL ERROR in native method",
                    "A fatal error has been detected", "never given back", "samplemodule:")) {
                assertFalse(run.all().contains(bad), bad + " in the output of " + command + ":\n" + run.all());
            }
            return run;
        } finally {
            out.delete();
            err.delete();
        }
    }

    /**
     * Runs the probe at a pseudo-terminal of {@code columns} columns (util-linux script), typing
     * {@code input}; standard output and the terminal are one stream, its line ends made \\n.
     */
    private static Run atTerminal(String input, int columns, String... args) throws IOException, InterruptedException {
        StringBuilder shell = new StringBuilder("stty cols " + columns + " rows 50; exec");
        for (String a : List.of(System.getProperty("probe.launcher"))) shell.append(' ').append(quoted(a));
        for (String a : args) shell.append(' ').append(quoted(a));
        File typed = File.createTempFile("probe", ".in");
        try {
            Files.writeString(typed.toPath(), input);
            Run run = run(List.of("script", "-qec", shell.toString(), "/dev/null"), null, null, Map.of(), typed);
            return new Run(run.exit, screen(run.out.replace("\r\n", "\n")), run.err);
        } finally {
            typed.delete();
        }
    }

    /** What a terminal shows of {@code text}: of each line what follows its last carriage return. */
    private static String screen(String text) {
        StringBuilder out = new StringBuilder();
        for (String line : text.replace("\r\n", "\n").split("\n", -1)) {
            int cr = line.lastIndexOf('\r');
            out.append(cr >= 0 ? line.substring(cr + 1) : line).append('\n');
        }
        return out.substring(0, out.length() - 1);
    }

    /** The raw output at a terminal, carriage returns kept (the redrawn lines). */
    private static Run atTerminalRaw(Map<String, String> environment, File directory, String... args)
            throws IOException, InterruptedException {
        StringBuilder shell = new StringBuilder("stty cols 100 rows 50; exec");
        shell.append(' ').append(quoted(System.getProperty("probe.launcher")));
        for (String a : args) shell.append(' ').append(quoted(a));
        return run(List.of("script", "-qec", shell.toString(), "/dev/null"), directory, "x", environment, null);
    }

    private static String quoted(String s) {
        return "'" + s.replace("'", "'\\''") + "'";
    }

    private static boolean haveScript() {
        return new File("/usr/bin/script").canExecute();
    }

    @SuppressWarnings("unchecked")
    private static Map<String, Object> json(Run run) {
        try {
            return (Map<String, Object>) MiniJson.parse(run.out);
        } catch (RuntimeException e) {
            throw new AssertionError("not one JSON document (" + e.getMessage() + "):\n" + run.all(), e);
        }
    }

    @SuppressWarnings("unchecked")
    private static Map<String, Object> step(Map<String, Object> doc, int number) {
        return (Map<String, Object>) ((List<Object>) doc.get("steps")).get(number - 1);
    }

    @SuppressWarnings("unchecked")
    private static Map<String, Object> details(Map<String, Object> doc, int number) {
        return (Map<String, Object>) step(doc, number).get("details");
    }

    @SuppressWarnings("unchecked")
    private static Map<String, Object> firstError(Map<String, Object> doc, int number) {
        List<Object> errors = (List<Object>) step(doc, number).get("errors");
        assertFalse(errors.isEmpty(), "step " + number + " has no error");
        return (Map<String, Object>) errors.get(0);
    }

    private static String statuses(Map<String, Object> doc) {
        StringBuilder s = new StringBuilder();
        for (int i = 1; i <= 7; i++) s.append(i == 1 ? "" : " ").append(step(doc, i).get("status"));
        return s.toString();
    }

    /** The status word of every step line of the text report, in step order. */
    private static String statuses(String text) {
        Matcher m = Pattern.compile("(?m)^ ?([1-7])  .{15} (ok|warning|FAILED|skipped)\\b").matcher(text);
        StringBuilder s = new StringBuilder();
        while (m.find()) s.append(s.length() == 0 ? "" : " ").append(m.group(2));
        return s.toString();
    }

    /** The text report with its wrapped lines joined again (and every indented line with them). */
    private static String unwrapped(String text) {
        return text.replaceAll("\n +", " ");
    }

    /** Each part is in the text, perhaps wrapped over lines. */
    private static void contains(String text, String... parts) {
        for (String part : parts) {
            assertTrue(text.contains(part) || unwrapped(text).contains(part), "no \"" + part + "\" in:\n" + text);
        }
    }

    @Test
    void withoutOptionsEveryStepOfTheSampleSucceeds() throws Exception {
        Run run = probe(null);
        assertEquals(0, run.exit, run.all());
        // Three buildings fail to stream on purpose: a warning, not a failure.
        assertEquals("ok ok ok ok warning ok ok", statuses(run.out), run.out);
        contains(run.out,
                "login empty (the sample database)",
                "all nine entry points",
                "version 13.1.0.0",
                "Konfiguracja pełna: wszystkie kody obiektów",
                "BUDYNEK: 4 attributes (adres, kondygnacje, funkcja, rok_budowy), 1 relation (LEZY_NA)",
                "BUDYNEK in CENTRUM: 324 objects (4 without content), 3 failed; ",
                "shortMessage   Próba importu obiektu zakończyła się błędem.",
                "detailMessage  Pobieranie obiektu o identyfikatorze CEN-BUDYNEK-0250 generuje błąd "
                        + "[Błąd zamierzony w bazie przykładowej: budynek 250 ma uszkodzoną geometrię.].",
                "sourceFile     .\\ImportFramework",
                "functionName   Java_vorn_admin_extimp_KartexObjectStore_getNextObject",
                "lineNumber     901",
                "100 objects of BUDYNEK in 1 boundary",
                "s0=100 (objects)",
                "warning: 3 of 324 objects failed",
                "map connection closed, interface closed, module released",
                "result: every step passed (1 with a warning)");
        assertTrue(Pattern.compile("\\sBUDYNEK\\s+3\\s+EWIDENCJA\\s+20\\s+Budynek\\s+500\\s+2\\s+Budynek z numerem")
                .matcher(unwrapped(run.out)).find(), run.out);
        assertTrue(Pattern.compile("; [0-9,]+ objects/s").matcher(unwrapped(run.out)).find(), run.out);
    }

    @Test
    void theLoadStepSaysHowTheLibraryBuildsObjects() throws Exception {
        // The property, how objects are built, and how the load step says who chose that.
        String[][] cases = {{"", "in Java by the library's builder", "-Dvornimp.objectBuilder unset; chosen by the check"},
                {"-Dvornimp.objectBuilder=jni", "through JNI, one call per object",
                    "-Dvornimp.objectBuilder=jni; chosen by the property"},
                // A value the library ignores reads as ignored, not as a choice it made.
                {"-Dvornimp.objectBuilder=JAVA", "in Java by the library's builder",
                    "-Dvornimp.objectBuilder=JAVA (ignored: the library takes jni or java); chosen by the check"}};
        for (String[] c : cases) {
            String options = (System.getProperty("probe.javaOptions", "") + " " + c[0]).trim();
            Run run = run(List.of(System.getProperty("probe.launcher"), "--json"), null, null,
                    Map.of("VORNIMP_PROBE_JAVA_OPTIONS", options), null);
            assertEquals(0, run.exit, run.all());
            assertEquals(c[1], details(json(run), 1).get("objectBuilding"), run.all());
            Run text = run(List.of(System.getProperty("probe.launcher"), "--definitions", "0"), null, null,
                    Map.of("VORNIMP_PROBE_JAVA_OPTIONS", options), null);
            contains(text.out, "object building: " + c[2]);
            // And how the stream's reader and worker hand objects over, whichever the system allows.
            assertTrue(List.of("process barrier: no fence on the path of an object",
                    "a fence for every object: the system offers no process-wide memory barrier")
                    .contains(details(json(run), 1).get("streamHandoff")), run.all());
        }
    }

    @Test
    void theJsonReportOfEachStoreKind() throws Exception {
        Object[][] stores = {
            {"kartex", "Java_vorn_admin_extimp_KartexObjectStore_getNextObject", 901.0},
            {"data", "Java_vorn_admin_extimp_ObjectStore_getNextObject", 866.0},
            {"zento", "Java_vorn_admin_extimp_ZentoObjectStore_getNextObject", 883.0},
        };
        for (Object[] store : stores) {
            Run run = probe(null, "--json", "--repeat", "2", "--store", (String) store[0]);
            assertEquals(0, run.exit, run.all());
            Map<String, Object> doc = json(run);
            assertEquals(true, doc.get("ok"));
            assertEquals("ok ok ok ok warning ok ok", statuses(doc));

            Map<String, Object> meta = details(doc, 4);
            assertEquals("13.1.0.0", details(doc, 1).get("version"), "the library's version, in its own step");
            assertFalse(meta.containsKey("version"));
            assertEquals(3, ((List<?>) meta.get("configurations")).size());
            assertEquals(8, ((List<?>) meta.get("codes")).size());
            Map<?, ?> building = (Map<?, ?>) ((List<?>) meta.get("definitions")).get(1);
            assertEquals(List.of("adres", "kondygnacje", "funkcja", "rok_budowy"), building.get("attributes"));

            Map<String, Object> stream = details(doc, 5);
            assertEquals(store[0], stream.get("store"));
            assertEquals(324.0, stream.get("count"));
            assertEquals(321.0, stream.get("objects"));
            assertEquals(4.0, stream.get("withoutContent"));
            assertEquals(3.0, stream.get("failed"));
            assertEquals(List.of("3 of 324 objects failed"), stream.get("warnings"));
            assertEquals(2, ((List<?>) stream.get("passes")).size());
            assertTrue((Double) stream.get("objectsPerSecond") > 0);
            Map<?, ?> failure = (Map<?, ?>) ((List<?>) stream.get("failures")).get(0);
            assertEquals("Próba importu obiektu zakończyła się błędem.", failure.get("shortMessage"));
            assertEquals(".\\ImportFramework", failure.get("sourceFile"));
            assertEquals(store[1], failure.get("functionName"));
            assertEquals(store[2], failure.get("lineNumber"));

            Map<String, Object> map = details(doc, 6);
            assertEquals(100.0, map.get("count"));
            assertEquals(Map.of("BUDYNEK", 100.0), map.get("byCode"));
            List<?> statistics = (List<?>) map.get("statistics");
            assertEquals(8, statistics.size());
            assertEquals(List.of(100.0, 400.0, 600.0, 0.0, 100.0, 0.0, 100.0), statistics.subList(0, 7));
        }
    }

    // Failed objects make the stream a warning, a failure with --strict; a clean stream is ok.
    @Test
    void theStreamStepsStatus() throws Exception {
        Object[][] cases = {
            {new String[] {}, 0, "warning", "ok ok ok ok warning ok ok"},
            {new String[] {"--strict"}, 1, "failed", "ok ok ok ok failed ok ok"},
            {new String[] {"--code", "DZIALKA"}, 0, "ok", "ok ok ok ok ok ok ok"},
        };
        for (Object[] c : cases) {
            List<String> args = new ArrayList<>(List.of("--json", "--definitions", "0"));
            args.addAll(List.of((String[]) c[0]));
            Run run = probe(null, args.toArray(new String[0]));
            assertEquals(c[1], run.exit, run.all());
            Map<String, Object> doc = json(run);
            assertEquals(c[3], statuses(doc), args.toString());
            assertEquals(c[1].equals(0), doc.get("ok"));
        }
    }

    // A stream in which every object fails delivered nothing: its step fails without --strict too.
    @Test
    void aStreamInWhichEveryObjectFailsFailsItsStep() throws Exception {
        String database = System.getProperty("probe.failing.database");
        String[] args = {"--definitions", "0", "--code", "BUDYNEK", "--territory", "OSIEDLE"};
        List<String> json = new ArrayList<>(List.of("--json"));
        json.addAll(List.of(args));
        Run run = probe(database, json.toArray(new String[0]));
        assertEquals(1, run.exit, run.all());
        Map<String, Object> doc = json(run);
        assertEquals(false, doc.get("ok"));
        Map<String, Object> stream = step(doc, 5);
        assertEquals("failed", stream.get("status"), run.out);
        Map<?, ?> details = (Map<?, ?>) stream.get("details");
        assertEquals(324.0, details.get("count"));
        assertEquals(324.0, details.get("failed"));
        assertEquals(0.0, details.get("objects"));
        Map<?, ?> failure = (Map<?, ?>) ((List<?>) details.get("failures")).get(0);
        assertEquals("Próba importu obiektu zakończyła się błędem.", failure.get("shortMessage"));

        Run text = probe(database, args);
        assertEquals(1, text.exit, text.all());
        assertEquals("FAILED", statuses(text.out).split(" ")[4], text.out);
        contains(unwrapped(text.out), "324 of 324 objects failed");
    }

    @Test
    void aRefusedLoginFailsOpeningAndIsNeverShown() throws Exception {
        String[][] logins = {
            {"user=operator;password=" + SECRET, "Nieprawidłowy użytkownik lub hasło."},
            {"database=/nonexistent/" + SECRET + ".db", "Plik bazy danych podany w loginie nie istnieje."},
            {SECRET, "Plik bazy danych podany w loginie (względem katalogu "},
        };
        for (String[] login : logins) {
            Run text = probe(login[0]);
            assertEquals(1, text.exit, text.all());
            assertFalse(text.all().contains(SECRET), text.all());
            assertEquals("ok ok FAILED skipped skipped skipped ok", statuses(text.out), text.out);
            contains(text.out, "login from VORNIMP_LOGIN (not shown)", "lineNumber     190",
                    "result: 1 of 7 steps failed",
                    // Said plainly too, beside the library's Polish and the module's words.
                    "the module refused the login (EDIConnect returned 0): check the login text, which is from"
                            + " VORNIMP_LOGIN (not shown). The module's reason is in the detail below");

            Run run = probe(login[0], "--json");
            assertEquals(1, run.exit, run.all());
            assertFalse(run.all().contains(SECRET), run.all());
            Map<String, Object> doc = json(run);
            assertEquals(false, doc.get("ok"));
            Map<String, Object> error = firstError(doc, 3);
            assertEquals("ImportFramework.openInterface", error.get("call"));
            assertEquals("Nieprawidłowy login do bazy KX.", error.get("shortMessage"));
            String detail = (String) error.get("detailMessage");
            assertTrue(detail.startsWith("Sprawdź ustawienia aliasu ODBC.") && detail.contains(login[1]), detail);
            assertEquals("Java_vorn_server_kxgraphics_KXConnection_connect", error.get("functionName"));
            assertEquals(190.0, error.get("lineNumber"));
            assertTrue(String.valueOf(details(doc, 3).get("cause")).startsWith("the module refused the login"));
            assertEquals("the interface is not open", step(doc, 5).get("summary"));
            assertEquals("interface closed, module released", step(doc, 7).get("summary"));
        }

        // The right password opens, and is not shown either.
        Run right = probe("user=operator;password=przyklad", "--json");
        assertEquals(0, right.exit, right.all());
        assertFalse(right.all().contains("przyklad"), right.all());
    }

    @Test
    void whatFailsBlocksTheStepsThatNeedIt() throws Exception {
        String dir = System.getProperty("probe.testmodule.dir");
        String nofree = System.getProperty("probe.testmodule.nofree");

        Run noFree = probe(null, "--json", "--dir", dir, "--module", nofree);
        assertEquals(1, noFree.exit, noFree.all());
        Map<String, Object> doc = json(noFree);
        assertEquals("ok failed skipped skipped skipped skipped ok", statuses(doc), noFree.out);
        Map<?, ?> exports = (Map<?, ?>) details(doc, 2).get("exports");
        assertEquals(List.of("EDIFree"), exports.get("missingMandatory"));
        assertEquals(List.of(), exports.get("missingOptional"));
        Map<String, Object> error = firstError(doc, 2);
        assertEquals("Nie można pobrać wskaźnika do funkcji.", error.get("shortMessage"));
        assertEquals("Moduł " + nofree + " nie eksportuje funkcji (  EDIFree      ).", error.get("detailMessage"));
        assertEquals("Java_vorn_server_kxgraphics_KXPool_loadModule", error.get("functionName"));
        assertEquals(135.0, error.get("lineNumber"));
        assertEquals("the module is not loaded", step(doc, 3).get("summary"));

        Run text = probe(null, "--dir", dir, "--module", nofree);
        contains(text.out, nofree + ": ELF", "missing mandatory: EDIFree", "lineNumber     135");

        Run noOptional = probe(null, "--json", "--dir", dir, "--module",
                System.getProperty("probe.testmodule.nooptional"));
        exports = (Map<?, ?>) details(json(noOptional), 2).get("exports");
        assertEquals(List.of(), exports.get("missingMandatory"));
        assertEquals(List.of("EDIVornGetObjects", "EDIVornGetObjectsExt", "EDIFreeVornGetObjects"),
                exports.get("missingOptional"));
        assertEquals("ok", step(json(noOptional), 2).get("status"));

        // The query without the release of its answer: the library makes no map queries, and says why.
        Run noMapFree = probe(null, "--json", "--dir", dir, "--module",
                System.getProperty("probe.testmodule.nomapfree"), "--territory", "X", "--boundary", "all");
        exports = (Map<?, ?>) details(json(noMapFree), 2).get("exports");
        assertEquals(List.of("EDIFreeVornGetObjects"), exports.get("missingOptional"));
        assertEquals("skipped", step(json(noMapFree), 6).get("status"));
        contains(String.valueOf(step(json(noMapFree), 6).get("summary")),
                "EDIVornGetObjectsExt but not EDIFreeVornGetObjects");

        Run noLibrary = probe(null, "--json", "--library", "/nonexistent/libvornimp.so");
        assertEquals(1, noLibrary.exit, noLibrary.all());
        doc = json(noLibrary);
        assertEquals("failed skipped skipped skipped skipped skipped skipped", statuses(doc));
        assertEquals("java.lang.UnsatisfiedLinkError", firstError(doc, 1).get("type"));
    }

    // A module the system refuses: the loader's reason, what the file shows (another width, needed
    // libraries nowhere on the search path) in the text and in the JSON.
    @Test
    void whyTheSystemDidNotLoadAModule() throws Exception {
        String dir = System.getProperty("probe.unloadable.dir");
        org.junit.jupiter.api.Assumptions.assumeTrue(dir != null, "no unloadable fixtures in this build");
        String needs = System.getProperty("probe.unloadable.needs");
        String text = System.getProperty("probe.unloadable.text");
        String otherWidth = System.getProperty("probe.unloadable.otherwidth", "");
        String bits = System.getProperty("sun.arch.data.model");
        String widthMismatch = "64".equals(bits) ? "a 32-bit module cannot load into a 64-bit JVM"
                : "a 64-bit module cannot load into a 32-bit JVM";
        // module, a fragment of the loader's reason, the mismatch, the needed libraries not found
        List<Object[]> cases = new ArrayList<>(List.of(
                new Object[] {needs, "libunloadable_first.so", null,
                        List.of("libunloadable_first.so", "libunloadable_second.so")},
                new Object[] {text, "./" + text + ":", null, null}));
        if (!otherWidth.isEmpty()) cases.add(new Object[] {otherWidth, "ELFCLASS", widthMismatch, List.of()});

        for (Object[] c : cases) {
            String module = (String) c[0];
            Run run = probe(null, "--json", "--dir", dir, "--module", module);
            assertEquals(1, run.exit, run.all());
            Map<String, Object> doc = json(run);
            assertEquals("ok failed skipped skipped skipped skipped ok", statuses(doc), module);
            Map<String, Object> details = details(doc, 2);
            String reason = (String) details.get("loaderReason");
            assertTrue(reason != null && reason.contains((String) c[1]), module + ": " + reason);
            Map<?, ?> suppressed = (Map<?, ?>) ((List<?>) firstError(doc, 2).get("suppressed")).get(0);
            assertEquals("java.lang.UnsatisfiedLinkError", suppressed.get("type"));
            assertEquals(reason, suppressed.get("message"));
            assertEquals(c[2], details.get("mismatch"), module);
            assertEquals(c[3], details.get("notFound"), module);

            Run textRun = probe(null, "--dir", dir, "--module", module);
            contains(textRun.out, "the system's loader says: " + reason);
            if (c[2] != null) contains(textRun.out, (String) c[2]);
            if (c[3] instanceof List<?> l && !l.isEmpty()) {
                contains(textRun.out, "needed libraries the system cannot find: libunloadable_first.so, "
                        + "libunloadable_second.so");
            }
        }
        // The libraries that are found are not listed.
        Map<?, ?> exports = (Map<?, ?>) details(json(probe(null, "--json", "--dir", dir, "--module", needs)), 2)
                .get("exports");
        assertTrue(((List<?>) exports.get("needed")).stream().anyMatch(n -> ((String) n).startsWith("libc.so")),
                exports.toString());
        assertEquals(text + ": exports not read: neither an ELF nor a PE file",
                step(json(probe(null, "--json", "--dir", dir, "--module", text)), 2).get("summary"));
    }

    // The login: asked for at a terminal (with a hint where an empty one opens the sample database),
    // and when it is empty with nothing asking for that, the open step says why.
    @Test
    void whereTheLoginComesFromAndWhyItIsEmpty() throws Exception {
        String sampleDir = System.getProperty("probe.sample.dir");
        String sample = System.getProperty("probe.sample.module");
        String testDir = System.getProperty("probe.testmodule.dir");
        String other = System.getProperty("probe.testmodule.nooptional");
        String opens = "; an empty login opens the sample database";
        String[][] cases = {
            // arguments..., the warning of the open step ("" for none), the login's source
            {"", "empty (the sample database)"},
            {"--login-env", "PROBE_UNSET_LOGIN", "the login is empty: PROBE_UNSET_LOGIN is unset" + opens,
                "empty (PROBE_UNSET_LOGIN is unset)"},
            {"--dir", sampleDir, "--module", sample,
                "the login is empty: VORNIMP_LOGIN is unset and there is no terminal to ask at" + opens,
                "empty (VORNIMP_LOGIN is unset and there is no terminal to ask at)"},
            {"--dir", testDir, "--module", other,
                "the login is empty: VORNIMP_LOGIN is unset and there is no terminal to ask at",
                "empty (VORNIMP_LOGIN is unset and there is no terminal to ask at)"},
            {"--ask-login", "the login is empty: --ask-login, but there is no terminal to ask at" + opens,
                "empty (no terminal to ask at)"},
        };
        for (String[] c : cases) {
            List<String> args = new ArrayList<>(List.of("--json", "--definitions", "0"));
            args.addAll(List.of(c).subList(0, c.length - 2));
            Map<String, Object> doc = json(probe(null, args.toArray(new String[0])));
            String warning = c[c.length - 2];
            assertEquals(c[c.length - 1], doc.get("login"), args.toString());
            assertEquals(warning.isEmpty() ? "ok" : "warning", step(doc, 3).get("status"), args.toString());
            assertEquals(warning.isEmpty() ? null : List.of(warning), details(doc, 3).get("warnings"), args.toString());
        }
        Run text = probe(null, "--login-env", "PROBE_UNSET_LOGIN", "--definitions", "0");
        contains(text.out, "login empty (PROBE_UNSET_LOGIN is unset)",
                "warning: the login is empty: PROBE_UNSET_LOGIN is unset" + opens);

        org.junit.jupiter.api.Assumptions.assumeTrue(haveScript(), "no script(1) to make a terminal with");
        Run asked = atTerminal("\n", 100, "--no-progress", "--definitions", "0", "--dir", sampleDir, "--module", sample);
        assertEquals(0, asked.exit, asked.all());
        contains(asked.out, "Login for " + sample + " (empty: the sample database): ",
                "login empty, typed at the terminal (the sample database)");
        assertEquals("ok", statuses(asked.out).split(" ")[2], asked.out);
        Run elsewhere = atTerminal("\n", 100, "--no-progress", "--dir", testDir, "--module", other);
        contains(elsewhere.out, "Login for " + other + ": ");
    }

    // The text report's lines are broken at spaces to the terminal's width, 80 where there is no
    // terminal; continuation lines start under the text they continue. Only a word longer than the
    // room (a path, a function name) may reach past the width.
    @Test
    void longLinesAreWrappedAtTheWidth() throws Exception {
        String testDir = System.getProperty("probe.testmodule.dir");
        String noOptional = System.getProperty("probe.testmodule.nooptional");
        String missingOptional = "missing optional: EDIVornGetObjects EDIVornGetObjectsExt EDIFreeVornGetObjects";
        List<Object[]> runs = new ArrayList<>();
        runs.add(new Object[] {80, probe("", "--dir", testDir, "--module", noOptional, "--territory", "X")});
        runs.add(new Object[] {80, probe(null, "--definitions", "8")});
        if (haveScript()) {
            runs.add(new Object[] {60, atTerminal("", 60, "--dir", testDir, "--module", noOptional, "--territory", "X")});
        }
        for (Object[] r : runs) {
            int width = (Integer) r[0];
            Run run = (Run) r[1];
            for (String line : run.out.split("\n")) {
                assertFalse(line.length() > width && !Pattern.compile("\\S{30,}").matcher(line).find(),
                        "longer than " + width + ": " + line + "\n" + run.out);
                assertFalse(line.indexOf('\u0001') >= 0, line);
            }
        }
        Run narrow = (Run) runs.get(0)[1];
        // The summary continues under itself, whole words only.
        assertTrue(Pattern.compile("(?m)^ {41}\\S").matcher(narrow.out).find(), narrow.out);
        contains(narrow.out, missingOptional);
        Run wide = probe("", "--json", "--dir", testDir, "--module", noOptional, "--territory", "X");
        assertTrue(((String) step(json(wide), 2).get("summary")).endsWith(missingOptional), "JSON is never wrapped");
    }

    // CENTRUM's map query as a picture: valid XML, with one element of its kind per part (an edge
    // without points cannot be drawn: the sample's first street has one), the boundaries dashed,
    // y upwards, and a legend of the codes.
    @Test
    void theMapQueryAsAPicture() throws Exception {
        Path file = Files.createTempFile("probe-map", ".svg");
        try {
            Run run = probe(null, "--json", "--definitions", "0", "--codes", "DZIALKA,BUDYNEK,ULICA,DRZEWO,LATARNIA,"
                    + "SIEC_WOD,OPIS", "--query", "CENTRUM", "--boundary", "5000,3000,5600,3600", "--boundary",
                    "6000,4000,6300,4300", "--svg", file.toString());
            assertEquals(0, run.exit, run.all());
            Map<String, Object> doc = json(run);
            String summary = (String) step(doc, 6).get("summary");
            assertTrue(summary.startsWith("454 objects of DZIALKA,BUDYNEK,ULICA,DRZEWO,LATARNIA,SIEC_WOD,OPIS in 2 "
                    + "boundaries in ") && summary.endsWith("; picture in " + file.toAbsolutePath()), summary);
            org.w3c.dom.Document svg = svgDocument(file);
            Map<String, List<org.w3c.dom.Element>> byClass = byClass(svg);
            Map<String, String> elementOf = Map.of("edge", "polyline", "hatch", "polygon", "symbol", "circle",
                    "text", "text", "boundary", "rect");
            Map<String, Integer> expected = Map.of("edge", 54, "hatch", 208, "symbol", 180, "text", 326, "boundary", 2);
            Map<?, ?> drawnParts = (Map<?, ?>) details(doc, 6).get("svg");
            double leftOut = (Double) drawnParts.get("textsLeftOut");
            // The sample's block labels lie 10 units apart, closer than a line of text at this scale.
            assertTrue(leftOut > 0, "the texts that would pile up are left out");
            for (Map.Entry<String, Integer> e : expected.entrySet()) {
                List<org.w3c.dom.Element> elements = byClass.getOrDefault(e.getKey(), List.of());
                assertEquals(e.getValue(), elements.size() + (e.getKey().equals("text") ? (int) leftOut : 0), e.getKey());
                for (org.w3c.dom.Element element : elements) assertEquals(elementOf.get(e.getKey()), element.getLocalName());
            }
            // What was drawn, and what could not be, adds up to the module's statistics.
            Map<?, ?> drawn = (Map<?, ?>) details(doc, 6).get("svg");
            List<?> statistics = (List<?>) details(doc, 6).get("statistics");
            assertEquals(1.0, drawn.get("notDrawn"));
            assertEquals(statistics.subList(3, 7), List.of(55.0, 208.0, 180.0, 326.0));
            assertEquals(54.0, drawn.get("edge"));

            org.w3c.dom.Element south = byClass.get("boundary").get(0);
            assertEquals(List.of("5000", "-3600", "600", "600"), List.of(south.getAttribute("x"), south.getAttribute("y"),
                    south.getAttribute("width"), south.getAttribute("height")), "y grows upwards");
            assertFalse(south.getAttribute("stroke-dasharray").isEmpty());
            // Curved texts run along paths that exist.
            org.w3c.dom.NodeList along = svg.getElementsByTagNameNS(SVG, "textPath");
            assertTrue(along.getLength() > 0);
            for (int i = 0; i < along.getLength(); i++) {
                String id = ((org.w3c.dom.Element) along.item(i)).getAttribute("href").substring(1);
                assertTrue(findId(svg, id), id);
            }
            String legend = byClass.get("legend").get(0).getTextContent();
            for (String code : List.of("DZIALKA (104)", "BUDYNEK (104", "ULICA (14", "DRZEWO (154)", "LATARNIA (26)",
                    "SIEC_WOD (26)", "OPIS (26", "boundary 1: 5000,3000 to 5600,3600",
                    "boundary 2: 6000,4000 to 6300,4300", (int) leftOut + " texts left out")) {
                contains(legend, code);
            }
            // Thinned fairly: every code with texts keeps some, and the legend says what each lost.
            Map<String, Integer> drawnTexts = new java.util.TreeMap<>();
            Map<String, Integer> allTexts = Map.of("BUDYNEK", 104, "ULICA", 14, "OPIS", 208);
            for (org.w3c.dom.Element t : byClass.get("text")) {
                String code = ((org.w3c.dom.Element) t.getParentNode()).getAttribute("data-code");
                drawnTexts.merge(code, 1, Integer::sum);
            }
            Map<?, ?> lost = (Map<?, ?>) drawnParts.get("textsLeftOutByCode");
            for (Map.Entry<String, Integer> e : allTexts.entrySet()) {
                int drawnOfCode = drawnTexts.getOrDefault(e.getKey(), 0);
                assertTrue(drawnOfCode > 0, e.getKey() + " lost all its texts: " + drawnTexts);
                int lostOfCode = lost.containsKey(e.getKey()) ? ((Double) lost.get(e.getKey())).intValue() : 0;
                assertEquals((int) e.getValue(), drawnOfCode + lostOfCode, e.getKey());
                if (lostOfCode > 0) contains(legend, e.getKey() + " (");
                if (lostOfCode > 0) contains(legend, lostOfCode + " of " + e.getValue() + " texts left out");
            }
            assertInsideTheFrame(byClass.get("text"), byClass.get("map").get(0));
            // One line per boundary, each of its own pattern.
            assertEquals(2, byClass.get("legend-boundary").size());
            assertFalse(byClass.get("boundary").get(0).getAttribute("stroke-dasharray")
                    .equals(byClass.get("boundary").get(1).getAttribute("stroke-dasharray")));
            // Coordinates on the edges (x 5000 and 5500, y 3000 and 3500 among them) and a scale bar.
            List<String> coordinates = new ArrayList<>();
            for (org.w3c.dom.Element c : byClass.get("coordinate")) coordinates.add(c.getTextContent());
            assertTrue(coordinates.containsAll(List.of("5000", "5500", "3000", "3500")), coordinates.toString());
            contains(byClass.get("scale").get(0).getTextContent(), "map units");
            // No two drawn linear texts cover each other (boxes of 6 pixels a letter, 10 high).
            assertNoPiles(byClass.get("text"), byClass.get("map").get(0));

            // Everywhere: no boundaries to draw.
            Run everywhere = probe(null, "--json", "--definitions", "0", "--codes", "ULICA", "--query", "CENTRUM",
                    "--boundary", "all", "--svg", file.toString());
            contains((String) step(json(everywhere), 6).get("summary"), "20 objects of ULICA in no boundaries (everywhere)");
            assertFalse(byClass(svgDocument(file)).containsKey("boundary"));
        } finally {
            Files.deleteIfExists(file);
        }
    }

    /** Every text placed at a point (6 pixels a letter, 10 high) lies inside the map's frame. */
    private static void assertInsideTheFrame(List<org.w3c.dom.Element> texts, org.w3c.dom.Element map) {
        String[] box = map.getAttribute("viewBox").split(" ");
        double left = Double.parseDouble(box[0]);
        double top = Double.parseDouble(box[1]);
        double width = Double.parseDouble(box[2]);
        double height = Double.parseDouble(box[3]);
        double unit = width / Double.parseDouble(map.getAttribute("width"));
        for (org.w3c.dom.Element t : texts) {
            if (!t.hasAttribute("x")) continue;
            double x = Double.parseDouble(t.getAttribute("x"));
            double y = Double.parseDouble(t.getAttribute("y"));
            double right = x + 6 * t.getTextContent().length() * unit;
            String where = t.getTextContent() + " at " + x + "," + y;
            assertTrue(x >= left - 1e-6 && right <= left + width + 1e-6, "reaches past the frame: " + where);
            assertTrue(y - 10 * unit >= top - 1e-6 && y + 2 * unit <= top + height + 1e-6, "reaches past the frame: "
                    + where);
        }
    }

    private static void assertNoPiles(List<org.w3c.dom.Element> texts, org.w3c.dom.Element map) {
        String[] box = map.getAttribute("viewBox").split(" ");
        double unit = Double.parseDouble(box[2]) / Double.parseDouble(map.getAttribute("width"));
        List<double[]> boxes = new ArrayList<>();
        for (org.w3c.dom.Element t : texts) {
            if (!t.hasAttribute("x")) continue;
            double x = Double.parseDouble(t.getAttribute("x")) / unit;
            double y = Double.parseDouble(t.getAttribute("y")) / unit;
            double[] b = {x, y - 10, x + 6 * t.getTextContent().length(), y + 2};
            for (double[] o : boxes) {
                assertFalse(b[0] < o[2] && o[0] < b[2] && b[1] < o[3] && o[1] < b[3], "texts pile up at " + t.getTextContent());
            }
            boxes.add(b);
        }
        assertTrue(boxes.size() > 10);
    }

    private static final String SVG = "http://www.w3.org/2000/svg";

    private static org.w3c.dom.Document svgDocument(Path file) throws Exception {
        javax.xml.parsers.DocumentBuilderFactory factory = javax.xml.parsers.DocumentBuilderFactory.newInstance();
        factory.setNamespaceAware(true);
        factory.setFeature("http://apache.org/xml/features/disallow-doctype-decl", true);
        org.w3c.dom.Document doc = factory.newDocumentBuilder().parse(file.toFile());
        assertEquals(SVG, doc.getDocumentElement().getNamespaceURI());
        assertEquals("svg", doc.getDocumentElement().getLocalName());
        return doc;
    }

    private static Map<String, List<org.w3c.dom.Element>> byClass(org.w3c.dom.Document doc) {
        Map<String, List<org.w3c.dom.Element>> out = new java.util.HashMap<>();
        org.w3c.dom.NodeList all = doc.getElementsByTagNameNS("*", "*");
        for (int i = 0; i < all.getLength(); i++) {
            org.w3c.dom.Element e = (org.w3c.dom.Element) all.item(i);
            if (e.hasAttribute("class")) out.computeIfAbsent(e.getAttribute("class"), k -> new ArrayList<>()).add(e);
        }
        return out;
    }

    private static boolean findId(org.w3c.dom.Document doc, String id) {
        org.w3c.dom.NodeList paths = doc.getElementsByTagNameNS(SVG, "path");
        for (int i = 0; i < paths.getLength(); i++) {
            if (id.equals(((org.w3c.dom.Element) paths.item(i)).getAttribute("id"))) return true;
        }
        return false;
    }

    // Loading a module changes the working directory: a relative --dir must still name the
    // same directory when the interface loads the module again.
    @Test
    void aModuleDirectoryRelativeToTheStartingDirectory() throws Exception {
        File sample = new File(System.getProperty("probe.sample.dir"));
        // An empty login in the variable: no warning of an empty login.
        Run run = probeIn(sample.getParentFile(), "", "--json", "--dir", sample.getName(), "--module",
                System.getProperty("probe.sample.module"), "--code", "DRZEWO", "--territory", "OSIEDLE",
                "--boundary", "7000,3000,7600,3600", "--codes", "DRZEWO,LATARNIA");
        assertEquals(0, run.exit, run.all());
        Map<String, Object> doc = json(run);
        assertEquals("ok ok ok ok warning ok ok", statuses(doc));
        assertEquals(540.0, details(doc, 5).get("count"));
        assertEquals(1.0, details(doc, 5).get("failed"));
        Map<?, ?> byCode = (Map<?, ?>) details(doc, 6).get("byCode");
        assertEquals(java.util.Set.of("DRZEWO", "LATARNIA"), byCode.keySet());
    }

    // The first run installs and builds: none of that may reach standard output, where --json
    // prints its document. A copy of the launcher in a tree of its own, with a set-up that installs
    // a package (it says so, as apt would, on both streams) and a cmake whose build makes this
    // build's configuration.
    @Test
    void aFirstRunPrintsOnlyTheReportOnStandardOutput() throws Exception {
        Path tree = Files.createTempDirectory("probe-first-run");
        try {
            Path launcher = tree.resolve("tools/probe/probe");
            Files.createDirectories(launcher.getParent());
            Files.copy(Path.of(System.getProperty("probe.source"), "tools/probe/probe"), launcher);
            Files.copy(Path.of(System.getProperty("probe.source"), "tools/probe/launch.bash"),
                    launcher.resolveSibling("launch.bash"));
            script(tree.resolve("tools/setup"), """
                    echo "tools/setup: installing junit5"
                    echo "Reading package lists... Done"
                    echo "Setting up junit5 (5.9.1-1) ..." >&2
                    """);
            Path conf = Path.of(System.getProperty("probe.launcher")).resolveSibling("probe.conf");
            script(tree.resolve("bin/cmake"), """
                    echo "-- Configuring done"
                    echo "cmake $*" >&2
                    if [ "$1" = --build ]; then
                        mkdir -p build/default/tools/probe
                        cp '%s' build/default/tools/probe/probe.conf
                    fi
                    """.formatted(conf));
            Map<String, String> environment = new java.util.HashMap<>();
            environment.put("PATH", tree.resolve("bin") + ":" + System.getenv("PATH"));
            environment.put("VORNIMP_BUILD_DIR", ""); // the launcher's own build: none yet
            Run run = run(List.of(launcher.toString(), "--json"), tree.toFile(), null, environment, null);
            assertEquals(0, run.exit, run.all());
            assertEquals(true, json(run).get("ok"));
            assertTrue(run.out.startsWith("{"), run.out);
            contains(run.err, "probe: building", "tools/setup: installing junit5", "Reading package lists");
            assertTrue(Files.isRegularFile(tree.resolve("build/default/tools/probe/probe.conf")));
        } finally {
            try (var walk = Files.walk(tree)) {
                walk.sorted(java.util.Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
    }

    // tools/setup says what it checked, installs only what is missing, and --help runs nothing.
    // dpkg-query, apt-get and sudo are stand-ins that write down how they were called; junit5 is
    // the one package missing.
    @Test
    void theSetUpSaysWhatItCheckedAndTakesHelp() throws Exception {
        Path tree = Files.createTempDirectory("probe-setup");
        try {
            Path calls = tree.resolve("calls");
            script(tree.resolve("bin/dpkg-query"), """
                    echo "dpkg-query $*" >> '%1$s'
                    [ "${!#}" = junit5 ] && exit 1
                    printf 'install ok installed'
                    """.formatted(calls));
            script(tree.resolve("bin/apt-get"), "echo \"apt-get $*\" >> '%s'\n".formatted(calls));
            script(tree.resolve("bin/sudo"), "\"$@\"\n");
            Map<String, String> environment = Map.of("PATH", tree.resolve("bin") + ":" + System.getenv("PATH"));
            String setup = Path.of(System.getProperty("probe.source"), "tools/setup").toString();

            Run help = run(List.of(setup, "--help"), null, null, environment, null);
            assertEquals(0, help.exit, help.all());
            contains(help.out, "Usage: tools/setup [--probe]", "There is no need to run it first");
            assertFalse(Files.exists(calls), "--help ran the set-up");
            assertEquals(2, run(List.of(setup, "--bogus"), null, null, environment, null).exit);

            Run probeOnly = run(List.of(setup, "--probe"), null, null, environment, null);
            assertEquals(0, probeOnly.exit, probeOnly.all());
            contains(probeOnly.out, "tools/setup: the packages of the probe: 1 of 9 missing (junit5)",
                    "tools/setup: installed junit5");
            List<String> called = Files.readAllLines(calls);
            assertEquals(9, called.stream().filter(c -> c.startsWith("dpkg-query")).count(), called.toString());
            assertEquals(List.of("apt-get update -q", "apt-get install -y -q junit5"),
                    called.stream().filter(c -> c.startsWith("apt-get")).toList());

            // All there: said so, nothing installed.
            script(tree.resolve("bin/dpkg-query"), "printf 'install ok installed'\n");
            Files.delete(calls);
            Run all = run(List.of(setup), null, null, environment, null);
            assertEquals(0, all.exit, all.all());
            contains(all.out, "tools/setup: the packages of the build and its tests: all 17 installed (cmake make");
            assertFalse(Files.exists(calls), "installed although nothing was missing");
        } finally {
            try (var walk = Files.walk(tree)) {
                walk.sorted(java.util.Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
    }

    private static void script(Path file, String body) throws IOException {
        Files.createDirectories(file.getParent());
        Files.writeString(file, "#!/usr/bin/env bash\n" + body);
        file.toFile().setExecutable(true);
    }

    // ---- Broken installations (testing/unloadable) --------------------------------------------

    private static String faulty(String fault) {
        return "faulty_" + fault + ".so";
    }

    private static Run probeFaulty(String fault, String... args) throws IOException, InterruptedException {
        List<String> all = new ArrayList<>(List.of("--dir", System.getProperty("probe.faulty.dir"), "--module",
                faulty(fault)));
        all.addAll(List.of(args));
        return probe(SECRET, all.toArray(new String[0]));
    }

    private static boolean haveFaulty() {
        return System.getProperty("probe.faulty.dir") != null && !System.getProperty("probe.faulty.dir").isEmpty();
    }

    // The library does not examine commands 1 and 3: the probe asks the module on a connection of
    // its own and shows its words; a catalogue that is really empty stays a warning.
    @Test
    void aCatalogueThatFailedIsToldFromAnEmptyOne() throws Exception {
        org.junit.jupiter.api.Assumptions.assumeTrue(haveFaulty());
        Run failed = probeFaulty("catalogue", "--territory", "T");
        assertEquals(1, failed.exit, failed.all());
        assertEquals("ok ok ok FAILED skipped skipped ok", statuses(failed.out), failed.out);
        contains(failed.out, "the module's command 1 (configurations) failed with 1, EDIGetLastError: \"Błąd bazy "
                + "danych: no such table: configuration.\"", "then command 3 with 1",
                "a server sees an empty catalogue");
        assertFalse(failed.all().contains(SECRET), "the helper's connection uses the login, never shows it");
        Map<String, Object> doc = json(probeFaulty("catalogue", "--json"));
        List<?> answers = (List<?>) details(doc, 4).get("moduleAnswers");
        assertEquals(List.of(1.0, 8.0, 3.0), answers.stream().map(a -> ((Map<?, ?>) a).get("command")).toList());
        for (Object a : answers) assertEquals(1.0, ((Map<?, ?>) a).get("result"));

        Run empty = probeFaulty("slow", "--definitions", "1");
        assertEquals(0, empty.exit, empty.all());
        contains(empty.out, "no configurations: the module answers command 1 with none (result 0)",
                "no configurations, 1 code, 1 definition", "1 code in the catalogue", "the definition of the first code:",
                "PUNKT: no attributes, no relations, no configurations");
    }

    // ---- A module writer's usual mistakes (testing/mistakes) ------------------------------------

    private static Run probeMistakes(String mistake, String... args) throws IOException, InterruptedException {
        List<String> all = new ArrayList<>(List.of("--json", "--dir", System.getProperty("probe.mistakes.dir"),
                "--module", "mistakes_" + mistake + ".so", "--territory", "T1", "--boundary", "0,0,1000,1000"));
        all.addAll(List.of(args));
        return probe("", all.toArray(new String[0]));
    }

    // Each mistake is a warning of the step whose records show it, naming the record, the field and
    // the fix; the same module without the mistake passes every step without one.
    @Test
    void eachUsualMistakeOfAModuleWriterIsNamed() throws Exception {
        org.junit.jupiter.api.Assumptions.assumeTrue(System.getProperty("probe.mistakes.dir") != null);
        Map<String, Object> clean = json(probeMistakes("none"));
        assertEquals("ok ok ok ok ok ok ok", statuses(clean));
        String utf8 = "texts in UTF-8 where the library reads Windows-1250";
        String zeroed = "has its reference point at (0,0) (TextRecord.referenceX and referenceY 0) and a padding of 0"
                + " (TextRecord.noPadding 0, padding 0)";
        Object[][] cases = {
            // mistake, step, a fragment of its warning (record, field, fix)
            {"utf8", 4, "ConfigurationRecord.text2 (1 text, command 1): \"Konfiguracja moduĹ‚u\" is UTF-8 for"
                    + " \"Konfiguracja modułu\""},
            {"utf8", 4, "CodeInfoRecord.text6 (1 text, command 3): \"SĹ‚up oĹ›wietleniowy\""},
            {"utf8", 4, "the module's error text (EDIGetLastError after command 8): \"Brak rozszerzonego katalogu"
                    + " kodĂłw.\""},
            {"utf8", 4, "Write the module's texts, error texts included, in Windows-1250"},
            {"utf8", 5, "AttributeRecord.text2 (4 texts, objects fetched with command 6): \"RĂłĹĽana\" is UTF-8 for"
                    + " \"Różana\""},
            {"utf8", 6, "TextRecord.displayed (4 texts, the map query)"},
            {"zeroed_texts", 5, "every one of the 4 text records of objects fetched with command 6 " + zeroed},
            {"zeroed_texts", 6, "every one of the 4 text records of the map query " + zeroed},
            {"zeroed_texts", 6, "set referenceX and referenceY to VORN_NO_REFERENCE (1e30), and for one without"
                    + " padding noPadding to 1"},
            {"unlisted", 5, "every one of the 4 entries of the stream list has status 0 (ObjectStatusRecord.status,"
                    + " command 10), so the library fetched none of them"},
            {"unlisted", 5, "Give status 1 to every listed object that has content"},
            {"no_size", 4, "records without their size: the size word is 0 in ConfigurationRecord (the one record of"
                    + " command 1), CodeInfoRecord (the one record of command 3), AttributeDefinitionRecord"},
            {"no_size", 5, "ObjectStatusRecord (all 4 records of the stream list (command 10)), AttributeRecord (all 4"
                    + " records of objects fetched with command 6)"},
            {"no_size", 6, "KartexObjectRecord (all 4 records of the map query)"},
            {"no_size", 6, "Set size to the record's length, sizeof the record, in every record the module answers"
                    + " with"},
        };
        Map<String, Map<String, Object>> runs = new java.util.HashMap<>();
        for (Object[] c : cases) {
            Map<String, Object> doc = runs.computeIfAbsent((String) c[0], m -> {
                try {
                    return json(probeMistakes(m));
                } catch (IOException | InterruptedException e) {
                    throw new AssertionError(e);
                }
            });
            int number = (Integer) c[1];
            assertEquals("warning", step(doc, number).get("status"), c[0] + " step " + number);
            contains(String.valueOf(details(doc, number).get("warnings")), (String) c[2]);
        }
        // Each mistake warns of itself only: the clean steps stay ok.
        assertEquals("ok ok ok warning warning warning ok", statuses(runs.get("utf8")));
        assertEquals("ok ok ok ok warning warning ok", statuses(runs.get("zeroed_texts")));
        assertEquals("ok ok ok ok warning ok ok", statuses(runs.get("unlisted")));
        assertFalse(String.valueOf(details(runs.get("unlisted"), 5).get("warnings")).contains(utf8));

        // The module's words in an exception, among the library's own Polish ones.
        Run unknown = probeMistakes("utf8", "--code", "INNY");
        Map<String, Object> doc = json(unknown);
        assertEquals("failed", step(doc, 5).get("status"));
        contains(String.valueOf(details(doc, 5).get("warnings")), "the module's words in the NativeException of"
                + " ImportFramework.filterKartexObjects (detailMessage): \"moduĹ‚u).\" is UTF-8 for \"modułu).\"");
    }

    // Entry points built with hidden visibility and no export: there, but not exported.
    @Test
    void entryPointsThatAreThereButNotExported() throws Exception {
        org.junit.jupiter.api.Assumptions.assumeTrue(haveFaulty());
        Run run = probeFaulty("hidden");
        assertEquals(1, run.exit, run.all());
        contains(run.out, "missing mandatory: EDIConnect", "EDIConnect, EDIDisconnect, EDIFree, EDIGetLastError, EDIVorn,"
                + " EDIFreeVornCookie, EDIVornGetObjects, EDIVornGetObjectsExt, EDIFreeVornGetObjects are in the module"
                + " but not exported", "Declare every entry point with VORN_MODULE_EXPORT");
        // A module that exports them says nothing of the kind.
        assertFalse(unwrapped(probeFaulty("slow").out).contains("not exported"));
    }

    // A slow module shows its progress by time; the running step shows its line with the time.
    @Test
    void aSlowStreamShowsItsProgressByTime() throws Exception {
        org.junit.jupiter.api.Assumptions.assumeTrue(haveFaulty() && haveScript());
        Run run = atTerminalRaw(Map.of(), null, "--dir", System.getProperty("probe.faulty.dir"), "--module",
                faulty("slow"), "--territory", "T");
        assertEquals(0, run.exit, run.all());
        // 12 objects at 150 ms: about 1.8 s, redrawn every 200 ms.
        Matcher m = Pattern.compile("\r 5  stream +running +[0-9.]+ ms  \\[[#.]+\\] ([0-9]+)/12 objects").matcher(run.out);
        List<Integer> seen = new ArrayList<>();
        while (m.find()) seen.add(Integer.parseInt(m.group(1)));
        assertTrue(seen.size() >= 5, "redrawn " + seen.size() + " times:\n" + run.out);
        assertTrue(seen.get(seen.size() - 1) > seen.get(0), seen.toString());
        contains(screen(run.out), "PUNKT in T: 12 objects (0 without content), 0 failed");
    }

    // A crash of the JVM leaves the running step on screen, and its report in the starting directory.
    @Test
    void aCrashLeavesItsStepOnScreenAndItsReportWhereTheProbeStarted() throws Exception {
        org.junit.jupiter.api.Assumptions.assumeTrue(haveFaulty());
        Path start = Files.createTempDirectory("probe-crash");
        try {
            List<Run> runs = new ArrayList<>();
            runs.add(run(List.of(System.getProperty("probe.launcher"), "--dir", System.getProperty("probe.faulty.dir"),
                    "--module", faulty("crash")), start.toFile(), SECRET, Map.of(CRASH_EXPECTED, "1"), null));
            if (haveScript()) {
                runs.add(atTerminalRaw(Map.of(CRASH_EXPECTED, "1"), start.toFile(), "--dir",
                        System.getProperty("probe.faulty.dir"), "--module", faulty("crash")));
            }
            for (Run run : runs) {
                assertTrue(run.exit != 0 && run.exit != 1 && run.exit != 2, "exit " + run.exit);
                Matcher m = Pattern.compile("its report is in (\\S+vornimp-probe-crash-[0-9]+\\.log)").matcher(run.all());
                assertTrue(m.find(), "where the report is");
                Path report = Path.of(m.group(1));
                assertEquals(start.toRealPath(), report.getParent().toRealPath());
                assertTrue(Files.isRegularFile(report));
                Files.delete(report);
            }
            if (runs.size() > 1) {
                String screen = screen(runs.get(1).out);
                assertTrue(Pattern.compile("(?m)^ 4  metadata        running").matcher(screen).find(),
                        "the step that crashed stays on screen");
            }
            // Without a terminal, standard error names the step.
            contains(runs.get(0).err, "probe: the JVM crashed in step 4 (metadata)");

            // Under --json, still one JSON document: not ok, the step that ran, where the report is;
            // the JVM's own words go to standard error.
            Run json = run(List.of(System.getProperty("probe.launcher"), "--json", "--dir",
                    System.getProperty("probe.faulty.dir"), "--module", faulty("crash")), start.toFile(), SECRET,
                    Map.of(CRASH_EXPECTED, "1"), null);
            assertTrue(json.exit != 0 && json.exit != 1 && json.exit != 2, "exit " + json.exit);
            Map<String, Object> doc = json(json);
            assertEquals(false, doc.get("ok"));
            Map<?, ?> crash = (Map<?, ?>) doc.get("crash");
            assertEquals(4.0, crash.get("step"));
            assertEquals("metadata", crash.get("name"));
            Path report = Path.of((String) crash.get("report"));
            assertEquals(start.toRealPath(), report.getParent().toRealPath());
            assertTrue(Files.isRegularFile(report));
            Files.delete(report);
            assertEquals("ok ok ok failed skipped skipped skipped", statuses(doc));
            assertEquals("the JVM crashed in step 4, metadata", step(doc, 5).get("summary"));
            contains(json.err, "A fatal error has been detected", "probe: the JVM crashed in step 4 (metadata)");
            assertFalse(json.all().contains(SECRET));
        } finally {
            try (var walk = Files.walk(start)) {
                walk.sorted(java.util.Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
    }

    // Causes an operator can act on, in plain English with the fix.
    @Test
    void causesAnOperatorCanActOn() throws Exception {
        Path file = Files.createTempFile("probe-not-a-directory", ".txt");
        try {
            List<String[]> cases = new ArrayList<>();
            cases.add(new String[] {"/nonexistent/modules", "site.so", "the directory /nonexistent/modules does not exist:"
                    + " give --dir the directory that holds the module"});
            cases.add(new String[] {file.toString(), "site.so", file + " is a file, not a directory"});
            cases.add(new String[] {System.getProperty("probe.sample.dir"), "nosuch.so", "there is no file nosuch.so in "});
            String beside = System.getProperty("probe.unloadable.beside", "");
            if (!beside.isEmpty()) {
                Path b = Path.of(System.getProperty("probe.unloadable.dir"), beside);
                cases.add(new String[] {b.getParent().toString(), b.getFileName().toString(),
                    "libunloadable_beside_lib.so lies next to the module, but Linux does not search the module's directory",
                    "on LD_LIBRARY_PATH", "run path of $ORIGIN"});
            }
            for (String[] c : cases) {
                Run run = probe("", "--dir", c[0], "--module", c[1]);
                assertEquals(1, run.exit, run.all());
                assertTrue(statuses(run.out).startsWith("ok FAILED"), run.out);
                for (int i = 2; i < c.length; i++) contains(run.out, c[i]);
            }
        } finally {
            Files.deleteIfExists(file);
        }
    }

    // A --library the JVM cannot load is said as plainly as a --dir or --module: missing, not a
    // library, of the other width.
    @Test
    void plainCausesOfALibraryThatDoesNotLoad() throws Exception {
        Path directory = Files.createTempDirectory("probe-library");
        try {
            List<String[]> cases = new ArrayList<>();
            cases.add(new String[] {"/nonexistent/libvornimp.so",
                "there is no file libvornimp.so in /nonexistent (no such directory): give --library the vornimp library"});
            cases.add(new String[] {directory.toString(), directory + " is a directory: give --library"});
            String unloadable = System.getProperty("probe.unloadable.dir");
            if (unloadable != null) {
                String text = System.getProperty("probe.unloadable.text");
                cases.add(new String[] {Path.of(unloadable, text).toString(),
                    text + " is not a library: neither an ELF nor a PE file: give --library the vornimp library"});
                String otherWidth = System.getProperty("probe.unloadable.otherwidth", "");
                if (!otherWidth.isEmpty()) {
                    String bits = System.getProperty("sun.arch.data.model");
                    String other = "64".equals(bits) ? "32" : "64";
                    cases.add(new String[] {Path.of(unloadable, otherWidth).toString(), "a " + other + "-bit library"
                            + " cannot load into a " + bits + "-bit JVM: run the probe with a " + other + "-bit JVM"});
                }
            }
            for (String[] c : cases) {
                Run text = probe(null, "--library", c[0]);
                assertEquals(1, text.exit, text.all());
                assertTrue(statuses(text.out).startsWith("FAILED skipped"), text.out);
                contains(text.out, c[1]);
                Map<String, Object> doc = json(probe(null, "--json", "--library", c[0]));
                contains(String.valueOf(details(doc, 1).get("cause")), c[1]);
                assertEquals("java.lang.UnsatisfiedLinkError", firstError(doc, 1).get("type"));
            }
        } finally {
            Files.deleteIfExists(directory);
        }
    }

    // Input is never swallowed: each case is an error or a warning naming its cause.
    @Test
    void inputIsNeverSwallowed() throws Exception {
        Object[][] warned = {
            {new String[] {"--codes", "BUDYNKI"}, 6, "warning", "the catalogue has no code BUDYNKI (it lists DZIALKA, BUDYNEK"},
            // The sample module refuses to list a code it does not know: the step fails, with the warning's cause.
            {new String[] {"--code", "BUDYNKI"}, 5, "failed", "the catalogue has no code BUDYNKI"},
            {new String[] {"--boundary", "5600,3600,5000,3000"}, 6, "warning",
                "boundary 1 is inverted (XMIN 5600 > XMAX 5000, YMIN 3600 > YMAX 3000)"},
        };
        for (Object[] w : warned) {
            List<String> args = new ArrayList<>(List.of((String[]) w[0]));
            args.add("--json");
            Map<String, Object> doc = json(probe(null, args.toArray(new String[0])));
            int number = (Integer) w[1];
            assertEquals(w[2], step(doc, number).get("status"), String.join(" ", (String[]) w[0]));
            contains(String.valueOf(details(doc, number).get("warnings")), (String) w[3]);
        }
        // An unwritable picture fails the step.
        Run svg = probe(null, "--svg", "/nonexistent/dir/map.svg");
        assertEquals(1, svg.exit, svg.all());
        contains(svg.out, "the picture could not be written to /nonexistent/dir/map.svg: its directory does not exist");
        // A failed query: neither objects nor statistics, although the module set both.
        if (haveFaulty()) {
            Run map = probeFaulty("map", "--boundary", "all");
            assertEquals(1, map.exit, map.all());
            contains(map.out, "objects: not available (the query failed)", "statistics: not available (the query failed)",
                    "Zapytanie przerwane po pierwszym obiekcie.");
            assertFalse(map.out.contains("s0=7"), map.out);
            Map<?, ?> details = details(json(probeFaulty("map", "--json", "--boundary", "all")), 6);
            assertEquals(null, details.get("statistics"));
        }
    }

    // At the end the library's counters, as its MBean shows them, over the whole run; or, where
    // the library registered no MBean (here: no platform MBean server can be made), why not.
    @Test
    void theLibrarysCountersAtTheEnd() throws Exception {
        Run json = probe(null, "--json", "--definitions", "0");
        assertEquals(0, json.exit, json.all());
        @SuppressWarnings("unchecked")
        Map<String, Object> counters = (Map<String, Object>) json(json).get("counters");
        assertEquals("vornimp:type=Library", counters.get("mbean"), json.out);
        @SuppressWarnings("unchecked")
        Map<String, Object> values = (Map<String, Object>) counters.get("values");
        // The sample's stream: 324 objects listed (4 of them without content, built all the
        // same), 3 whose fetch fails; its map query: 100 objects.
        assertEquals(324.0 - 3, (Double) values.get("StreamObjectsBuiltInJava")
                + (Double) values.get("StreamObjectsBuiltThroughJni"), json.out);
        assertEquals(100.0, (Double) values.get("MapObjectsBuiltInJava") + (Double) values.get("MapObjectsBuiltThroughJni"),
                json.out);
        assertEquals(1.0, values.get("StreamsStarted"), json.out);
        assertEquals(1.0, values.get("StreamsEnded"), json.out);
        assertEquals(3.0, values.get("ModuleCallsFailed"), json.out);
        Run text = probe(null, "--definitions", "0");
        contains(text.out, "library counters (MBean vornimp:type=Library):");
        assertTrue(Pattern.compile("\\n      StreamsStarted +1\\n").matcher(text.out).find(), text.out);

        String options = (System.getProperty("probe.javaOptions", "")
                + " -Djavax.management.builder.initial=vorn.NoSuchBuilder").trim();
        Run none = run(List.of(System.getProperty("probe.launcher"), "--definitions", "0"), null, null,
                Map.of("VORNIMP_PROBE_JAVA_OPTIONS", options), null);
        assertEquals(0, none.exit, none.all());
        contains(none.out, "library counters: none: the library registered no MBean (the MBean cannot be registered"
                + " with the platform MBean server: javax.management.JMRuntimeException: Failed to load"
                + " MBeanServerBuilder class vorn.NoSuchBuilder");
    }

    // The first step says how objects are built, who chose that and why, in the library's words
    // when it gives them (its three properties) and from outside when it does not.
    @Test
    void theLoadStepSaysWhoChoseTheBuilderAndWhy() throws Exception {
        String[] given = {"", "-Dvornimp.objectBuilder.path=jni -Dvornimp.objectBuilder.chosenBy=check"
                + " -Dvornimp.objectBuilder.reason=class_X_is_not_public"};
        for (String options : given) {
            String all = (System.getProperty("probe.javaOptions", "") + " " + options).trim();
            Run run = run(List.of(System.getProperty("probe.launcher")), null, null,
                    Map.of("VORNIMP_PROBE_JAVA_OPTIONS", all), null);
            Run json = run(List.of(System.getProperty("probe.launcher"), "--json"), null, null,
                    Map.of("VORNIMP_PROBE_JAVA_OPTIONS", all), null);
            Map<?, ?> said = (Map<?, ?>) details(json(json), 1).get("objectBuilder");
            // The library's load may set the properties itself: the report follows what they say.
            if (said.get("chosenBy") == null) {
                contains(run.out, "-Dvornimp.objectBuilder unset; the library did not say who chose the path or why");
            } else {
                contains(run.out, "chosen by " + ("check".equals(said.get("chosenBy")) ? "the check at load" : "the property")
                        + ": " + said.get("reason"));
                assertEquals("java".equals(said.get("path")) ? "in Java by the library's builder"
                        : "through JNI, one call per object", details(json(json), 1).get("objectBuilding"));
            }
        }
    }

    // The server's own classes in place of the library's copies: what they do not offer is named.
    @Test
    void theServersOwnClasses() throws Exception {
        Path tree = Files.createTempDirectory("probe-server-classes");
        try {
            Path source = tree.resolve("src/vorn/admin/extimp/meta/CodeInfo.java");
            Files.createDirectories(source.getParent());
            // A plain data holder as a server has it: identity equality, its own field names, one getter.
            Files.writeString(source, """
                    package vorn.admin.extimp.meta;

                    public class CodeInfo {
                        private final String code;
                        private final int kind;

                        public CodeInfo(String text1, int number2, String text3, int number4, String text5,
                                String text6, int number7, int number8) {
                            this.code = text1;
                            this.kind = number2;
                        }

                        public String getText1() { return code; }
                    }
                    """);
            Path classes = tree.resolve("classes");
            javax.tools.JavaCompiler javac = javax.tools.ToolProvider.getSystemJavaCompiler();
            org.junit.jupiter.api.Assumptions.assumeTrue(javac != null);
            assertEquals(0, javac.run(null, null, null, "-d", classes.toString(), source.toString()));
            String jars = classes + ":" + System.getProperty("probe.vornimpJar");
            Run run = probe(null, "--classpath", jars);
            assertEquals(0, run.exit, run.all());
            contains(run.out, "the server's classes: " + jars, "not shown: the classes in use have no CodeInfo.getNumber2()",
                    "(the server's classes from --classpath)", "BUDYNEK in CENTRUM: 324 objects");
            assertTrue(Pattern.compile("BUDYNEK\\s+\\?\\s+\\?").matcher(run.out).find(), run.out);
        } finally {
            try (var walk = Files.walk(tree)) {
                walk.sorted(java.util.Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
    }

    @Test
    void theRepeatedStreamReportsItsMedian() throws Exception {
        Run run = probe(null, "--repeat", "3", "--failures", "2");
        assertEquals(0, run.exit, run.all());
        contains(run.out, "(median of 3 passes)", "3 of 324 objects failed (the first 2 in the list shown)");
        // The list is fetched last to first: the first failed ones of the list are shown, in its order.
        int first = run.out.indexOf("CEN-BUDYNEK-0");
        Matcher m = Pattern.compile("identyfikatorze (CEN-BUDYNEK-[0-9]+)").matcher(run.out);
        List<String> shown = new ArrayList<>();
        while (m.find()) shown.add(m.group(1));
        assertEquals(2, shown.size(), run.out);
        assertTrue(first >= 0 && shown.get(0).compareTo(shown.get(1)) < 0, shown.toString());
    }

    // The second sample, written from the header and the module writer's page: every step passes,
    // in each store kind; its status-2 object streams without content; command 8 is not offered.
    @Test
    void theMinimalSamplePassesEveryStep() throws Exception {
        for (String store : List.of("kartex", "data", "zento")) {
            Run run = probe("", "--json", "--dir", System.getProperty("probe.minimal.dir"), "--module",
                    System.getProperty("probe.minimal.module"), "--territory", "T1", "--store", store,
                    "--boundary", "0,0,1000,1000");
            assertEquals(0, run.exit, run.all());
            Map<String, Object> doc = json(run);
            assertEquals("ok ok ok ok ok ok ok", statuses(doc), run.out);
            assertEquals(2, ((List<?>) details(doc, 4).get("codes")).size());
            assertEquals(3.0, details(doc, 5).get("count"));
            assertEquals(1.0, details(doc, 5).get("withoutContent"));
            assertEquals(Map.of("PUNKT", 4.0), details(doc, 6).get("byCode"));
        }
    }

    @Test
    void helpAndWrongCommandLines() throws Exception {
        Run help = probe(null, "--help");
        assertEquals(0, help.exit, help.all());
        for (String option : List.of("--library", "--dir", "--module", "--login-env", "--ask-login", "--definitions",
                "--code", "--territory", "--flag", "--parameter", "--store", "--repeat", "--failures", "--strict",
                "--boundary", "--codes", "--query", "--mode", "--json", "--svg", "--no-progress", "--help", "VORNIMP_LOGIN",
                "\"all\": no boundaries\n                         (everywhere)")) {
            contains(help.out, option);
        }
        // The help numbers and names the steps as the report does, in the report's columns.
        Map<String, Object> doc = json(probe(null, "--json", "--definitions", "0"));
        List<?> steps = (List<?>) doc.get("steps");
        List<String> listed = new ArrayList<>();
        for (String line : help.out.split("\n")) if (line.matches(" ?[0-9]  .*")) listed.add(line.substring(0, 20));
        List<String> reported = new ArrayList<>();
        for (Object step : steps) {
            Map<?, ?> m = (Map<?, ?>) step;
            reported.add(String.format("%2d  %-15s ", ((Double) m.get("number")).intValue(), m.get("name")));
        }
        assertEquals(reported, listed, help.out);
        String[][] wrong = {
            {"--bogus", "unknown option --bogus"},
            {"--boundary", "1,2", "--boundary takes"},
            {"--repeat", "0", "--repeat takes a number of at least 1"},
            {"--store", "other", "--store takes"},
            {"--dir", "/tmp", "give both --dir and --module"},
            {"--code", "needs a value"},
            {"--codes", "--json", "--codes needs a value, but the next argument is the option --json"},
            {"--svg", "--" + SECRET, "--svg needs a value, but the next argument is an option (not shown)"},
            // A login typed in the wrong place is never repeated.
            {"password=" + SECRET, "unexpected argument 1 (not shown)"},
            {"--json", SECRET, "unexpected argument 2 (not shown)"},
            {"--no-progress", "-" + SECRET, "unexpected argument 2 (not shown)"},
            {"--bogus=" + SECRET, "unknown option --bogus"},
        };
        Run testAll = run(List.of(Path.of(System.getProperty("probe.source"), "tools/test-all").toString(), "--help"),
                null, null, Map.of(), null);
        assertEquals(0, testAll.exit, testAll.all());
        contains(testAll.out, "Usage: tools/test-all [LANE...]", "default", "linux32", "asan", "tsan", "release", "windows");
        Run noLane = run(List.of(Path.of(System.getProperty("probe.source"), "tools/test-all").toString(), "nolane"),
                null, null, Map.of(), null);
        assertEquals(2, noLane.exit, noLane.all());
        for (String[] w : wrong) {
            String[] args = java.util.Arrays.copyOf(w, w.length - 1);
            Run run = probe(null, args);
            assertEquals(2, run.exit, run.all());
            contains(run.err, w[w.length - 1]);
            assertEquals("", run.out);
            assertFalse(run.err.contains(SECRET), run.err);
        }
    }
}

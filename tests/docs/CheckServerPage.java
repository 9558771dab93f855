import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.TreeSet;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;

/**
 * Holds docs/server.md to the library, so that what it tells the server's developers cannot drift:
 * its tables of the classes the library constructs and of its exception are exactly what the
 * program TABLES prints from the library's own definitions; its list of fields names the fields the
 * library's sources look up; its list of natives, those the sources define, each declared as the
 * Java copies in java/ declare it; its system properties, those the sources name.
 *
 * <pre>java CheckServerPage.java TABLES SOURCE_DIR [--update]</pre>
 *
 * --update rewrites the generated tables of the page (the other lists are written by hand).
 */
public final class CheckServerPage {
    private final List<String> problems = new ArrayList<>();
    private final Path source;
    private String page;

    private CheckServerPage(Path source) throws IOException {
        this.source = source;
        this.page = Files.readString(source.resolve("docs/server.md"), StandardCharsets.UTF_8);
    }

    public static void main(String[] args) throws Exception {
        if (args.length < 2) {
            System.err.println("usage: java CheckServerPage.java TABLES SOURCE_DIR [--update]");
            System.exit(2);
        }
        boolean update = args.length > 2 && args[2].equals("--update");
        CheckServerPage check = new CheckServerPage(Path.of(args[1]));
        check.generated(run(args[0]), update);
        check.fields();
        check.natives();
        check.properties();
        if (update) Files.writeString(check.source.resolve("docs/server.md"), check.page, StandardCharsets.UTF_8);
        if (!check.problems.isEmpty()) {
            System.err.println("docs/server.md does not say what the library does:");
            for (String p : check.problems) System.err.println("- " + p);
            System.exit(1);
        }
        System.out.println("docs/server.md agrees with the library" + (update ? " (tables rewritten)" : ""));
    }

    private static String run(String program) throws IOException, InterruptedException {
        Process p = new ProcessBuilder(program).redirectErrorStream(true).start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (p.waitFor() != 0) throw new IOException(program + " failed:\n" + out);
        return out;
    }

    // ---- The generated tables ------------------------------------------------------------------

    /** Each block of {@code tables}, from its BEGIN line to its END line, stands in the page as it is. */
    private void generated(String tables, boolean update) {
        Matcher block = Pattern.compile("(?ms)^(<!-- BEGIN [^\n]*-->)\n.*?^(<!-- END [^\n]*-->)$").matcher(tables);
        int blocks = 0;
        while (block.find()) {
            blocks++;
            String begin = block.group(1);
            String end = block.group(2);
            int from = page.indexOf(begin);
            int to = from < 0 ? -1 : page.indexOf(end, from);
            if (from < 0 || to < 0) {
                problems.add("the page lacks the lines \"" + begin + "\" and \"" + end + "\" around its table");
                continue;
            }
            String shown = page.substring(from, to + end.length());
            if (shown.equals(block.group())) continue;
            if (update) {
                page = page.substring(0, from) + block.group() + page.substring(to + end.length());
            } else {
                problems.add("the table after \"" + begin + "\" is not the library's (rewrite it with the"
                        + " update of the server-page test: cmake --build BUILD --target update-server-page);"
                        + " the library's:\n" + block.group());
            }
        }
        if (blocks == 0) problems.add("the tables program printed no table");
    }

    // ---- Fields ------------------------------------------------------------------------------------

    private static final Map<String, String> TYPES = Map.of("double", "D", "byte", "B", "int", "I", "long", "J",
            "boolean", "Z", "String", "Ljava/lang/String;");

    private void fields() throws IOException {
        TreeSet<String> onThePage = new TreeSet<>();
        for (String[] row : table("| class | field | type | read or written |")) {
            String type = TYPES.get(unquoted(row[2]));
            Matcher range = Pattern.compile("`(\\w*?)(\\d+)` to `\\w*?(\\d+)`").matcher(row[1]);
            if (range.matches()) {
                for (int i = Integer.parseInt(range.group(2)); i <= Integer.parseInt(range.group(3)); i++) {
                    onThePage.add(range.group(1) + i + " " + type);
                }
            } else {
                onThePage.add(unquoted(row[1]) + " " + type);
            }
        }
        TreeSet<String> inTheSources = new TreeSet<>();
        Pattern byName = Pattern.compile("GetFieldID\\(\\s*[^,]+,\\s*\"(\\w+)\"\\s*,\\s*\"([^\"]+)\"\\s*\\)");
        Pattern byArray = Pattern.compile("GetFieldID\\(\\s*[^,]+,\\s*(\\w+)\\[\\w+\\]\\s*,\\s*\"([^\"]+)\"\\s*\\)");
        for (Path file : sources()) {
            String text = Files.readString(file, StandardCharsets.UTF_8);
            Matcher m = byName.matcher(text);
            while (m.find()) inTheSources.add(m.group(1) + " " + m.group(2));
            m = byArray.matcher(text);
            while (m.find()) {
                Matcher array = Pattern.compile(Pattern.quote(m.group(1)) + "\\[\\w*\\]\\s*=\\s*\\{([^}]*)\\}").matcher(text);
                if (!array.find()) {
                    problems.add(source.relativize(file) + " looks fields up by the names in " + m.group(1)
                            + ", which this check cannot find");
                    continue;
                }
                Matcher name = Pattern.compile("\"(\\w+)\"").matcher(array.group(1));
                while (name.find()) inTheSources.add(name.group(1) + " " + m.group(2));
            }
        }
        compare("fields (name and JNI type)", onThePage, inTheSources);
    }

    // ---- Natives -----------------------------------------------------------------------------------

    private void natives() throws IOException {
        Map<String, String> onThePage = new TreeMap<>();
        for (String[] row : table("| class | declaration |")) {
            String className = unquoted(row[0]);
            String declaration = unquoted(row[1]);
            onThePage.put(simple(className) + "." + methodOf(declaration), declaration);
            Path copy = source.resolve("java/src/" + className.replace('.', '/') + ".java");
            String declared = Files.exists(copy) ? declarationIn(copy, methodOf(declaration)) : null;
            if (declared == null) {
                problems.add("java/src has no native " + methodOf(declaration) + " in " + className);
            } else if (!declared.equals(declaration)) {
                problems.add(className + " declares \"" + declared + "\", the page \"" + declaration + "\"");
            }
        }
        TreeSet<String> inTheSources = new TreeSet<>();
        Pattern defined = Pattern.compile("VORNIMP_NATIVE\\(\\s*\\w+\\s*,\\s*(\\w+)\\s*,\\s*(\\w+)\\s*\\)");
        for (Path file : sources()) {
            Matcher m = defined.matcher(Files.readString(file, StandardCharsets.UTF_8));
            while (m.find()) {
                if (!file.getFileName().toString().equals("native_definition.h")) {
                    inTheSources.add(m.group(1) + "." + m.group(2));
                }
            }
        }
        compare("natives (class and method)", new TreeSet<>(onThePage.keySet()), inTheSources);
    }

    /** The declaration of native {@code method} in a Java file, without access modifiers, one space apart. */
    private static String declarationIn(Path file, String method) throws IOException {
        String text = Files.readString(file, StandardCharsets.UTF_8);
        Matcher m = Pattern.compile("((?:(?:public|protected|private|static|final|synchronized)\\s+)*native\\s+[^;]+?\\b"
                + Pattern.quote(method) + "\\s*\\([^)]*\\))\\s*;").matcher(text);
        if (!m.find()) return null;
        return m.group(1).replaceAll("\\b(public|protected|private)\\s+", "").replaceAll("\\s+", " ")
                .replace("( ", "(").replace(" )", ")").trim();
    }

    private static String methodOf(String declaration) {
        Matcher m = Pattern.compile("(\\w+)\\s*\\(").matcher(declaration);
        return m.find() ? m.group(1) : declaration;
    }

    // ---- System properties ----------------------------------------------------------------------

    private void properties() throws IOException {
        TreeSet<String> onThePage = new TreeSet<>();
        for (String header : List.of("| property | values | what it does |", "| property | value |")) {
            for (String[] row : table(header)) onThePage.add(unquoted(row[0]));
        }
        TreeSet<String> inTheSources = new TreeSet<>();
        Pattern property = Pattern.compile("\"(vornimp(?:\\.[a-z][A-Za-z]*)+)\"");
        for (Path file : sources()) {
            Matcher m = property.matcher(Files.readString(file, StandardCharsets.UTF_8));
            while (m.find()) inTheSources.add(m.group(1));
        }
        compare("system properties", onThePage, inTheSources);
    }

    // ---- Helpers --------------------------------------------------------------------------------

    private List<Path> sources() throws IOException {
        try (Stream<Path> files = Files.walk(source.resolve("src"))) {
            return files.filter(f -> f.toString().endsWith(".cpp") || f.toString().endsWith(".h")).sorted().toList();
        }
    }

    /** The rows of the page's table under {@code header}, cell by cell; none when there is no such table. */
    private List<String[]> table(String header) {
        List<String[]> rows = new ArrayList<>();
        int at = page.indexOf("\n" + header + "\n");
        if (at < 0) {
            problems.add("the page has no table \"" + header + "\"");
            return rows;
        }
        String[] lines = page.substring(at + header.length() + 2).split("\n");
        for (int i = 1; i < lines.length && lines[i].startsWith("|"); i++) {
            String line = lines[i].trim();
            String[] cells = line.substring(1, line.length() - 1).split("\\|", -1);
            for (int k = 0; k < cells.length; k++) cells[k] = cells[k].trim();
            rows.add(cells);
        }
        return rows;
    }

    private void compare(String what, TreeSet<String> onThePage, TreeSet<String> inTheSources) {
        TreeSet<String> missing = new TreeSet<>(inTheSources);
        missing.removeAll(onThePage);
        TreeSet<String> extra = new TreeSet<>(onThePage);
        extra.removeAll(inTheSources);
        if (!missing.isEmpty()) problems.add(what + " the library uses but the page does not list: " + missing);
        if (!extra.isEmpty()) problems.add(what + " the page lists but the library does not use: " + extra);
    }

    private static String unquoted(String cell) {
        return cell.replace("`", "").trim();
    }

    private static String simple(String className) {
        return className.substring(className.lastIndexOf('.') + 1);
    }
}

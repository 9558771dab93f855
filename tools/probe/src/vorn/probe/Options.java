package vorn.probe;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/** The probe's command line. */
final class Options {
    /** A boundary of a map query: corners and flag, as a TFlaggedBoundary takes them. */
    record Boundary(double xMin, double yMin, double xMax, double yMax, byte flag) {}

    String library = System.getProperty("vornimp.library", "");
    String directory;
    String module;
    String code;
    String territory;
    boolean flag;
    int parameter;
    String store = "kartex";
    int repeat = 1;
    final List<Boundary> boundaries = new ArrayList<>();
    boolean allBoundaries;
    List<String> codes;
    String query = "";
    int mode;
    int definitions = 3;
    int failures = 5;
    boolean json;
    String svg;
    /** The server's own classes the launcher put in place of the library's copies (null: none). */
    String classpath = System.getProperty("vornimp.probe.serverClasses") == null
            || System.getProperty("vornimp.probe.serverClasses").isEmpty() ? null
            : System.getProperty("vornimp.probe.serverClasses");
    boolean progress = true;
    boolean strict;
    String loginVariable = "VORNIMP_LOGIN";
    boolean loginVariableGiven;
    boolean askLogin;
    boolean help;
    /** The width of the text report: the terminal's (the launcher tells it), or 80. */
    int columns = columns();

    /**
     * True when an empty login opens the sample database: the module is a sample module (by its
     * name) with its database next to it.
     */
    boolean emptyLoginOpensSampleDatabase() {
        String file = Path.of(module).getFileName().toString();
        int dot = file.lastIndexOf('.');
        return (dot > 0 ? file.substring(0, dot) : file).equals("samplemodule")
                && java.nio.file.Files.isRegularFile(Path.of(directory).resolve(module).resolveSibling("sample.db"));
    }

    /** True when the probe runs against the sample module of this build. */
    boolean sample;
    String sampleDirectory = System.getProperty("vornimp.probe.sampleDir", "");
    String sampleModule = System.getProperty("vornimp.probe.sampleModule", "");

    /** The command's name in messages: the installed launcher's, or the build's. */
    static final String NAME = System.getProperty("vornimp.probe.name", "probe");

    /** The help text: the build's probe has a sample module to check, the installed one has none. */
    static String usage() {
        boolean hasSample = !System.getProperty("vornimp.probe.sampleDir", "").isEmpty()
                && !System.getProperty("vornimp.probe.sampleModule", "").isEmpty();
        String library = hasSample ? "the one of this build" : "the installed one";
        String what = hasSample
                ? "Without options the\nprobe checks the sample module and its sample database of this build."
                : "Give the module to\ncheck with --dir and --module.";
        return """
                Usage: %1$s [options]

                Checks an installation of the vornimp library and an import module, step by step:
                %10$s
                and shows at the end what the library counted meanwhile (its MBean's counters).
                Every failure is shown with the five fields of its NativeException; the exit status is
                0 when no step failed, 1 when one did, 2 for a wrong command line. %2$s

                The login text is read from the environment variable VORNIMP_LOGIN (see --login-env),
                or asked for at the terminal (--ask-login, or when the variable is unset%3$s).
                It is never taken from the command line and never shown.

                Module:
                  --library FILE         the vornimp library (default: %4$s)
                  --dir DIR              the module's directory%5$s
                  --module FILE          the module's file name%6$s
                  --login-env NAME       the environment variable that holds the login text
                  --ask-login            ask for the login text at the terminal
                Metadata:
                  --definitions N        how many codes of the catalogue to show definitions of (3)
                Stream:
                  --code CODE            the object code (%7$sthe first in the catalogue)
                  --territory NAME       the territory (%8$srequired for the stream)
                  --flag                 set the stream request's flag
                  --parameter N          the stream request's number (0)
                  --store KIND           kartex (KartexObject), data (ObjectData and its parts),
                                         zento (ZentoObject); default kartex
                  --repeat N             stream N times, report every pass and the median (1)
                  --failures N           how many failed objects to show (5)
                  --strict               a failed object fails the step (else it is a warning)
                Map query:
                  --boundary XMIN,YMIN,XMAX,YMAX[,FLAG]
                                         a boundary; may be repeated; "all": no boundaries
                                         (everywhere)%9$s
                  --codes CODE,CODE      the codes (default: the stream's code)
                  --query TEXT           the query text (default empty)
                  --mode N               the query mode (0)
                Output:
                  --json                 print one JSON document instead of the text report
                  --svg FILE             write the map query's objects to FILE as an SVG picture
                  --classpath JARS       the server's own classes (JARS: jar files or directories,
                                         separated by :) in place of the library's copies
                  --no-progress          no line of the running step (elapsed time, progress)
                  --help                 this text
                """.formatted(NAME, what,
                hasSample ? "\nand the module is not the sample" : "", library,
                hasSample ? " (default: the sample module's)" : "",
                hasSample ? " (default: the sample module)" : "",
                hasSample ? "sample: BUDYNEK; else " : "default: ",
                hasSample ? "sample: CENTRUM; else " : "",
                hasSample ? "; sample: the south-west corner\n                         of CENTRUM" : "",
                steps());
    }

    /** The steps as the report numbers and names them (its step lines' columns), one a line. */
    private static String steps() {
        StringBuilder s = new StringBuilder();
        for (int i = 0; i < Probe.STEPS.size(); i++) {
            String[] step = Probe.STEPS.get(i);
            s.append(i == 0 ? "" : "\n").append(String.format("%2d  %-15s %s", i + 1, step[0], step[1]));
        }
        return s.toString();
    }

    /** The terminal's width as the launcher told it, or 80. */
    static int columnsOfTerminal() {
        return COLUMNS;
    }

    private static final int COLUMNS = columns();

    private static int columns() {
        String told = System.getProperty("vornimp.probe.columns", "");
        if (told.isEmpty() && System.console() != null) told = String.valueOf(System.getenv("COLUMNS"));
        try {
            int n = Integer.parseInt(told.trim());
            if (n >= 40) return n;
        } catch (NumberFormatException e) {
            // Not told: not a terminal, or one that does not say.
        }
        return 80;
    }

    static final class UsageException extends Exception {
        private static final long serialVersionUID = 1L;

        UsageException(String message) {
            super(message);
        }
    }

    static Options parse(String[] args) throws UsageException {
        Options o = new Options();
        for (int i = 0; i < args.length; i++) {
            String arg = args[i];
            String value = null;
            int eq = arg.indexOf('=');
            if (arg.startsWith("--") && eq > 0) {
                value = arg.substring(eq + 1);
                arg = arg.substring(0, eq);
            }
            switch (arg) {
                case "--help", "-h" -> o.help = true;
                case "--json" -> o.json = true;
                case "--no-progress" -> o.progress = false;
                case "--flag" -> o.flag = true;
                case "--strict" -> o.strict = true;
                case "--ask-login" -> o.askLogin = true;
                default -> {
                    // Anything but an option may be a secret typed in the wrong place: never repeated.
                    if (!arg.startsWith("--")) throw new UsageException("unexpected argument " + (i + 1) + " (not shown)");
                    if (value == null) {
                        if (i + 1 >= args.length || !isValued(arg)) {
                            throw new UsageException(isValued(arg) ? arg + " needs a value" : "unknown option " + arg);
                        }
                        value = args[++i];
                        // An option where the value belongs: the value was forgotten.
                        if (value.startsWith("--") && value.length() > 2) {
                            String named = value.contains("=") ? value.substring(0, value.indexOf('=')) : value;
                            throw new UsageException(arg + " needs a value, but the next argument is "
                                    + (isValued(named) || isFlag(named) ? "the option " + named
                                            : "an option (not shown)")
                                    + "; to give a value that starts with --, write " + arg + "=VALUE");
                        }
                    }
                    o.set(arg, value);
                }
            }
        }
        if (o.help) return o;
        o.sample = o.directory == null && o.module == null;
        if (o.sample) {
            if (o.sampleDirectory.isEmpty() || o.sampleModule.isEmpty()) {
                throw new UsageException("give --dir and --module: the module to check");
            }
            o.directory = o.sampleDirectory;
            o.module = o.sampleModule;
            if (o.code == null) o.code = "BUDYNEK";
            if (o.territory == null) o.territory = "CENTRUM";
            if (o.boundaries.isEmpty() && !o.allBoundaries) {
                o.boundaries.add(new Boundary(5000, 3000, 5600, 3600, (byte) 0));
            }
        } else if (o.directory == null || o.module == null) {
            throw new UsageException("give both --dir and --module (or neither, for the sample module)");
        }
        if (o.library.isEmpty()) throw new UsageException("give --library: this build names no library");
        // Loading a module makes its directory the process's working directory, so a relative
        // directory would name another place at the next load.
        o.directory = Path.of(o.directory).toAbsolutePath().normalize().toString();
        return o;
    }

    private static boolean isFlag(String arg) {
        return List.of("--help", "--json", "--no-progress", "--flag", "--strict", "--ask-login").contains(arg);
    }

    private static boolean isValued(String arg) {
        return switch (arg) {
            case "--library", "--dir", "--module", "--code", "--territory", "--parameter", "--store",
                    "--repeat", "--boundary", "--codes", "--query", "--mode", "--definitions", "--failures",
                    "--login-env", "--svg", "--classpath" -> true;
            default -> false;
        };
    }

    private void set(String option, String value) throws UsageException {
        switch (option) {
            case "--library" -> library = value;
            case "--dir" -> directory = value;
            case "--module" -> module = value;
            case "--code" -> code = value;
            case "--territory" -> territory = value;
            case "--parameter" -> parameter = number(option, value, Integer.MIN_VALUE);
            case "--store" -> {
                if (!List.of("kartex", "data", "zento").contains(value)) {
                    throw new UsageException("--store takes kartex, data or zento");
                }
                store = value;
            }
            case "--repeat" -> repeat = number(option, value, 1);
            case "--boundary" -> boundary(value);
            case "--codes" -> codes = value.isEmpty() ? List.of() : List.of(value.split(","));
            case "--query" -> query = value;
            case "--mode" -> mode = number(option, value, Integer.MIN_VALUE);
            case "--definitions" -> definitions = number(option, value, 0);
            case "--failures" -> failures = number(option, value, 0);
            case "--svg" -> svg = value;
            // The launcher has put these classes in place already; here it only checks the value.
            case "--classpath" -> {
                if (value.isEmpty()) throw new UsageException("--classpath takes jar files or directories");
            }
            case "--login-env" -> {
                loginVariable = value;
                loginVariableGiven = true;
            }
            default -> throw new UsageException("unknown option " + option);
        }
    }

    private void boundary(String value) throws UsageException {
        if (value.equals("all")) {
            allBoundaries = true;
            return;
        }
        String[] parts = value.split(",");
        if (parts.length != 4 && parts.length != 5) {
            throw new UsageException("--boundary takes XMIN,YMIN,XMAX,YMAX[,FLAG] or all");
        }
        try {
            double[] d = new double[4];
            for (int i = 0; i < 4; i++) d[i] = Double.parseDouble(parts[i].trim());
            byte flag = parts.length == 5 ? Byte.parseByte(parts[4].trim()) : 0;
            boundaries.add(new Boundary(d[0], d[1], d[2], d[3], flag));
        } catch (NumberFormatException e) {
            throw new UsageException("--boundary takes numbers: " + value);
        }
    }

    private static int number(String option, String value, int least) throws UsageException {
        try {
            int n = Integer.parseInt(value.trim());
            if (n < least) throw new UsageException(option + " takes a number of at least " + least);
            return n;
        } catch (NumberFormatException e) {
            throw new UsageException(option + " takes a whole number: " + value);
        }
    }
}

package vorn.bench.load;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * How long {@code System.load} of the library takes, with the server's classes of every setup: a
 * fresh JVM for every load ({@link LoadOnce}), the variants interleaved (each launch round starts
 * with another one), medians over the launches with the lowest and highest value, and ratios
 * against the first library and against the ordinary setup of the same library.
 *
 * <p>A variant is one library and one setup. Options:
 * <ul>
 * <li>{@code --launches N}: launches of every variant (9)
 * <li>{@code --library LABEL=FILE}: a library to measure, repeatable; the first is the baseline
 * (default: vornimp.library, labelled "library")
 * <li>{@code --setup LABEL=PATH=CLASSPATH}: the server's classes (a class path) and the path the
 * library must choose with them ({@code java} or {@code jni}), repeatable; the first is the
 * ordinary one
 * <li>{@code --java FILE}: the java of the launches (default: this JVM's)
 * <li>{@code --jvm-option OPTION}: passed to every launch, repeatable
 * <li>{@code --quick}: one launch (a check that everything works)
 * </ul>
 * A launch fails when its JVM fails or the library chooses another path than its setup's; the
 * exit status is then 1.
 */
public final class LoadBench {
    private LoadBench() {}

    private static final class Variant {
        final String library;
        final String libraryFile;
        final String setup;
        final String expectedPath;
        final String classPath;
        final List<Double> millis = new ArrayList<>();
        String reason = "";

        Variant(String[] library, String[] setup) {
            this.library = library[0];
            this.libraryFile = library[1];
            this.setup = setup[0];
            this.expectedPath = setup[1];
            this.classPath = setup[2];
        }
    }

    public static void main(String[] args) throws Exception {
        int launches = 9;
        List<String[]> libraries = new ArrayList<>();
        List<String[]> setups = new ArrayList<>();
        String java = Paths.get(System.getProperty("java.home"), "bin", "java").toString();
        List<String> jvmOptions = new ArrayList<>();
        for (int i = 0; i < args.length; i++) {
            switch (args[i]) {
                case "--launches": launches = Integer.parseInt(args[++i]); break;
                case "--library": {
                    String[] library = split(args[++i], 2, "--library LABEL=FILE");
                    library[1] = Paths.get(library[1]).toAbsolutePath().toString();
                    libraries.add(library);
                    break;
                }
                case "--setup": setups.add(split(args[++i], 3, "--setup LABEL=PATH=CLASSPATH")); break;
                case "--java": java = args[++i]; break;
                case "--jvm-option": jvmOptions.add(args[++i]); break;
                case "--quick": launches = 1; break;
                default: throw new IllegalArgumentException("unknown argument " + args[i]);
            }
        }
        if (libraries.isEmpty()) libraries.add(new String[] {"library", System.getProperty("vornimp.library")});
        if (setups.isEmpty()) throw new IllegalArgumentException("no --setup");
        List<Variant> variants = new ArrayList<>();
        for (String[] setup : setups)
            for (String[] library : libraries) variants.add(new Variant(library, setup));

        System.out.printf(Locale.ROOT, "System.load: %d launch(es) of %d variant(s), interleaved%n", launches,
                variants.size());
        int failed = 0;
        for (int launch = 0; launch < launches; launch++) {
            for (int k = 0; k < variants.size(); k++) {
                Variant v = variants.get((k + launch) % variants.size());
                if (!launch(java, jvmOptions, v)) failed++;
            }
        }
        summary(variants, libraries, setups, launches);
        if (failed > 0) {
            System.out.println("FAILED: " + failed + " launch(es) failed");
            System.exit(1);
        }
    }

    private static String[] split(String text, int parts, String usage) {
        String[] split = text.split("=", parts);
        if (split.length != parts) throw new IllegalArgumentException(usage);
        return split;
    }

    /** One JVM, one load: its time noted; false when it failed or chose another path. */
    private static boolean launch(String java, List<String> jvmOptions, Variant v)
            throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        command.add(java);
        command.addAll(jvmOptions);
        command.add("-Dvornimp.library=" + v.libraryFile);
        command.add("-cp");
        command.add(v.classPath + ":" + System.getProperty("java.class.path"));
        command.add(LoadOnce.class.getName());
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        StringBuilder text = new StringBuilder();
        String[] load = null;
        try (BufferedReader out = new BufferedReader(
                new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
            for (String line; (line = out.readLine()) != null; ) {
                if (line.startsWith("@load\t")) load = line.split("\t", 4);
                else text.append("  | ").append(line).append('\n');
            }
        }
        int status = process.waitFor();
        String problem = status != 0 ? "exit status " + status
                : load == null ? "no time printed"
                : !load[2].equals(v.expectedPath) ? "path " + load[2] + ", expected " + v.expectedPath + ": " + load[3]
                : null;
        if (problem != null) {
            System.out.printf(Locale.ROOT, "%s, %s: FAILED (%s)%n%s", v.library, v.setup, problem, text);
            return false;
        }
        v.millis.add(Long.parseLong(load[1]) / 1e6);
        v.reason = load[3];
        return true;
    }

    private static double median(List<Double> values) {
        double[] v = values.stream().mapToDouble(Double::doubleValue).sorted().toArray();
        if (v.length == 0) return Double.NaN;
        return v.length % 2 == 1 ? v[v.length / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
    }

    private static Variant find(List<Variant> variants, String library, String setup) {
        for (Variant v : variants)
            if (v.library.equals(library) && v.setup.equals(setup)) return v;
        throw new IllegalStateException(library + " " + setup);
    }

    private static void summary(List<Variant> variants, List<String[]> libraries, List<String[]> setups,
            int launches) {
        System.out.printf(Locale.ROOT, "%nSystem.load in ms, medians over %d launch(es), with the lowest and highest"
                + " value%n", launches);
        String baseline = libraries.get(0)[0];
        String ordinary = setups.get(0)[0];
        for (Variant v : variants) {
            double[] sorted = v.millis.stream().mapToDouble(Double::doubleValue).sorted().toArray();
            double m = median(v.millis);
            StringBuilder line = new StringBuilder(String.format(Locale.ROOT, "%-14s %-12s %10.1f", v.setup,
                    v.library, m));
            if (sorted.length > 1)
                line.append(String.format(Locale.ROOT, " (%.1f-%.1f)", sorted[0], sorted[sorted.length - 1]));
            if (!v.library.equals(baseline)) {
                double before = median(find(variants, baseline, v.setup).millis);
                line.append(String.format(Locale.ROOT, "  %.4f x %s", m / before, baseline));
            }
            if (!v.setup.equals(ordinary)) {
                double plain = median(find(variants, v.library, ordinary).millis);
                line.append(String.format(Locale.ROOT, "  %.2f x %s", m / plain, ordinary));
            }
            System.out.println(line);
        }
        System.out.println();
        for (Variant v : variants) System.out.printf(Locale.ROOT, "%s, %s: %s%n", v.setup, v.library, v.reason);
    }
}

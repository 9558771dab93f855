package vorn.bench.stream;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Runs {@link StreamBench} in several launches of a fresh JVM for every variant, the variants
 * interleaved (each launch round starts with another one), and prints the median of every figure
 * over the launches, with its lowest and highest value.
 *
 * <p>A variant is one library and one value of the system property vornimp.objectBuilder.
 * Options:
 * <ul>
 * <li>{@code --launches N}: launches of every variant (5)
 * <li>{@code --library LABEL=FILE}: a library to measure, repeatable (default: vornimp.library,
 * labelled "library"); for instance the library of another build next to this one
 * <li>{@code --builders A,B}: the values of vornimp.objectBuilder ({@code jni,java})
 * <li>{@code --java FILE}: the java of the launches (default: this JVM's)
 * <li>{@code --jvm-option OPTION}: passed to every launch, repeatable (heap settings)
 * <li>{@code --sections A,B}: the timed sections (default {@code slow,handoff,conversion,busy,testmodule});
 * the checks ({@code memory,refs,ledger}) run in the first launch of every variant
 * <li>{@code --quick}: small runs, one launch (a check that everything works)
 * <li>{@code --verbose}: the text of every launch, not only of the first of each variant
 * </ul>
 * Every other vornimp.* system property of this JVM is passed on. The exit status is 1 when a
 * launch failed (an object that differs from the expected one, an answer not handed back).
 */
public final class StreamBenchDriver {
    private StreamBenchDriver() {}

    private static final class Variant {
        final String library;
        final String libraryFile;
        final String builder;
        final Map<String, List<Double>> figures = new LinkedHashMap<>();

        Variant(String library, String libraryFile, String builder) {
            this.library = library;
            this.libraryFile = libraryFile;
            this.builder = builder;
        }

        String label(boolean withLibrary) {
            return (withLibrary ? library + " " : "") + "builder=" + builder;
        }
    }

    public static void main(String[] args) throws Exception {
        int launches = 5;
        List<String[]> libraries = new ArrayList<>();
        List<String> builders = List.of("jni", "java");
        String java = Paths.get(System.getProperty("java.home"), "bin", "java").toString();
        List<String> jvmOptions = new ArrayList<>();
        String sections = "slow,handoff,conversion,busy,testmodule";
        boolean quick = false;
        boolean verbose = false;
        for (int i = 0; i < args.length; i++) {
            switch (args[i]) {
                case "--launches": launches = Integer.parseInt(args[++i]); break;
                case "--library": {
                    String[] parts = args[++i].split("=", 2);
                    if (parts.length != 2) throw new IllegalArgumentException("--library LABEL=FILE");
                    libraries.add(parts);
                    break;
                }
                case "--builders": builders = Arrays.asList(args[++i].split(",")); break;
                case "--java": java = args[++i]; break;
                case "--jvm-option": jvmOptions.add(args[++i]); break;
                case "--sections": sections = args[++i]; break;
                case "--quick": quick = true; break;
                case "--verbose": verbose = true; break;
                default: throw new IllegalArgumentException("unknown argument " + args[i]);
            }
        }
        if (quick) launches = 1;
        if (libraries.isEmpty()) libraries.add(new String[] {"library", System.getProperty("vornimp.library")});
        List<Variant> variants = new ArrayList<>();
        for (String[] library : libraries)
            for (String builder : builders) variants.add(new Variant(library[0], library[1], builder));
        boolean withLibrary = libraries.size() > 1;

        List<String> passed = new ArrayList<>();
        for (String name : System.getProperties().stringPropertyNames())
            if (name.startsWith("vornimp.") && !name.equals("vornimp.library") && !name.equals("vornimp.objectBuilder"))
                passed.add("-D" + name + "=" + System.getProperty(name));

        System.out.printf(Locale.ROOT, "object stream benchmarks: %d launch(es) of %d variant(s), interleaved%n",
                launches, variants.size());
        int failed = 0;
        for (int launch = 0; launch < launches; launch++) {
            for (int k = 0; k < variants.size(); k++) {
                Variant v = variants.get((k + launch) % variants.size());
                boolean first = launch == 0;
                List<String> command = new ArrayList<>();
                command.add(java);
                command.addAll(jvmOptions);
                command.add("-Dvornimp.library=" + v.libraryFile);
                command.add("-Dvornimp.objectBuilder=" + v.builder);
                command.addAll(passed);
                command.add("-cp");
                command.add(System.getProperty("java.class.path"));
                command.add(StreamBench.class.getName());
                command.add(first ? sections + ",memory,refs,ledger" : sections);
                if (quick) command.add("quick");
                long start = System.nanoTime();
                Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
                StringBuilder text = new StringBuilder();
                try (BufferedReader out = new BufferedReader(
                        new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
                    for (String line; (line = out.readLine()) != null; ) {
                        if (line.startsWith("@figure\t")) {
                            String[] f = line.split("\t", 4);
                            v.figures.computeIfAbsent(f[1] + "\t" + f[3], x -> new ArrayList<>())
                                    .add(Double.parseDouble(f[2]));
                        } else {
                            text.append("  | ").append(line).append('\n');
                        }
                    }
                }
                int status = process.waitFor();
                System.out.printf(Locale.ROOT, "launch %d/%d, %s: %.1f s%s%n", launch + 1, launches,
                        v.label(withLibrary), (System.nanoTime() - start) / 1e9,
                        status == 0 ? "" : ", FAILED (exit status " + status + ")");
                if (status != 0) failed++;
                if (first || verbose || status != 0) System.out.print(text);
            }
        }
        summary(variants, withLibrary, launches);
        if (failed > 0) {
            System.out.println("FAILED: " + failed + " launch(es) failed");
            System.exit(1);
        }
    }

    private static double median(List<Double> values) {
        double[] v = values.stream().mapToDouble(Double::doubleValue).sorted().toArray();
        return v.length % 2 == 1 ? v[v.length / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
    }

    private static void summary(List<Variant> variants, boolean withLibrary, int launches) {
        List<String> keys = new ArrayList<>();
        for (Variant v : variants)
            for (String key : v.figures.keySet())
                if (!keys.contains(key)) keys.add(key);
        int width = 0;
        for (String key : keys) width = Math.max(width, key.substring(key.indexOf('\t') + 1).length());
        System.out.printf(Locale.ROOT, "%nmedians over %d launch(es), with the lowest and highest value%n", launches);
        StringBuilder header = new StringBuilder(String.format(Locale.ROOT, "%-" + width + "s", ""));
        for (Variant v : variants) header.append(String.format(Locale.ROOT, "  %-26s", v.label(withLibrary)));
        System.out.println(header.toString().stripTrailing());
        int met = 0;
        int missed = 0;
        for (String key : keys) {
            StringBuilder line = new StringBuilder(
                    String.format(Locale.ROOT, "%-" + width + "s", key.substring(key.indexOf('\t') + 1)));
            Matcher target = TARGET.matcher(key);
            boolean hasTarget = target.find();
            for (Variant v : variants) {
                List<Double> values = v.figures.get(key);
                String cell;
                if (values == null) {
                    cell = "-";
                } else if (values.size() == 1) {
                    cell = format(values.get(0));
                } else {
                    cell = format(median(values)) + " ("
                            + format(values.stream().mapToDouble(Double::doubleValue).min().getAsDouble()) + "-"
                            + format(values.stream().mapToDouble(Double::doubleValue).max().getAsDouble()) + ")";
                }
                if (hasTarget) {
                    String verdict = values == null ? "n/a" : met(median(values), target.group(1), target.group(2))
                            ? "met" : "MISSED";
                    cell += " " + verdict;
                    if (verdict.equals("met")) ++met;
                    if (verdict.equals("MISSED")) ++missed;
                }
                line.append(String.format(Locale.ROOT, "  %-26s", cell));
            }
            System.out.println(line.toString().stripTrailing());
        }
        System.out.printf(Locale.ROOT, "targets: %d met, %d missed%n", met, missed);
    }

    /** "(target <= 1.1)" or "(target >= 0.8)" in a figure's label. */
    private static final Pattern TARGET = Pattern.compile("\\(target (<=|>=) ([0-9.]+)\\)");

    private static boolean met(double value, String relation, String bound) {
        double b = Double.parseDouble(bound);
        return relation.equals("<=") ? value <= b : value >= b;
    }

    private static String format(double value) {
        if (value == Math.rint(value) && Math.abs(value) < 1e9) return String.format(Locale.ROOT, "%.0f", value);
        return String.format(Locale.ROOT, Math.abs(value) >= 100 ? "%.1f" : "%.3f", value);
    }
}

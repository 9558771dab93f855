package vorn.bench.map;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.function.Predicate;
import java.util.function.ToDoubleFunction;
import java.util.stream.Collectors;

/**
 * Starts one JVM per measurement, interleaving the object builders from launch to launch (jni,
 * java, java, jni, ...), collects their samples and prints medians over launches with their
 * spread. Returns non-zero when a launch failed: a graph that differs from plain Java's, a JNI
 * warning, a crash, or a million-object conversion whose native memory grew with the answer.
 *
 * <p>Settings (system properties of this JVM, defaults in brackets): {@code vornimp.bench.builders}
 * [unset,jni: the switch unset, so that the library chooses, and the JNI path], {@code .launches} [3] throughput launches and {@code .threadLaunches} [3] thread
 * launches per builder, {@code .typicalRounds} [7], {@code .smallRounds} [3], {@code .reps} [2]
 * and {@code .queries} [4] (per thread and run), {@code .heap} [4g] and {@code .young} [2560m]
 * for both, {@code .millionHeap} [900m], {@code .keepFreed} [true: the allocator keeps the module's
 * freed answers], {@code .parts} [throughput,threads,million,pool],
 * {@code .jvmOptions} (added to every launch, separated by spaces), {@code .java} (the child JVM;
 * this one's by default). See README.md.
 */
final class Driver {
    private static final String[] PASSED = {"vornimp.library", "vornimp.bench.floor", "vornimp.testmodule",
        "vornimp.testmodule.dir", "vornimp.bench.quick"};
    /**
     * The allocator's settings that keep the module's freed answers for the next query. A 64-bit
     * allocator takes a mapping threshold of 32 MB, and its threads' arenas hold blocks that size.
     * A 32-bit one refuses any threshold above 512 KB, and its threads' arenas are 1 MB: every
     * block of an answer (several MB) would be mapped fresh and unmapped again on every query, and
     * at 8 threads their page faults and unmappings cost a third of the CPU in the kernel. There
     * every thread takes the one growing heap, and nothing is mapped on its own.
     */
    private static final String TUNABLES = "32".equals(System.getProperty("sun.arch.data.model"))
            ? "glibc.malloc.arena_max=1:glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=4294967295"
            : "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=4294967296";
    /** Native memory the library may add during the million-object conversion, whatever the answer's size. */
    private static final long CONSTANT_NATIVE = 32L << 20;

    /** The values of the switch to run; "unset" runs without it (the library chooses). */
    private final List<String> builders = list(setting("builders", "unset,jni"));
    private final int launches = Integer.parseInt(setting("launches", "3"));
    private final int threadLaunches = Integer.parseInt(setting("threadLaunches", "3"));
    private final int typicalRounds = Integer.parseInt(setting("typicalRounds", "7"));
    private final int smallRounds = Integer.parseInt(setting("smallRounds", "3"));
    private final int reps = Integer.parseInt(setting("reps", "2"));
    private final int queries = Integer.parseInt(setting("queries", "4"));
    private final String heap = setting("heap", "4g");
    private final String young = setting("young", "2560m");
    private final String millionHeap = setting("millionHeap", "900m");
    private final boolean keepFreed = Boolean.parseBoolean(setting("keepFreed", "true"));
    private final List<String> parts = list(setting("parts", "throughput,threads,million,pool"));
    private final List<String> extraOptions = Arrays.stream(setting("jvmOptions", "").trim().split("\\s+"))
            .filter(x -> !x.isEmpty()).collect(Collectors.toList());
    private final String java = setting("java", Paths.get(System.getProperty("java.home"), "bin", "java").toString());

    /** Every @ line of every launch, with the launch's number and builder added. */
    private final List<Map<String, String>> lines = new ArrayList<>();
    private final List<String> failures = new ArrayList<>();
    private final StringBuilder out = new StringBuilder();

    private Driver() {}

    static int run(String[] args) throws Exception {
        return new Driver().drive();
    }

    private static String setting(String name, String fallback) {
        return System.getProperty("vornimp.bench." + name, fallback);
    }

    private static List<String> list(String s) {
        return Arrays.stream(s.split(",")).map(String::trim).filter(x -> !x.isEmpty()).collect(Collectors.toList());
    }

    // ---- launching ----------------------------------------------------------------------

    private static final class Launch {
        final String mode;
        final String builder;
        final List<String> args;

        Launch(String mode, String builder, String... args) {
            this.mode = mode;
            this.builder = builder;
            this.args = Arrays.asList(args);
        }
    }

    private int drive() throws Exception {
        List<Launch> plan = new ArrayList<>();
        for (int i = 0; i < Math.max(launches, threadLaunches); i++) {
            List<String> order = new ArrayList<>(builders);
            if (i % 2 == 1) Collections.reverse(order);
            if (i < launches && parts.contains("throughput"))
                for (String b : order)
                    plan.add(new Launch("throughput", b, String.valueOf(typicalRounds), String.valueOf(smallRounds)));
            if (i < threadLaunches && parts.contains("threads"))
                for (String b : order) plan.add(new Launch("threads", b, String.valueOf(reps), String.valueOf(queries)));
        }
        if (parts.contains("million"))
            for (String b : builders) plan.add(new Launch("million", b));
        if (parts.contains("pool"))
            for (String b : builders) plan.add(new Launch("pool", b));

        long begin = System.nanoTime();
        for (int i = 0; i < plan.size(); i++) {
            Launch l = plan.get(i);
            long t0 = System.nanoTime();
            launch(i, l);
            System.err.printf(Locale.ROOT, "[%2d/%d] %-10s objectBuilder=%-4s %6.1f s%n", i + 1, plan.size(), l.mode,
                    l.builder, (System.nanoTime() - t0) / 1e9);
        }
        double minutes = (System.nanoTime() - begin) / 60e9;

        header(plan.size(), minutes);
        if (parts.contains("throughput")) {
            throughput("typical", "100,000 typical objects per query (" + MapBench.TYPICAL_PARTS + ")");
            throughput("small", "1,000,000 small objects per query (an attribute, two points, a text)");
        }
        if (parts.contains("threads")) threads();
        if (parts.contains("million")) million();
        if (parts.contains("pool")) pool();
        if (!failures.isEmpty()) {
            out.append("\nFAILED:\n");
            for (String f : failures) out.append("  ").append(f).append('\n');
        }
        System.out.print(out);
        System.out.flush();
        return failures.isEmpty() ? 0 : 1;
    }

    private List<String> command(Launch l) {
        List<String> c = new ArrayList<>();
        c.add(java);
        if (l.mode.equals("million")) {
            c.addAll(List.of("-Xms" + millionHeap, "-Xmx" + millionHeap, "-Xcheck:jni"));
        } else {
            c.addAll(List.of("-Xms" + heap, "-Xmx" + heap, "-Xmn" + young));
        }
        c.add("-XX:+AlwaysPreTouch");
        c.add("--add-exports=java.management/sun.management=ALL-UNNAMED");
        c.addAll(extraOptions);
        if (!l.builder.equals("unset")) c.add("-Dvornimp.objectBuilder=" + l.builder);
        for (String p : PASSED)
            if (System.getProperty(p) != null) c.add("-D" + p + "=" + System.getProperty(p));
        c.add("-cp");
        c.add(System.getProperty("java.class.path"));
        c.add(MapBench.class.getName());
        c.add(l.mode);
        c.addAll(l.args);
        return c;
    }

    private void launch(int index, Launch l) throws IOException, InterruptedException {
        ProcessBuilder pb = new ProcessBuilder(command(l)).redirectErrorStream(true);
        // Freed answers stay in the allocator for the next query, as in a module with a pool of
        // its own. Left to itself the allocator returns some threads' freed memory to the kernel
        // and keeps others', at random from launch to launch, and the module's page faults came
        // and went with it. Not for the million-object answer, whose native memory is measured.
        if (!l.mode.equals("million") && !l.mode.equals("pool") && keepFreed) pb.environment().put("GLIBC_TUNABLES", TUNABLES);
        Process p = pb.start();
        p.getOutputStream().close();
        List<String> other = new ArrayList<>();
        String what = l.mode + " (objectBuilder=" + l.builder + ", launch " + (index + 1) + ")";
        try (BufferedReader r = new BufferedReader(new InputStreamReader(p.getInputStream(), StandardCharsets.UTF_8))) {
            for (String line; (line = r.readLine()) != null;) {
                if (line.startsWith("@mismatch ")) {
                    failures.add(what + ": " + line.substring(10).replace("|", "\n    "));
                } else if (line.startsWith("@")) {
                    Map<String, String> m = parse(line);
                    m.put("launch", String.valueOf(index));
                    m.put("builder", l.builder);
                    m.put("mode", l.mode);
                    lines.add(m);
                } else {
                    other.add(line);
                    System.err.println("  | " + line);
                    if (line.contains("WARNING in native method") || line.contains("FATAL ERROR"))
                        failures.add(what + ": " + line);
                }
            }
        }
        int status = p.waitFor();
        if (status != 0 && status != 3) failures.add(what + ": the JVM ended with status " + status
                + (other.isEmpty() ? "" : " after: " + other.get(other.size() - 1)));
        if (status == 3 && failures.stream().noneMatch(f -> f.startsWith(what)))
            failures.add(what + ": a graph differs from plain Java's");
    }

    private static Map<String, String> parse(String line) {
        String[] f = line.split(" ");
        Map<String, String> m = new LinkedHashMap<>();
        m.put("kind", f[0].substring(1));
        for (int i = 1; i < f.length; i++) {
            int eq = f[i].indexOf('=');
            if (eq > 0) m.put(f[i].substring(0, eq), f[i].substring(eq + 1));
        }
        return m;
    }

    private List<Map<String, String>> select(Predicate<Map<String, String>> p) {
        return lines.stream().filter(p).collect(Collectors.toList());
    }

    private static double d(Map<String, String> m, String key) {
        String v = m.get(key);
        return v == null ? Double.NaN : Double.parseDouble(v);
    }

    private void line(String format, Object... args) {
        out.append(String.format(Locale.ROOT, format, args)).append('\n');
    }

    /** A note in parentheses, broken at spaces. */
    private void note(String text) {
        wrapped("  (", "   ", text + ")");
    }

    /** {@code text} after {@code first}, broken at spaces to lines of at most 112 characters. */
    private void wrapped(String first, String next, String text) {
        StringBuilder lineSoFar = new StringBuilder(first);
        int start = first.length();
        for (String word : text.split(" ")) {
            if (lineSoFar.length() > start && lineSoFar.length() + 1 + word.length() > 112) {
                out.append(lineSoFar).append('\n');
                lineSoFar = new StringBuilder(next);
                start = next.length();
            } else if (lineSoFar.length() > start) {
                lineSoFar.append(' ');
            }
            lineSoFar.append(word);
        }
        out.append(lineSoFar).append('\n');
    }

    private void bullet(String format, Object... args) {
        wrapped("    - ", "      ", String.format(Locale.ROOT, format, args));
    }

    // ---- the report -----------------------------------------------------------------------

    private void header(int launchCount, double minutes) {
        List<Map<String, String>> jvms = select(m -> m.get("kind").equals("jvm"));
        String pointer = jvms.isEmpty() ? "?" : String.valueOf(8 * (int) d(jvms.get(0), "pointer"));
        line("map object queries: %s-bit JVM (%s %s), %d cores; %d launches in %.1f min", pointer,
                System.getProperty("java.vm.name"), System.getProperty("java.version"),
                Runtime.getRuntime().availableProcessors(), launchCount, minutes);
        double worst = 0;
        for (Map<String, String> m : select(m -> m.get("kind").equals("jvm") || m.get("kind").equals("done")))
            worst = Math.max(worst, Double.parseDouble(m.get("load").split("_")[0]));
        line("  load average (1 min) at the launches' starts and ends: at most %.1f%s", worst,
                worst > Runtime.getRuntime().availableProcessors() / 2.0
                        ? " -- the machine was busy; the figures are less trustworthy" : "");
        if (!jvms.isEmpty() && jvms.get(0).get("safepoints").equals("false"))
            line("  (this JVM does not tell its safepoint time: shown as n/a)");
        long nodes = 0, objects = 0;
        for (Map<String, String> m : select(m -> m.get("kind").equals("checked"))) {
            nodes += (long) d(m, "nodes");
            objects += (long) d(m, "objects");
        }
        line("  checked: %,d objects (%,d values and arrays) of the library and the floor against plain Java's graph,",
                objects, nodes);
        line("  classes and every field, doubles bit for bit%s", failures.isEmpty() ? ": all equal" : ": SEE FAILED");
        for (String b : builders) {
            Map<String, String> first = jvms.stream().filter(m -> b.equals(m.get("builder"))).findFirst().orElse(null);
            if (first == null) continue;
            line("  objectBuilder=%s: the %s path, chosen by the %s: %s", b, first.get("path"), first.get("chosenby"),
                    first.get("reason").replace('_', ' '));
            if (b.equals("unset") && !"java".equals(first.get("path")))
                failures.add("objectBuilder unset: the library took the " + first.get("path") + " path, not the builder");
        }
    }

    /** The path a builder's launches took, as the library published it. */
    private String pathOf(String builder) {
        return select(m -> m.get("kind").equals("jvm") && builder.equals(m.get("builder"))).stream()
                .map(m -> m.get("path")).findFirst().orElse("?");
    }

    /** Runs of one variant that had no collection inside. */
    private static boolean clean(Map<String, String> m) {
        return d(m, "gc") == 0;
    }

    private void throughput(String workload, String description) {
        // The builder's targets against plain Java: typical objects, small ones.
        double target = workload.equals("typical") ? 1.15 : 1.3;
        List<Map<String, String>> runs = select(m -> m.get("kind").equals("run") && workload.equals(m.get("workload")));
        if (runs.isEmpty()) return;
        long objects = (long) d(runs.get(0), "objects");
        Map<String, String> checked = select(m -> m.get("kind").equals("checked") && workload.equals(m.get("workload")))
                .stream().findFirst().orElse(Map.of());
        out.append('\n');
        line("%s: %s", workload, description);
        line("  every object with parts of its own: %.0f bytes of records each (in the 32-bit layout), read by every variant",
                d(checked, "bytes") / objects);
        int launchesSeen = (int) runs.stream().map(m -> m.get("launch")).distinct().count();
        int rounds = (int) runs.stream().map(m -> m.get("round")).distinct().count();
        line("  %d launches x %d rounds; figures: median of the launches' medians (min-max over launches)",
                launchesSeen, rounds);
        line("  %-28s %20s  %9s %7s %7s %9s  %s", "", "µs/object", "cpu/wall", "sys", "alloc", "faults", "runs with a collection");

        List<String[]> rows = variantRows();
        for (String[] row : rows) {
            List<Map<String, String>> mine = of(runs, row);
            Stats perLaunch = perLaunch(mine, m -> d(m, "wall") / 1e3 / objects);
            List<Map<String, String>> ok = mine.stream().filter(Driver::clean).collect(Collectors.toList());
            List<Map<String, String>> gc = mine.stream().filter(m -> !clean(m)).collect(Collectors.toList());
            Stats cpuWall = stats(ok, m -> d(m, "cpu") / d(m, "wall"));
            // User time is counted in clock ticks (10 ms): summed over the runs, not per run.
            double sys = ok.isEmpty() ? Double.NaN
                    : Math.max(0, 1 - stats(ok, m -> d(m, "user")).sum() / stats(ok, m -> d(m, "cpu")).sum());
            Stats alloc = stats(ok, m -> d(m, "alloc") / objects);
            Stats faults = stats(ok, m -> d(m, "faults") / objects);
            String excluded = gc.isEmpty() ? "none"
                    : String.format(Locale.ROOT, "%d of %d (left out; %.2f µs/object, %.0f ms in collections)", gc.size(),
                            mine.size(), stats(gc, m -> d(m, "wall") / 1e3 / objects).median(),
                            stats(gc, m -> d(m, "gcms")).median());
            line("  %-28s %20s  %9.2f %6.0f%% %6.0fB %9.2f  %s", row[0], spread(perLaunch, "%.2f"), cpuWall.median(),
                    100 * sys, alloc.median(), faults.median(), excluded);
        }
        Stats sp = stats(runs.stream().filter(Driver::clean).collect(Collectors.toList()), m -> d(m, "spms"));
        line("  safepoints inside a run: median %s ms, at most %s ms", sp.isEmpty() ? "n/a" : fmt("%.1f", sp.median()),
                sp.isEmpty() ? "n/a" : fmt("%.1f", sp.max()));

        line("  ratios, paired within a round (median per launch, then over the launches; min-max over launches):");
        line("  %-28s %22s %22s %22s", "", "conversion / Java", "call / (module+Java)", "conversion / floor's");
        line("  %-28s %22s %22s %22s", "floor (hand-written JNI)", spread(ratioPerLaunch(runs, null, "floor"), "%.2f"),
                spread(perLaunchRounds(runs, null, r -> r.get("floor") / (r.get("java") + r.get("module"))), "%.2f"), "");
        for (String b : builders) {
            Stats conv = ratioPerLaunch(runs, b, "library");
            Stats whole = perLaunchRounds(runs, b, r -> r.get("library") / (r.get("java") + r.get("module")));
            Stats vsFloor = perLaunchRounds(runs, b,
                    r -> (r.get("library") - r.get("module")) / (r.get("floor") - r.get("module")));
            line("  %-28s %22s %22s %22s   target conversion / Java <= %.2f: %s", "library objectBuilder=" + b,
                    spread(conv, "%.2f"), spread(whole, "%.2f"), spread(vsFloor, "%.2f"), target,
                    conv.isEmpty() ? "n/a" : conv.median() <= target ? "met" : "MISSED");
        }
        note("conversion: the call minus the module alone in the same round; cpu/wall: the thread's CPU time over the "
                + "wall time; sys: the kernel's share of that CPU time; alloc: heap bytes per object; faults: minor page "
                + "faults per object, the whole process; medians of the runs without a collection");
    }

    /** Per launch, the median of {@code f} over its runs without a collection; then over launches. */
    private static Stats perLaunch(List<Map<String, String>> runs, ToDoubleFunction<Map<String, String>> f) {
        Map<String, Stats> byLaunch = new LinkedHashMap<>();
        for (Map<String, String> m : runs)
            if (clean(m)) byLaunch.computeIfAbsent(m.get("launch"), k -> new Stats()).add(f.applyAsDouble(m));
        Stats s = new Stats();
        for (Stats l : byLaunch.values()) s.add(l.median());
        return s;
    }

    private static Stats stats(List<Map<String, String>> runs, ToDoubleFunction<Map<String, String>> f) {
        Stats s = new Stats();
        for (Map<String, String> m : runs) s.add(f.applyAsDouble(m));
        return s;
    }

    /** (variant − module) / java per round of the builder's launches (all four runs clean). */
    private static Stats ratioPerLaunch(List<Map<String, String>> runs, String builder, String variant) {
        return perLaunchRounds(runs, builder, r -> (r.get(variant) - r.get("module")) / r.get("java"));
    }

    /**
     * {@code f} of each round whose four runs had no collection (wall times by variant), the
     * median per launch, those medians over the launches (of {@code builder}; null: all).
     */
    private static Stats perLaunchRounds(List<Map<String, String>> runs, String builder,
            ToDoubleFunction<Map<String, Double>> f) {
        Map<String, Map<String, Map<String, Double>>> rounds = new LinkedHashMap<>();
        Map<String, Boolean> dirty = new LinkedHashMap<>();
        for (Map<String, String> m : runs) {
            if (builder != null && !builder.equals(m.get("builder"))) continue;
            String key = m.get("round");
            rounds.computeIfAbsent(m.get("launch"), k -> new LinkedHashMap<>()).computeIfAbsent(key, k -> new LinkedHashMap<>())
                    .put(m.get("variant"), d(m, "wall"));
            if (!clean(m)) dirty.put(m.get("launch") + "/" + key, true);
        }
        Stats s = new Stats();
        for (Map.Entry<String, Map<String, Map<String, Double>>> launch : rounds.entrySet()) {
            Stats l = new Stats();
            for (Map.Entry<String, Map<String, Double>> round : launch.getValue().entrySet()) {
                if (dirty.containsKey(launch.getKey() + "/" + round.getKey()) || round.getValue().size() < 4) continue;
                l.add(f.applyAsDouble(round.getValue()));
            }
            if (!l.isEmpty()) s.add(l.median());
        }
        return s;
    }

    private static String fmt(String format, double v) {
        return String.format(Locale.ROOT, format, v);
    }

    private static String spread(Stats s, String format) {
        if (s.isEmpty()) return String.format("%20s", "n/a");
        String m = fmt(format, s.median());
        if (s.size() == 1) return String.format("%20s", m);
        return String.format("%20s", m + " (" + fmt(format, s.min()) + "-" + fmt(format, s.max()) + ")");
    }

    // ---- threads ----------------------------------------------------------------------------

    private void threads() {
        List<Map<String, String>> all = select(m -> m.get("kind").equals("run") && "threads".equals(m.get("workload")));
        if (all.isEmpty()) return;
        List<Map<String, String>> runs = all.stream().filter(m -> "row".equals(m.get("set"))).collect(Collectors.toList());
        List<Map<String, String>> apart = all.stream().filter(m -> "apart".equals(m.get("set"))).collect(Collectors.toList());
        out.append('\n');
        line("threads: %,d typical objects per query (parts of their own), %d queries per thread and run, each thread "
                + "long-lived", MapBench.PER_THREAD_QUERY, queries);
        line("  with its own connection and its own answers; %d launches x %d runs per thread count; scaling paired within "
                + "a run set", all.stream().map(m -> m.get("launch")).distinct().count(),
                all.stream().map(m -> m.get("rep")).distinct().count());
        long collected = all.stream().filter(m -> !clean(m)).count();
        line("  runs with a collection inside: %d of %d%s", collected, all.size(), collected == 0 ? ""
                : " (left out; per thread count: " + Arrays.stream(MapBench.LEVELS).mapToObj(t -> t + ": "
                        + all.stream().filter(m -> d(m, "threads") == t && !clean(m)).count()).collect(Collectors.joining(", "))
                        + "; a smaller vornimp.bench.queries or a larger young generation keeps them out)");
        line("  eight threads started one after another by one thread, as a pool starts them:");
        StringBuilder head = new StringBuilder(String.format("  %-26s", "objects/s (median)"));
        for (int t : MapBench.LEVELS) head.append(String.format("%11s", t + (t == 1 ? " thread" : " threads")));
        head.append(String.format("   %-22s", "scaling at 8 (min-max)"));
        out.append(head).append('\n');

        List<String[]> rows = variantRows();
        for (String[] row : rows) {
            List<Map<String, String>> mine = of(runs, row);
            StringBuilder r = new StringBuilder(String.format("  %-26s", row[0]));
            for (int t : MapBench.LEVELS)
                r.append(String.format(Locale.ROOT, "%,11.0f", stats(at(mine, t), m -> d(m, "objects") * 1e9 / d(m, "wall")).median()));
            r.append("   ").append(spread(scaling(mine, 8), "%.2f").trim());
            out.append(r).append('\n');
        }

        line("  at 8 threads (medians), the threads' time (8 x the wall time) by what they did, and against 1 thread:");
        line("  %-26s %8s %8s %8s %8s %8s %9s %20s %15s %8s %7s %9s %8s", "", "scaling", "on CPU", "queued", "blocked",
                "idle", "slow/fast", "µs CPU/object 1->8", "sys 1->8", "blocks/q", "gc ms", "safepoint", "faults/o");
        for (String[] row : rows) {
            Shape x = shapeOf(of(runs, row));
            line("  %-26s %8.2f %7.0f%% %7.0f%% %7.0f%% %7.0f%% %9.2f %20s %15s %8.1f %7.0f %9s %8.2f", row[0], x.scaling,
                    100 * x.onCpu8, 100 * x.queued8, 100 * x.blocked8, 100 * x.idle8, x.slowest8,
                    fmt("%.2f", x.cpu1) + " -> " + fmt("%.2f", x.cpu8),
                    fmt("%.0f%%", 100 * x.sys1) + " -> " + fmt("%.0f%%", 100 * x.sys8), x.blocksPerQuery8, x.gc8,
                    Double.isNaN(x.safepoint8) ? "n/a" : fmt("%.1f", x.safepoint8), x.faults8);
        }
        note("queued: runnable, waiting for a CPU that another process or thread held; blocked: asleep in the "
                + "kernel or on a lock; idle: done before the slowest thread; slow/fast: CPU time of the slowest "
                + "thread over the fastest's, for the same work; blocks/q: voluntary context switches per query; gc "
                + "and safepoint: ms in a run of 8 threads; the module alone runs 8 times the queries");
        relative(runs);

        if (!apart.isEmpty()) {
            line("  eight threads started apart, each by a thread of its own (so that their JVM bookkeeping lies apart), "
                    + "in the same launches:");
            line("  %-26s %24s %8s %9s %20s", "", "scaling at 8 (min-max)", "idle", "slow/fast", "µs CPU/object 1->8");
            for (String[] row : rows) {
                if (row[1].equals("module")) continue;
                Shape x = shapeOf(of(apart, row));
                line("  %-26s %24s %7.0f%% %9.2f %20s", row[0], spread(scaling(of(apart, row), 8), "%.2f").trim(),
                        100 * x.idle8, x.slowest8, fmt("%.2f", x.cpu1) + " -> " + fmt("%.2f", x.cpu8));
            }
            relative(apart);
        }
        explainThreads(runs, apart);
    }

    /** The runs of one row of a table: a variant, and for the library a builder. */
    /** The rows of a table: label, variant, builder (null for the baselines). */
    private List<String[]> variantRows() {
        List<String[]> rows = new ArrayList<>();
        rows.add(new String[] {"plain Java from buffer", "java", null});
        rows.add(new String[] {"module alone", "module", null});
        rows.add(new String[] {"floor (hand-written JNI)", "floor", null});
        for (String b : builders) rows.add(new String[] {"library objectBuilder=" + b, "library", b});
        return rows;
    }

    private static List<Map<String, String>> of(List<Map<String, String>> runs, String[] row) {
        return runs.stream().filter(m -> m.get("variant").equals(row[1]) && (row[2] == null || row[2].equals(m.get("builder"))))
                .collect(Collectors.toList());
    }

    private void relative(List<Map<String, String>> runs) {
        for (String b : builders) {
            Stats relative = relativeScaling(runs, b);
            Stats percent = new Stats();
            for (double v : relative.values) percent.add(100 * v);
            line("  library objectBuilder=%s scales %s %% as well as plain Java at 8 threads (same run set; min-max)   "
                    + "target >= 90 %%: %s", b, spread(percent, "%.1f").trim(),
                    relative.isEmpty() ? "n/a" : relative.median() >= 0.9 ? "met" : "MISSED");
        }
    }

    /** Runs of the same launch, run set and set of threads. */
    private static String runKey(Map<String, String> m) {
        return m.get("launch") + "/" + m.get("rep") + "/" + m.get("set");
    }

    private static List<Map<String, String>> at(List<Map<String, String>> runs, int threads) {
        return runs.stream().filter(m -> d(m, "threads") == threads && clean(m)).collect(Collectors.toList());
    }

    /** rate(threads) / rate(1) of the same launch and run set; runs with a collection left out. */
    private static Stats scaling(List<Map<String, String>> runs, int threads) {
        Map<String, Double> one = new LinkedHashMap<>();
        for (Map<String, String> m : at(runs, 1)) one.put(runKey(m), d(m, "objects") / d(m, "wall"));
        Stats s = new Stats();
        for (Map<String, String> m : at(runs, threads)) {
            Double base = one.get(runKey(m));
            if (base != null) s.add(d(m, "objects") / d(m, "wall") / base);
        }
        return s;
    }

    /** The library's scaling at 8 threads over plain Java's, both of the same launch and run set. */
    private static Stats relativeScaling(List<Map<String, String>> runs, String builder) {
        List<Map<String, String>> mine = runs.stream().filter(m -> builder.equals(m.get("builder"))).collect(Collectors.toList());
        Map<String, Double> lib = new LinkedHashMap<>(), plain = new LinkedHashMap<>();
        for (String v : new String[] {"library", "java"}) {
            List<Map<String, String>> of = mine.stream().filter(m -> m.get("variant").equals(v)).collect(Collectors.toList());
            Map<String, Double> one = new LinkedHashMap<>();
            for (Map<String, String> m : at(of, 1)) one.put(runKey(m), d(m, "objects") / d(m, "wall"));
            for (Map<String, String> m : at(of, 8)) {
                String key = runKey(m);
                if (one.containsKey(key)) (v.equals("library") ? lib : plain).put(key, d(m, "objects") / d(m, "wall") / one.get(key));
            }
        }
        Stats s = new Stats();
        for (Map.Entry<String, Double> e : lib.entrySet())
            if (plain.containsKey(e.getKey())) s.add(e.getValue() / plain.get(e.getKey()));
        return s;
    }

    /** Where the threads' time went at 1 and at 8 threads: medians of the runs without a collection. */
    private static final class Shape {
        final double scaling, onCpu1, onCpu8, queued8, blocked8, idle8, cpu1, cpu8, user1, user8, sys1, sys8;
        final double blocksPerQuery8, gc8, wall8, safepoint8, faults8, slowest8;

        Shape(List<Map<String, String>> one, List<Map<String, String>> eight, double scaling) {
            this.scaling = scaling;
            onCpu1 = share(one, "cpu");
            onCpu8 = share(eight, "cpu");
            queued8 = share(eight, "queued");
            // The clocks differ by a little: a share that comes out below 0 is 0.
            blocked8 = Math.max(0, stats(eight,
                    m -> (d(m, "own") - d(m, "cpu") - d(m, "queued")) / (d(m, "threads") * d(m, "wall"))).median());
            idle8 = Math.max(0, stats(eight, m -> 1 - d(m, "own") / (d(m, "threads") * d(m, "wall"))).median());
            cpu1 = perObject(one, "cpu");
            cpu8 = perObject(eight, "cpu");
            user1 = cpu1 * (1 - Math.max(0, 1 - sum(one, "user") / sum(one, "cpu")));
            user8 = cpu8 * (1 - Math.max(0, 1 - sum(eight, "user") / sum(eight, "cpu")));
            // User time is counted in clock ticks (10 ms): summed over the runs, not per run.
            sys1 = Math.max(0, 1 - sum(one, "user") / sum(one, "cpu"));
            sys8 = Math.max(0, 1 - sum(eight, "user") / sum(eight, "cpu"));
            blocksPerQuery8 = stats(eight, m -> d(m, "blocked") * MapBench.PER_THREAD_QUERY / d(m, "objects")).median();
            gc8 = stats(eight, m -> d(m, "gcms")).median();
            wall8 = stats(eight, m -> d(m, "wall") / 1e6).median();
            Stats sp = stats(eight.stream().filter(m -> d(m, "spms") >= 0).collect(Collectors.toList()), m -> d(m, "spms"));
            safepoint8 = sp.isEmpty() ? Double.NaN : sp.median();
            faults8 = stats(eight, m -> d(m, "faults") / d(m, "objects")).median();
            slowest8 = stats(eight, m -> d(m, "slowcpu") / d(m, "fastcpu")).median();
        }

        private static double sum(List<Map<String, String>> runs, String key) {
            return stats(runs, m -> d(m, key)).sum();
        }

        private static double share(List<Map<String, String>> runs, String key) {
            return stats(runs, m -> d(m, key) / (d(m, "threads") * d(m, "wall"))).median();
        }

        private static double perObject(List<Map<String, String>> runs, String key) {
            return stats(runs, m -> d(m, key) / 1e3 / d(m, "objects")).median();
        }
    }

    /**
     * Per launch, the threads whose CPU time at 8 threads was at least 1.2 times the fastest's in
     * most of the JNI runs (library and floor), and in how many of those runs they were.
     */
    private String slowThreads(List<Map<String, String>> runs) {
        Map<String, List<long[]>> byLaunch = new LinkedHashMap<>();
        for (Map<String, String> m : runs) {
            if (d(m, "threads") != 8 || m.get("variant").equals("java") || m.get("variant").equals("module")) continue;
            long[] cpus = Arrays.stream(m.get("cpus").split(",")).mapToLong(Long::parseLong).toArray();
            byLaunch.computeIfAbsent(m.get("launch"), k -> new ArrayList<>()).add(cpus);
        }
        List<String> parts = new ArrayList<>();
        for (List<long[]> launch : byLaunch.values()) {
            int[] slow = new int[8];
            for (long[] cpus : launch) {
                long fastest = Arrays.stream(cpus).min().orElse(1);
                for (int t = 0; t < cpus.length; t++) if (cpus[t] >= 1.2 * fastest) slow[t]++;
            }
            List<String> names = new ArrayList<>();
            int least = launch.size();
            for (int t = 0; t < 8; t++) {
                if (2 * slow[t] > launch.size()) {
                    names.add("#" + t);
                    least = Math.min(least, slow[t]);
                }
            }
            parts.add(names.isEmpty() ? "none" : String.join(",", names) + " in " + least + " of " + launch.size());
        }
        return String.join("; ", parts);
    }

    private static Shape shapeOf(List<Map<String, String>> mine) {
        return new Shape(at(mine, 1), at(mine, 8), scaling(mine, 8).median());
    }

    private static Shape shapeOf(List<Map<String, String>> runs, String variant) {
        return shapeOf(runs.stream().filter(m -> m.get("variant").equals(variant)).collect(Collectors.toList()));
    }

    /**
     * What limits the JNI path on 8 threads, for each builder from its own launches, in words
     * drawn from the figures. The scaling splits exactly into 8 x (on CPU at 8 / on CPU alone)
     * x (CPU per object alone / at 8): the first factor is time the threads did not work, the
     * second work that got dearer.
     */
    private void explainThreads(List<Map<String, String>> runs, List<Map<String, String>> apart) {
        boolean told = false;
        for (String b : builders) {
            List<Map<String, String>> of = runs.stream().filter(m -> b.equals(m.get("builder"))).collect(Collectors.toList());
            Shape l = shapeOf(of, "library"), j = shapeOf(of, "java"), f = shapeOf(of, "floor"), m = shapeOf(of, "module");
            Shape a = shapeOf(apart.stream().filter(x -> b.equals(x.get("builder"))).collect(Collectors.toList()), "library");
            String name = "library objectBuilder=" + b;
            if (Double.isNaN(l.scaling) || Double.isNaN(j.scaling)) {
                line("  what limits the library (%s, the %s path): not known, no run of 8 threads without a collection",
                        name, pathOf(b));
                continue;
            }
            double notWorking = l.onCpu8 / l.onCpu1, dearer = l.cpu1 / l.cpu8;
            double pauses = l.gc8 + (Double.isNaN(l.safepoint8) ? 0 : l.safepoint8);
            wrapped("  ", "    ", String.format(Locale.ROOT, "what limits the library on 8 threads (%s: the %s path, its "
                    + "own launches): scaling %.2f = 8 x %.2f (share of the time on a CPU, 8 threads / 1) x %.2f (CPU "
                    + "per object, 1 thread / 8)", name, pathOf(b), l.scaling, notWorking, dearer));
            bullet("off a CPU at 8 threads: queued %.0f %%, blocked %.0f %% (%.1f voluntary switches per query), idle "
                    + "%.0f %%; collections %.0f ms and safepoints %s in a run of %.0f ms", 100 * l.queued8,
                    100 * l.blocked8, l.blocksPerQuery8, 100 * l.idle8, l.gc8,
                    Double.isNaN(l.safepoint8) ? "n/a" : fmt("%.1f ms", l.safepoint8), l.wall8);
            bullet("idle is uneven work: the slowest thread needs %.2f times the fastest one's CPU for the same "
                    + "queries (plain Java %.2f, the floor %.2f); threads at 1.2 times or more, per launch: %s",
                    l.slowest8, j.slowest8, f.slowest8, slowThreads(of));
            if (!Double.isNaN(a.scaling))
                bullet("the same launches' threads started apart: the library scales %.2f, the slowest thread needs "
                        + "%.2f times the fastest one's CPU, idle %.0f %%", a.scaling, a.slowest8, 100 * a.idle8);
            if (!told && l.slowest8 > 1.15 && l.slowest8 > j.slowest8 + 0.1) {
                told = true;
                wrapped("      ", "      ", "The same threads in run after run of a launch, others in the next "
                        + "launch: a property of the threads, not of the scheduling. Every JNI call writes the "
                        + "thread's own bookkeeping in the JVM (its handle mark and handle area, small blocks that "
                        + "the thread starting it allocates one after another for each thread it starts); two threads "
                        + "whose blocks share a cache line slow each other down (false sharing). Plain Java makes no "
                        + "JNI calls"
                        + (f.slowest8 > 1.15 ? "; the floor, which makes the library's JNI calls and nothing else, "
                                + "shows it too" : "")
                        + (!Double.isNaN(a.slowest8) && a.slowest8 < l.slowest8 - 0.1
                                ? "; threads started apart, each by a thread of its own, mostly escape it." : "."));
            }
            bullet("CPU per object %.2f -> %.2f µs (kernel %.2f -> %.2f); plain Java %.2f -> %.2f µs; the module "
                    + "alone (its answer made and handed back) scales %.2f", l.cpu1, l.cpu8, l.cpu1 - l.user1,
                    l.cpu8 - l.user8, j.cpu1, j.cpu8, m.scaling);
            // The largest of the losses names the limit.
            double[] loss = {l.queued8, l.blocked8, l.idle8, 1 - dearer, pauses / Math.max(1, l.wall8)};
            String[] why = {"the machine: the threads queue for CPUs that other processes hold",
                "blocking: the threads wait on a lock or in the kernel",
                "uneven threads: the JNI calls of threads whose JVM bookkeeping shares cache lines cost up to "
                        + fmt("%.1f", l.slowest8) + " times the CPU",
                "dearer work: each object costs more CPU with 8 threads at work (memory and caches shared by the "
                        + "cores)",
                "collections and safepoints that stop every thread"};
            int worst = 0;
            for (int i = 1; i < loss.length; i++) if (loss[i] > loss[worst]) worst = i;
            wrapped("    => ", "       ", loss[worst] < 0.1
                    ? fmt("no loss above 10 %% (the scaling is within %.0f", 100 * (1 - l.scaling / 8)) + " % of the ideal)"
                    : fmt("the largest loss (%.0f", 100 * loss[worst]) + " % of the ideal): " + why[worst]);
        }
    }

    // ---- a million objects ---------------------------------------------------------------------

    private void million() {
        List<Map<String, String>> rows = select(m -> m.get("kind").equals("million"));
        if (rows.isEmpty()) return;
        out.append('\n');
        line("a million objects: small objects with parts of their own, one answer, under -Xcheck:jni; resident memory "
                + "(VmHWM set back before each call)");
        line("  %-22s %10s %11s %14s %12s %16s %20s", "", "objects", "µs/object", "result heap", "answer", "library's own",
                "RSS before -> after");
        Map<String, Long> own100k = new LinkedHashMap<>();
        for (Map<String, String> m : rows) {
            long n = (long) d(m, "objects");
            long own = (long) (d(m, "library") - d(m, "module"));
            line("  library objectBuilder=%-4s %10s %11.2f %9.0f MB of %4.0f %9.0f MB %13.1f MB %9.0f -> %.0f MB", m.get("builder"),
                    fmt("%,.0f", (double) n), d(m, "wall") / 1e3 / n, d(m, "heap") / 1048576, d(m, "maxheap") / 1048576,
                    d(m, "module") / 1048576, own / 1048576.0, d(m, "rssbefore") / 1048576, d(m, "rssafter") / 1048576);
            if (n < MapBench.SMALL) {
                own100k.put(m.get("builder"), own);
            } else {
                long small = own100k.getOrDefault(m.get("builder"), 0L);
                if (own > CONSTANT_NATIVE || own > small + (16L << 20))
                    failures.add(String.format(Locale.ROOT, "million (objectBuilder=%s): the library's native memory grew "
                            + "with the answer: %.1f MB for 1,000,000 objects, %.1f MB for 100,000 (at most %d MB, and "
                            + "at most 16 MB more than for 100,000)", m.get("builder"), own / 1048576.0, small / 1048576.0,
                            CONSTANT_NATIVE >> 20));
                if (d(m, "heap") * 2 < d(m, "maxheap"))
                    line("  (the heap of %.0f MB would hold two results: not a tight heap)", d(m, "maxheap") / 1048576);
            }
        }
        line("  check: the library's own native memory at most %d MB, and at most 16 MB above the 100,000-object answer's: %s",
                CONSTANT_NATIVE >> 20, failures.stream().anyMatch(x -> x.startsWith("million")) ? "FAILED" : "passed");
    }

    // ---- a server's pool ------------------------------------------------------------------------

    private void pool() {
        List<Map<String, String>> rows = select(m -> m.get("kind").equals("pool"));
        if (rows.isEmpty()) return;
        out.append('\n');
        line("a server's pool: %d threads, each after one query of %,d typical objects, waiting; resident memory",
                MapBench.POOL_THREADS, MapBench.POOL_QUERY);
        line("  %-28s %8s %22s %16s", "", "path", "RSS before -> after", "per thread");
        for (Map<String, String> m : rows) {
            double grown = d(m, "after") - d(m, "before");
            line("  library objectBuilder=%-6s %8s %9.0f -> %.0f MB %12.0f KB", m.get("builder"), pathOf(m.get("builder")),
                    d(m, "before") / 1048576, d(m, "after") / 1048576, grown / 1024 / d(m, "threads"));
        }
    }
}

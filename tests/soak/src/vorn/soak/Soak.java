package vorn.soak;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The soak: a JVM of its own (the child, {@link Child}) calls the library for the given time
 * under -Xcheck:jni, and this one watches it from outside: every JNI warning, a crash, a
 * hang past the end, and the child's memory and threads at its quiet points, which must not
 * keep growing. The child's whole output goes to a log; the lines that matter are shown.
 */
public final class Soak {
    /** What the JVM prints for a JNI fault, a crash or a sanitizer's finding. */
    static final Pattern BAD = Pattern.compile(
            "WARNING in native method|WARNING: JNI local refs|FATAL ERROR in native method|A fatal error has been detected"
                    + "|ERROR: AddressSanitizer|runtime error:");
    private static final Pattern QUIET = Pattern.compile(
            "soak: quiet round=(\\d+) t=([0-9.]+) rss_kb=(\\d+) threads=(\\d+) heap_kb=(-?\\d+)");
    /** How long after its end the child may take for its last round and quiet point. */
    private static final long GRACE_SECONDS = 180;

    private Soak() {}

    public static void main(String[] args) throws Exception {
        Options o = Options.parse(args);
        if (o.child) {
            Child.run(o);
            return;
        }
        System.exit(new Soak().supervise(o));
    }

    private final List<long[]> quiet = Collections.synchronizedList(new ArrayList<>());
    private volatile int badLines;
    private volatile long peakRss;
    private volatile long peakThreads;
    private volatile boolean childPassed;

    private int supervise(Options o) throws Exception {
        Path log = o.log != null ? Paths.get(o.log) : Files.createTempFile("vornimp-soak-", ".log");
        String runtime = System.getProperty("vornimp.java.runtime", Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        List<String> command = new ArrayList<>();
        command.add(runtime);
        command.add("-Xcheck:jni");
        command.add("-Xss2m");
        // The heap is touched whole at the start, so that the resident size shows native memory.
        command.add("-Xms256m");
        command.add("-Xmx256m");
        command.add("-XX:+AlwaysPreTouch");
        command.add("-XX:ErrorFile=" + log.toAbsolutePath() + ".hs_err_%p.log");
        // More options of the child's JVM, to look into a run (native memory tracking, say).
        String more = System.getenv("VORNIMP_SOAK_JVM_OPTIONS");
        if (more != null && !more.isBlank()) command.addAll(List.of(more.trim().split("\\s+")));
        for (String name : System.getProperties().stringPropertyNames())
            if (name.startsWith("vornimp.")) command.add("-D" + name + "=" + System.getProperty(name));
        command.add("-cp");
        command.add(System.getProperty("java.class.path"));
        command.add(Soak.class.getName());
        command.addAll(o.forChild());
        System.out.println("soak: seed " + o.seed + " (replay with --seed " + o.seed + "), " + o.durationSeconds
                + " s; the child's output: " + log);
        System.out.flush();

        Process child = new ProcessBuilder(command).redirectErrorStream(true).start();
        // A supervisor that is ended (a ctest time-out, say) takes the child with it.
        Runtime.getRuntime().addShutdownHook(new Thread(() -> {
            if (child.isAlive()) child.destroyForcibly();
        }));
        Thread reader = new Thread(() -> read(child, log), "soak-output");
        reader.start();
        Thread sampler = new Thread(() -> sample(child), "soak-sampler");
        sampler.setDaemon(true);
        sampler.start();

        boolean ended = child.waitFor(o.durationSeconds + GRACE_SECONDS, TimeUnit.SECONDS);
        if (!ended) {
            System.out.println("soak: FAILURE (seed " + o.seed + "): the child JVM did not end within "
                    + GRACE_SECONDS + " s after its time; its threads:");
            // The JVM prints every thread's stack on SIGQUIT.
            new ProcessBuilder("kill", "-QUIT", Long.toString(child.pid())).inheritIO().start().waitFor();
            Thread.sleep(5000);
            child.destroyForcibly().waitFor();
        }
        reader.join(30_000);
        int code = child.exitValue();
        List<String> failures = new ArrayList<>();
        if (!ended) failures.add("the child JVM hung");
        if (badLines > 0) failures.add(badLines + " lines of JNI warnings, crashes or sanitizer reports");
        if (code != 0) failures.add("the child JVM ended with " + code);
        if (ended && code == 0 && !childPassed) failures.add("the child JVM did not say that it passed");
        failures.addAll(growth());
        System.out.println(String.format("soak: outside figures: peak rss %d KB, peak threads %d, %d quiet points",
                peakRss, peakThreads, quiet.size()));
        if (failures.isEmpty()) {
            System.out.println("soak: passed (seed " + o.seed + ")");
            return 0;
        }
        System.out.println("soak: FAILED (seed " + o.seed + ", replay with --seed " + o.seed + "): "
                + String.join("; ", failures) + "; the child's output: " + log);
        return 1;
    }

    /** Copies the child's output to the log, shows what matters and counts what fails the run. */
    private void read(Process child, Path log) {
        try (BufferedReader in = new BufferedReader(new InputStreamReader(child.getInputStream(), StandardCharsets.UTF_8));
                PrintWriter out = new PrintWriter(Files.newBufferedWriter(log, StandardCharsets.UTF_8))) {
            int showMore = 0;
            boolean shown = false;
            for (String line; (line = in.readLine()) != null;) {
                out.println(line);
                out.flush();  // the log is read while the run goes on
                boolean bad = BAD.matcher(line).find();
                if (bad) {
                    badLines++;
                    showMore = 40;
                }
                if (line.startsWith("soak: passed:")) childPassed = true;
                if (line.contains("Full thread dump")) showMore = Integer.MAX_VALUE;
                Matcher m = QUIET.matcher(line);
                if (m.find())
                    quiet.add(new long[] {(long) (Double.parseDouble(m.group(2)) * 1000), Long.parseLong(m.group(3)),
                            Long.parseLong(m.group(4)), Long.parseLong(m.group(5))});
                // The soak's own lines, what continues them, and what the JVM says of a fault.
                shown = line.startsWith("soak: ") && !line.startsWith("soak: count ")
                        || shown && line.startsWith("    ") || showMore > 0 || line.startsWith("Exception in thread");
                if (shown) {
                    System.out.println(line);
                    System.out.flush();
                }
                if (showMore > 0) showMore--;
            }
        } catch (IOException e) {
            System.out.println("soak: the child's output could not be read: " + e);
        }
    }

    /** The child's resident size and threads, from outside, every second. */
    private void sample(Process child) {
        Path status = Paths.get("/proc/" + child.pid() + "/status");
        while (child.isAlive()) {
            try {
                for (String line : Files.readAllLines(status)) {
                    if (line.startsWith("VmRSS:")) peakRss = Math.max(peakRss, Long.parseLong(line.replaceAll("[^0-9]", "")));
                    if (line.startsWith("Threads:"))
                        peakThreads = Math.max(peakThreads, Long.parseLong(line.replaceAll("[^0-9]", "")));
                }
            } catch (IOException | NumberFormatException e) {
                return;
            }
            try {
                Thread.sleep(1000);
            } catch (InterruptedException e) {
                return;
            }
        }
    }

    /**
     * Steady growth over the quiet points: after the first fifth of the run (class loading, the
     * compiler, the module's quarantine filling up), the median of the last third may not exceed
     * that of the first third by more than a margin. The resident size also counts what the C
     * allocator keeps for later, so its margin is wide; the bytes it has handed out and not got
     * back (the heap in use) show a leak long before.
     */
    private List<String> growth() {
        List<String> out = new ArrayList<>();
        List<long[]> q;
        synchronized (quiet) {
            q = new ArrayList<>(quiet);
        }
        if (q.isEmpty()) return out;
        long last = q.get(q.size() - 1)[0];
        List<long[]> settled = new ArrayList<>();
        for (long[] s : q) if (s[0] >= last / 5) settled.add(s);
        if (settled.size() < 6) {
            System.out.println("soak: " + settled.size() + " quiet points after the warm-up: too few to judge growth");
            return out;
        }
        int third = settled.size() / 3;
        List<long[]> early = settled.subList(0, third), late = settled.subList(settled.size() - third, settled.size());
        long rss0 = median(early, 1), rss1 = median(late, 1);
        long thr0 = median(early, 2), thr1 = median(late, 2);
        long heap0 = median(early, 3), heap1 = median(late, 3);
        System.out.println(String.format("soak: quiet points (medians of the first and last third after the warm-up): "
                + "rss %d KB -> %d KB, heap in use %d KB -> %d KB, threads %d -> %d", rss0, rss1, heap0, heap1, thr0, thr1));
        if (rss1 - rss0 > Math.max(64 * 1024, rss0 / 4))
            out.add("the resident size grows: " + rss0 + " KB -> " + rss1 + " KB over the quiet points");
        if (heap0 >= 0 && heap1 - heap0 > Math.max(32 * 1024, heap0 / 2))
            out.add("the heap in use grows: " + heap0 + " KB -> " + heap1 + " KB over the quiet points");
        if (thr1 - thr0 > 8) out.add("the threads grow: " + thr0 + " -> " + thr1 + " over the quiet points");
        return out;
    }

    private static long median(List<long[]> samples, int index) {
        List<Long> v = new ArrayList<>();
        for (long[] s : samples) v.add(s[index]);
        Collections.sort(v);
        return v.get(v.size() / 2);
    }
}

package vorn.bench.map;

import java.io.IOException;
import java.lang.management.GarbageCollectorMXBean;
import java.lang.management.ManagementFactory;
import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.List;

/** What the JVM and the kernel say about the process: collections, safepoints, CPU, memory. */
final class Probe {
    private static final com.sun.management.ThreadMXBean THREADS =
            (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
    private static final List<GarbageCollectorMXBean> COLLECTORS = ManagementFactory.getGarbageCollectorMXBeans();
    // HotSpot's own counters (safepoint time and count); readable only with
    // --add-exports java.management/sun.management=ALL-UNNAMED.
    private static final Object RUNTIME;
    private static final Method SAFEPOINT_MILLIS;
    private static final Method SAFEPOINT_COUNT;

    static {
        Object runtime = null;
        Method millis = null, count = null;
        try {
            Class<?> helper = Class.forName("sun.management.ManagementFactoryHelper");
            runtime = helper.getMethod("getHotspotRuntimeMBean").invoke(null);
            Class<?> type = Class.forName("sun.management.HotspotRuntimeMBean");
            millis = type.getMethod("getTotalSafepointTime");
            count = type.getMethod("getSafepointCount");
            millis.invoke(runtime);
        } catch (ReflectiveOperationException | RuntimeException | LinkageError e) {
            runtime = null;
        }
        RUNTIME = runtime;
        SAFEPOINT_MILLIS = millis;
        SAFEPOINT_COUNT = count;
        THREADS.setThreadCpuTimeEnabled(true);
        THREADS.setThreadAllocatedMemoryEnabled(true);
    }

    private Probe() {}

    static boolean safepointsKnown() {
        return RUNTIME != null;
    }

    /** Collections so far (every collector). */
    static long collections() {
        long n = 0;
        for (GarbageCollectorMXBean gc : COLLECTORS) n += Math.max(0, gc.getCollectionCount());
        return n;
    }

    /** Milliseconds spent in collections so far (as the collectors count them). */
    static long collectionMillis() {
        long n = 0;
        for (GarbageCollectorMXBean gc : COLLECTORS) n += Math.max(0, gc.getCollectionTime());
        return n;
    }

    /** Milliseconds the JVM has spent at safepoints so far; -1 when it does not say. */
    static long safepointMillis() {
        return runtimeLong(SAFEPOINT_MILLIS);
    }

    static long safepoints() {
        return runtimeLong(SAFEPOINT_COUNT);
    }

    private static long runtimeLong(Method m) {
        if (RUNTIME == null) return -1;
        try {
            return ((Number) m.invoke(RUNTIME)).longValue();
        } catch (ReflectiveOperationException e) {
            return -1;
        }
    }

    /** CPU time of the calling thread (user and system), in nanoseconds. */
    static long cpu() {
        return THREADS.getCurrentThreadCpuTime();
    }

    /** User-mode CPU time of the calling thread, in nanoseconds. */
    static long user() {
        return THREADS.getCurrentThreadUserTime();
    }

    /** Bytes the calling thread has allocated on the Java heap so far. */
    static long allocated() {
        return THREADS.getThreadAllocatedBytes(Thread.currentThread().getId());
    }

    /** Minor page faults of the whole process so far. */
    static long minorFaults() {
        try {
            String stat = new String(Files.readAllBytes(Paths.get("/proc/self/stat")), StandardCharsets.US_ASCII);
            // The command name in parentheses may hold spaces; the fields after it do not.
            String[] f = stat.substring(stat.lastIndexOf(')') + 2).split(" ");
            return Long.parseLong(f[7]);
        } catch (IOException | RuntimeException e) {
            return -1;
        }
    }

    /**
     * The calling thread's time runnable but waiting for a CPU (nanoseconds), its voluntary
     * context switches (it blocked: a lock, a page fault waiting for the address space) and its
     * involuntary ones (another thread took its CPU); -1 each when the kernel does not say.
     */
    static long[] scheduling() {
        long[] r = {-1, -1, -1};
        try {
            String[] f = new String(Files.readAllBytes(Paths.get("/proc/thread-self/schedstat")),
                    StandardCharsets.US_ASCII).trim().split(" ");
            r[0] = Long.parseLong(f[1]);
            for (String line : Files.readAllLines(Paths.get("/proc/thread-self/status"))) {
                if (line.startsWith("voluntary_ctxt_switches:")) r[1] = Long.parseLong(line.replaceAll("[^0-9]", ""));
                if (line.startsWith("nonvoluntary_ctxt_switches:")) r[2] = Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        } catch (IOException | RuntimeException e) {
            // left at -1
        }
        return r;
    }

    /** A line of /proc/self/status in bytes (VmRSS, VmHWM, ...). */
    static long status(String key) {
        try {
            for (String line : Files.readAllLines(Paths.get("/proc/self/status")))
                if (line.startsWith(key + ":")) return Long.parseLong(line.replaceAll("[^0-9]", "")) * 1024;
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
        throw new IllegalStateException("no " + key + " in /proc/self/status");
    }

    /** Sets the peak resident size (VmHWM) back to the current one; false when the kernel refuses. */
    static boolean resetPeak() {
        try {
            Files.write(Paths.get("/proc/self/clear_refs"), "5".getBytes(StandardCharsets.US_ASCII));
            return true;
        } catch (IOException | RuntimeException e) {
            return false;
        }
    }

    static String loadAverage() {
        try {
            String[] f = new String(Files.readAllBytes(Paths.get("/proc/loadavg")), StandardCharsets.US_ASCII).split(" ");
            return f[0] + " " + f[1] + " " + f[2];
        } catch (IOException e) {
            return "?";
        }
    }

    /** Heap in use after collecting, in bytes. */
    static long heapUsed() {
        for (int i = 0; i < 3; i++) System.gc();
        Runtime r = Runtime.getRuntime();
        return r.totalMemory() - r.freeMemory();
    }
}
